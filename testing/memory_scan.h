// Looks for a secret in this process's own memory, for tests that check
// that plain card data is wiped before its memory is freed. Freed blocks
// keep their bytes (under AddressSanitizer they wait in its quarantine), so
// a buffer freed unwiped is found here.
#ifndef PELLMARK_TESTING_MEMORY_SCAN_H_
#define PELLMARK_TESTING_MEMORY_SCAN_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace pellmark::testing {

// A text searched for in memory. It is kept in pages of its own, which the
// count leaves out, so the search never finds itself. Give it a literal (a
// literal lies in read-only memory, which is not searched), never a text
// built on the heap or the stack, and one that no other test of the same
// program holds, so that what other tests left behind does not count.
class MemoryNeedle {
 public:
  // What counts as a copy: the text after its first 8 bytes (see
  // CountCopies), or, for a short secret such as a password, the whole text.
  enum class Match { kTail, kWhole };

  explicit MemoryNeedle(std::string_view text, Match match = Match::kTail);
  ~MemoryNeedle();
  MemoryNeedle(const MemoryNeedle&) = delete;
  MemoryNeedle& operator=(const MemoryNeedle&) = delete;

  // How many copies of the text lie in the process's readable and writable
  // memory: heap, stacks, anonymous and data mappings. The allocator keeps
  // notes of its own in the first bytes of a freed block, so a text held
  // alone in a buffer loses its start when the buffer is freed: what is
  // looked for is the text after its first 8 bytes (give one of 15 or more),
  // which finds whole copies and such ones alike. With Match::kWhole only
  // whole copies count: a short text lies inside a larger object (a string
  // held in place), which keeps it whole when the object is freed.
  size_t CountCopies() const;

 private:
  char* page_ = nullptr;
  size_t size_ = 0;
  const Match match_;
};

// Runs `work` in a forked child and waits for it: true when it returned
// true. What the child touches (fixtures holding plain card data) never
// reaches this process's memory.
bool RunInChild(const std::function<bool()>& work);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_MEMORY_SCAN_H_
