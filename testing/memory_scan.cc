/*
 * Counts copies of a secret by reading this process's writable mappings, listed in
 * /proc/self/maps, through /proc/self/mem in overlapping chunks. The needle and the scan buffer
 * sit in mmap pages, so the search allocates no heap block, and both ranges are left out of the
 * count. RunInChild forks so that work on secrets stays in a child.
 */
#include "testing/memory_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellmark::testing {
namespace {

// Bytes read per pread; consecutive chunks of one mapping overlap by one byte less than the
// needle.
constexpr size_t kChunk = 1 << 20;
// What a freed block's first bytes may hold in place of the program's data.
constexpr size_t kAllocatorNotes = 8;
// Larger mappings are the sanitizers' shadow memory, reserved but never
// holding a program's data.
constexpr uintptr_t kLargestMapping = uintptr_t{1} << 30;

struct Range {
  uintptr_t begin, end;
  bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};

std::vector<Range> WritableMappings() {
  std::vector<Range> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string span, perms;
    fields >> span >> perms;
    const size_t dash = span.find('-');
    // Only mappings whose permissions begin with "rw" are kept, which leaves out read-only memory
    // such as literals.
    if (dash == std::string::npos || perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const Range range{std::stoul(span.substr(0, dash), nullptr, 16), std::stoul(span.substr(dash + 1), nullptr, 16)};
    if (range.end - range.begin <= kLargestMapping) ranges.push_back(range);
  }
  return ranges;
}

// A buffer outside the heap, so reading memory into it moves no heap block.
class ScanBuffer {
 public:
  ScanBuffer() {
    void* p = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~ScanBuffer() {
    if (data_ != nullptr) {
      explicit_bzero(data_, kChunk);
      munmap(data_, kChunk);
    }
  }
  char* data() const { return data_; }
  Range range() const { return {reinterpret_cast<uintptr_t>(data_), reinterpret_cast<uintptr_t>(data_) + kChunk}; }

 private:
  char* data_;
};

// Reads [address, address + length) of this process into `out`; pages that
// cannot be read (guard pages) read as zeros.
void ReadMemory(int fd, uintptr_t address, size_t length, char* out) {
  // One read serves when the whole span is readable; otherwise each page is read alone, so an
  // unreadable page zeroes only itself.
  if (pread(fd, out, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length)) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t at = 0; at < length; at += page) {
    const size_t n = std::min(page, length - at);
    if (pread(fd, out + at, n, static_cast<off_t>(address + at)) != static_cast<ssize_t>(n)) {
      std::memset(out + at, 0, n);
    }
  }
}

}  // namespace

MemoryNeedle::MemoryNeedle(std::string_view text, Match match) : size_(text.size()), match_(match) {
  // One byte more than the text, so an empty text still maps a page; page_ stays null when mapping
  // fails, and CountCopies then returns 0.
  void* p = mmap(nullptr, size_ + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  page_ = static_cast<char*>(p);
  std::memcpy(page_, text.data(), size_);
}

MemoryNeedle::~MemoryNeedle() {
  if (page_ == nullptr) return;
  explicit_bzero(page_, size_);
  munmap(page_, size_ + 1);
}

size_t MemoryNeedle::CountCopies() const {
  if (page_ == nullptr || size_ == 0) return 0;
  ScanBuffer buffer;
  const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (buffer.data() == nullptr || fd < 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  const Range own[] = {{reinterpret_cast<uintptr_t>(page_), reinterpret_cast<uintptr_t>(page_) + size_},
                       buffer.range()};
  size_t copies = 0;
  // For kTail at most size_ - 1 bytes are dropped, so at least one byte remains: a 16-byte text is
  // searched by its last 8, a 5-byte text by its last 1.
  const size_t skipped = match_ == Match::kWhole ? 0 : std::min(kAllocatorNotes, size_ - 1);
  const std::string_view needle(page_ + skipped, size_ - skipped);
  // With an 8-byte needle, step is 1048569, so a match crossing a chunk's end starts inside the 7
  // overlapping bytes and is found whole in the next chunk.
  const size_t step = kChunk - (needle.size() - 1);
  for (const Range& range : WritableMappings()) {
    for (uintptr_t at = range.begin; at < range.end; at += step) {
      const size_t length = std::min<uintptr_t>(kChunk, range.end - at);
      ReadMemory(fd, at, length, buffer.data());
      const std::string_view chunk(buffer.data(), length);
      // A match that starts past `step` is counted with the next chunk.
      const size_t counted = at + length == range.end ? length : step;
      for (size_t found = chunk.find(needle); found != std::string_view::npos && found < counted;
           found = chunk.find(needle, found + 1)) {
        const uintptr_t address = at + found;
        if (!own[0].Holds(address) && !own[1].Holds(address)) ++copies;
      }
      // Ends the range once its last chunk is read, since at + step can still lie below range.end
      // and would read its tail again.
      if (at + length == range.end) break;
    }
  }
  explicit_bzero(buffer.data(), kChunk);
  close(fd);
  return copies;
}

bool RunInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  // _exit leaves the parent's atexit handlers and stdio buffers untouched in the child; exit
  // status 0 carries true.
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  // False also when fork fails or the child ends by a signal.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pellmark::testing
