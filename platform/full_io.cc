/*
 * Moves a whole span through a file descriptor by calling read or write again after each partial
 * transfer, using pread or pwrite when an offset is given so that the descriptor's own position
 * stays where it was.
 */
#include "platform/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace pellmark {

ssize_t ReadFull(int fd, char* out, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    // Each positional retry starts at the offset plus the bytes already done: with offset 100 and
    // 40 bytes read, pread asks for the rest at 140.
    const ssize_t n = offset == kAtFilePosition
                          ? ::read(fd, out + done, count - done)
                          : ::pread(fd, out + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, std::string_view data, int64_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        offset == kAtFilePosition
            ? ::write(fd, data.data() + done, data.size() - done)
            : ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes zero bytes ends the loop as a failure rather than being retried.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace pellmark
