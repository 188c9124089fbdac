// Reads and writes of a whole span of bytes on a file descriptor, going on
// after an interrupted call (EINTR) or a short transfer until the span is
// done, the file ends, or the system reports an error.
#ifndef PELLMARK_PLATFORM_FULL_IO_H_
#define PELLMARK_PLATFORM_FULL_IO_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellmark {

// As an offset: the file's own position, which the transfer moves on.
inline constexpr int64_t kAtFilePosition = -1;

// Reads up to `count` bytes into `out`, at `offset` (the file position is
// left alone) or from the file position. The bytes read: `count`, or fewer
// when the file ended first; -1 on an error, with errno telling which.
ssize_t ReadFull(int fd, char* out, size_t count, int64_t offset = kAtFilePosition);

// Writes all of `data`, at `offset` or at the file position. False when a
// write fails (errno tells why) or takes nothing; part of `data` may have
// been written by then.
bool WriteFull(int fd, std::string_view data, int64_t offset = kAtFilePosition);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FULL_IO_H_
