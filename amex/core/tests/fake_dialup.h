// A dial-up backend for tests: replays the dial results it is given and
// notes every call; no command runs.
#ifndef PELLMARK_AMEX_CORE_TESTS_FAKE_DIALUP_H_
#define PELLMARK_AMEX_CORE_TESTS_FAKE_DIALUP_H_

#include <deque>
#include <string>
#include <vector>

#include "platform/dialup.h"

namespace pellmark::testing {

// Stands in for DialupBackend: a test fills the public fields to script results, then reads the
// recorded fields after the calls.
class FakeDialup : public DialupBackend {
 public:
  // Logs the entry and parent, then takes the next queued result; a zero result hands out the next
  // connection number (101 for the first dial) and counts an open line, while a failure writes 0
  // to connection.
  int32_t Dial(uintptr_t parent_window, const std::string& entry, uint32_t* connection) override {
    dialled.push_back(entry);
    parents.push_back(parent_window);
    int32_t rc = 0;
    if (!dial_results.empty()) {
      rc = dial_results.front();
      dial_results.pop_front();
    }
    *connection = rc == 0 ? ++next_connection : 0;
    if (rc == 0) ++open_lines;
    return rc;
  }
  // Records the handle and returns hang_up_result whatever handle is given; open_lines drops on
  // every call.
  int32_t HangUp(uint32_t connection) override {
    hung_up.push_back(connection);
    --open_lines;
    return hang_up_result;
  }
  bool RemoteConnectionActive() override { return remote_active; }
  std::vector<std::string> PhonebookEntries() override { return phonebook; }

  std::deque<int32_t> dial_results;  // 0 when empty
  int32_t hang_up_result = 0;
  bool remote_active = false;
  std::vector<std::string> phonebook;

  std::vector<std::string> dialled;
  std::vector<uintptr_t> parents;
  std::vector<uint32_t> hung_up;
  int open_lines = 0;
  uint32_t next_connection = 100;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_AMEX_CORE_TESTS_FAKE_DIALUP_H_
