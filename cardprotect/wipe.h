// Wiping key material and plain card data from memory before it is released,
// so that it does not linger in freed heap blocks.
#ifndef PELLMARK_CARDPROTECT_WIPE_H_
#define PELLMARK_CARDPROTECT_WIPE_H_

#include <openssl/crypto.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pellmark {

// Overwrites the text's bytes and empties it.
inline void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// Makes room for `more` bytes after the text's end. A string that grows by
// itself frees its old buffer unwiped; this one wipes it.
inline void ReserveWiped(std::string& text, size_t more) {
  if (text.capacity() - text.size() >= more) return;
  std::string bigger;
  bigger.reserve(std::max(text.size() + more, 2 * text.capacity()));
  bigger.assign(text);
  Wipe(text);
  text.swap(bigger);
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
