/*
 * Checks the looping read and write helpers. A read keeps going across short pieces until it has
 * the count or reaches end of input. The offset forms read or write at a position without moving
 * the descriptor's own position. Failures return -1 or false and leave errno set.
 */
#include "platform/full_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using testing::TempDir;

// A pipe hands its bytes over in the pieces they were written in: a read
// takes them all, and stops short only where the writer closed.
TEST(FullIoTest, ReadTakesShortPiecesUntilCountOrEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([fd = fds[1]] {
    for (const char* piece : {"AB", "CDE", "F", "GH"}) {
      EXPECT_TRUE(WriteFull(fd, piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  char out[16] = {};
  EXPECT_EQ(ReadFull(fds[0], out, 6), 6);
  EXPECT_EQ(std::string(out, 6), "ABCDEF");
  // Asking for 16 bytes gets only the 2 left before the writer closes, so a count below the
  // request means end of input.
  EXPECT_EQ(ReadFull(fds[0], out, sizeof out), 2);
  EXPECT_EQ(std::string(out, 2), "GH");
  writer.join();
  ::close(fds[0]);
}

TEST(FullIoTest, AtAnOffsetTheFilePositionStays) {
  TempDir dir;
  const int fd = ::open(dir.Write("A.TLR", "0123456789").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The write at offset 4 puts "xy" over "45", so the read from offset 3 sees "3xy6".
  ASSERT_TRUE(WriteFull(fd, "xy", 4));
  char out[16] = {};
  EXPECT_EQ(ReadFull(fd, out, 4, 3), 4);
  EXPECT_EQ(std::string(out, 4), "3xy6");
  EXPECT_EQ(ReadFull(fd, out, 16, 8), 2) << "the file ends first";
  // The offset calls never moved the position, so this plain read starts at byte 0.
  EXPECT_EQ(ReadFull(fd, out, 3), 3) << "from the start: the position never moved";
  EXPECT_EQ(std::string(out, 3), "012");
  ::close(fd);
  EXPECT_EQ(dir.Read("A.TLR"), "0123xy6789");
}

TEST(FullIoTest, ErrorsComeBackWithErrno) {
  char out[4];
  errno = 0;
  EXPECT_EQ(ReadFull(-1, out, sizeof out), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  // Even a zero count on a bad descriptor fails with EBADF instead of succeeding with nothing to
  // do.
  EXPECT_FALSE(WriteFull(-1, "x", 0));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace pellmark
