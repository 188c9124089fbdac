/*
 * Supplies the single default backend, a function-local static whose dials always succeed with a
 * counter-based handle and whose other calls report nothing.
 */
#include "platform/dialup.h"

namespace pellmark {
namespace {

class PresentLinkBackend : public DialupBackend {
 public:
  int32_t Dial(uintptr_t, const std::string&, uint32_t* connection) override {
    *connection = ++last_connection_;
    // After the counter wraps to 0 it counts once more, so handles stay non-zero.
    if (*connection == 0) *connection = ++last_connection_;
    return 0;
  }
  int32_t HangUp(uint32_t) override { return 0; }
  bool RemoteConnectionActive() override { return false; }
  std::vector<std::string> PhonebookEntries() override { return {}; }

 private:
  uint32_t last_connection_ = 0;
};

}  // namespace

DialupBackend& DefaultDialupBackend() {
  static PresentLinkBackend backend;
  return backend;
}

}  // namespace pellmark
