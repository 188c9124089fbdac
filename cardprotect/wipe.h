// Wiping key material and plain card data from memory before it is released,
// so that it does not linger in freed heap blocks.
#ifndef PELLMARK_CARDPROTECT_WIPE_H_
#define PELLMARK_CARDPROTECT_WIPE_H_

#include <openssl/crypto.h>

#include <string>
#include <vector>

namespace pellmark {

// Overwrites the text's bytes and empties it.
inline void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

inline void Wipe(std::vector<std::string>& lines) {
  for (std::string& line : lines) Wipe(line);
  lines.clear();
}

// Wipes a local secret when it goes out of scope, on every way out.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  ~WipeOnExit() { Wipe(s_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& s_;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_WIPE_H_
