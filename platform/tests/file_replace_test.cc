/*
 * Checks whole-file replacement and file locking against the real file system. Content goes to a
 * temporary file in the target's folder and replaces the target. The checks cover that the target
 * keeps its mode and owner, that any failure leaves the original and no temporary file, that
 * symbolic links are followed only within the target's folder tree, and that leftovers of dead
 * writers are swept. FileLock is exercised with a second holder, with a waiter whose file is
 * replaced under it, and with a file changed by a writer that takes no lock between Acquire and
 * ReplaceWholeFile. Failures are injected through global seams, each reset to the value it
 * returned.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Uses lstat, so a symbolic link reports itself rather than its target. On failure the zeroed
// struct comes back, whose mode is 0.
struct stat StatOf(const std::string& path) {
  struct stat st = {};
  ::lstat(path.c_str(), &st);
  return st;
}

TEST(ReplaceFileTest, RefusesReadOnlyTargetAndChangesNothing) {
  TempDir dir;
  std::string path = dir.Write("Pellmark.ini", "[RiraDedazi]\r\nPath=/a/\r\n");
  ::chmod(path.c_str(), 0444);
  // Both entry points refuse a 0444 target: the boolean form returns false and ReplaceWholeFile
  // reports kVbPathFileAccess, even though the folder would allow a rename over the file.
  EXPECT_FALSE(ReplaceFileAtomically(path, "new"));
  EXPECT_EQ(ReplaceWholeFile(path, "new"), kVbPathFileAccess);
  EXPECT_EQ(dir.Read("Pellmark.ini"), "[RiraDedazi]\r\nPath=/a/\r\n");
  // The 07777 mask drops the file-type bits and keeps the permissions plus the setuid, setgid and
  // sticky bits, so the mode must be untouched too.
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);
  EXPECT_EQ(ListFolder(dir.path()).size(), 1u);
}

TEST(ReplaceFileTest, KeepsModeOwnerAndGroupNewFilesPrivate) {
  TempDir dir;
  std::string path = dir.Write("VISA1.ENC", "old");
  ::chmod(path.c_str(), 0664);
  // Only root can hand a file to another owner. Root therefore uses id 65534, and anyone else
  // chowns to their own ids. In both cases the check below shows that ownership carries over to
  // the replacement.
  const uid_t other_uid = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t other_gid = ::geteuid() == 0 ? 65534 : ::getegid();
  ASSERT_EQ(::chown(path.c_str(), other_uid, other_gid), 0);
  ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
  struct stat st = StatOf(path);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_uid, other_uid);
  EXPECT_EQ(st.st_gid, other_gid);
  EXPECT_EQ(dir.Read("VISA1.ENC"), "new");

  // A file that did not exist before gets mode 0600, with no earlier mode to copy.
  ASSERT_TRUE(ReplaceFileAtomically(dir.File("fresh.ini"), "x"));
  EXPECT_EQ(StatOf(dir.File("fresh.ini")).st_mode & 07777, 0600u);
}

TEST(ReplaceFileTest, FollowsLinksOnlyInsideTheirFolderTree) {
  TempDir dir;
  TempDir outside;
  dir.Write("sub/real.amx", "20 plain card numbers");
  // The link is relative and stays inside dir, so it is followed. The link remains a link, the
  // content lands in sub/real.amx, and neither folder gains an entry.
  ASSERT_EQ(::symlink("sub/real.amx", dir.File("AMEX1.AMX").c_str()), 0);
  ASSERT_EQ(ReplaceWholeFile(dir.File("AMEX1.AMX"), "#E00000ABCD\r\n"), kVbOk);
  EXPECT_TRUE(S_ISLNK(StatOf(dir.File("AMEX1.AMX")).st_mode));
  EXPECT_EQ(dir.Read("sub/real.amx"), "#E00000ABCD\r\n");
  EXPECT_EQ(ListFolder(dir.path()).size(), 2u);
  EXPECT_EQ(ListFolder(dir.File("sub")).size(), 1u);

  // A link to a missing file inside the tree creates that file.
  ASSERT_EQ(::symlink("later.tlr", dir.File("AMXSETTL.TLR").c_str()), 0);
  EXPECT_EQ(ReplaceWholeFile(dir.File("AMXSETTL.TLR"), "rec"), kVbOk);
  EXPECT_EQ(dir.Read("later.tlr"), "rec");

  // Three links leave the tree: an absolute path to an existing file, one to a missing file, and a
  // relative path that climbs with ".." into the sibling temporary folder, named by the last
  // component of outside's path.
  struct Case { const char* name; std::string link; } refused[] = {
      {"out.ini", outside.File("victim")},
      {"missing-out.ini", outside.File("none")},
      {"dotdot.ini", "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/victim"},
  };
  outside.Write("victim", "keep");
  for (const Case& c : refused) {
    ASSERT_EQ(::symlink(c.link.c_str(), dir.File(c.name).c_str()), 0);
    // Replacing and locking through an escaping link both give kVbPermissionDenied. The checks
    // after the loop show the outside file unchanged and the missing one not created.
    EXPECT_EQ(ReplaceWholeFile(dir.File(c.name), "evil"), kVbPermissionDenied) << c.name;
    FileLock lock;
    EXPECT_EQ(lock.Acquire(dir.File(c.name)), kVbPermissionDenied) << c.name;
  }
  EXPECT_EQ(outside.Read("victim"), "keep");
  EXPECT_FALSE(outside.Exists("none"));
}

TEST(ReplaceFileTest, FailuresLeaveOriginalAndNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.Write("f.txt", "old");
  // Each seam pairs a setter with the error its forced failure must map to: a failed rename reads
  // as kVbPathFileAccess and a failed write as kVbDiskFull.
  struct Seam { bool (*set)(bool); int error; } seams[] = {
      {SetRenameFailureForTesting, kVbPathFileAccess},
      {SetWriteFailureForTesting, kVbDiskFull},
  };
  for (const Seam& seam : seams) {
    bool old = seam.set(true);
    EXPECT_EQ(ReplaceWholeFile(path, "newer"), seam.error);
    // Replacing a file that does not exist yet must fail the same way and must not leave new.txt
    // behind.
    EXPECT_EQ(ReplaceWholeFile(dir.File("new.txt"), "newer"), seam.error);
    seam.set(old);
    EXPECT_EQ(dir.Read("f.txt"), "old");
    // A single entry shows that neither a temporary file nor new.txt survived.
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"f.txt"});
  }
}

// A file-size limit (a quota, a service manager's limit) ends a replacement
// like a full disk, leaving the original whole.
TEST(ReplaceFileTest, AFileSizeLimitReadsAsAFullDisk) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "old");
  {
    testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    // At 8192 bytes, twice the 4096-byte limit, the write cannot fit, and the failure must come
    // back as the disk-full code.
    EXPECT_EQ(ReplaceWholeFile(path, std::string(8192, 'x')), kVbDiskFull);
  }
  EXPECT_EQ(dir.Read("f.txt"), "old");
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"f.txt"});
  // EFBIG is the errno of a write past the file-size limit, so it must map to the same code as a
  // full disk.
  EXPECT_EQ(VbErrorFromErrno(EFBIG), kVbDiskFull);
}

TEST(ReplaceFileTest, RemovesOnlyLeftoversWhoseWriterIsGone) {
  TempDir dir;
  // Leftovers are told apart by name and by lock. The temporary-file prefix followed by six
  // characters marks one of ours, so "notours", with seven, is left alone. An open file
  // description lock marks a file still being written.
  dir.Write(".pellmark-AbC123", "left by a killed run");
  std::string live = dir.Write(".pellmark-Live01", "being written");
  dir.Write(".pellmark-notours", "not our pattern");
  int live_fd = ::open(live.c_str(), O_RDWR);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  // F_OFD_SETLK ties the lock to this open file description, so even a check from this same
  // process sees the conflict. A zero l_len covers the whole file.
  ASSERT_EQ(::fcntl(live_fd, F_OFD_SETLK, &lock), 0);

  // A replacement in the folder sweeps leftovers. Only the unlocked file that matches the pattern
  // is removed.
  ASSERT_EQ(ReplaceWholeFile(dir.File("f.txt"), "x"), kVbOk);
  EXPECT_FALSE(dir.Exists(".pellmark-AbC123"));
  EXPECT_TRUE(dir.Exists(".pellmark-Live01"));
  EXPECT_TRUE(dir.Exists(".pellmark-notours"));
  ::close(live_fd);
}

TEST(ReplacementWriterTest, StreamsPiecesAndDropsWhenNotCommitted) {
  TempDir dir;
  std::string path = dir.Write("AMEX1.AMX", "old");
  {
    // Leaving scope without Commit drops the temporary file, so the original and a single folder
    // entry remain.
    ReplacementWriter writer;
    ASSERT_EQ(writer.Begin(path), kVbOk);
    ASSERT_EQ(writer.Write("line 1\r\n"), kVbOk);
  }
  EXPECT_EQ(dir.Read("AMEX1.AMX"), "old");
  EXPECT_EQ(ListFolder(dir.path()).size(), 1u);

  ReplacementWriter writer;
  ASSERT_EQ(writer.Begin(path), kVbOk);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(writer.Write("line " + std::to_string(i) + "\r\n"), kVbOk);
  ASSERT_EQ(writer.Commit(), kVbOk);
  EXPECT_EQ(dir.Read("AMEX1.AMX"), "line 1\r\nline 2\r\nline 3\r\n");
  EXPECT_EQ(writer.Commit(), kVbPathFileAccess) << "a replacement ends at its Commit";
}

TEST(FileLockTest, SecondHolderWaitsThenReportsBusy) {
  TempDir dir;
  std::string path = dir.Write("Credit.TLR", "x");
  FileLock first;
  ASSERT_EQ(first.Acquire(path), kVbOk);
  EXPECT_TRUE(first.identity().exists);
  FileLock second;
  const auto start = std::chrono::steady_clock::now();
  // The second holder keeps trying for the whole 100 ms before it gives up with
  // kVbFileAlreadyOpen, as the elapsed-time check confirms.
  EXPECT_EQ(second.Acquire(path, 100ms), kVbFileAlreadyOpen);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  first.Release();
  // After the first holder releases, the same FileLock object can try again and succeed.
  EXPECT_EQ(second.Acquire(path, 100ms), kVbOk);
}

// The wait's end comes even when its timer fires before the wait begins (a
// thread descheduled between the two). Run in a child, so that a wait that
// never ends fails the test instead of hanging it.
TEST(FileLockTest, BusyWaitEndsEvenWhenItsTimerFiresBeforeTheWaitBegins) {
  TempDir dir;
  std::string path = dir.Write("Credit.TLR", "x");
  FileLock holder;
  ASSERT_EQ(holder.Acquire(path), kVbOk);
  // The child does the waiting while the parent only watches it, so a hang can be ended with a
  // kill.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The seam holds off the start of the wait by 150 ms, three times the 50 ms timeout, so the
    // timer has already fired when the wait begins.
    SetLockWaitGapForTesting(150ms);
    FileLock waiter;
    ::_exit(waiter.Acquire(path, 50ms) == kVbFileAlreadyOpen ? 0 : 1);
  }
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  // Polls every 10 ms for at most 5 s instead of calling a blocking waitpid, so a stuck child is
  // noticed and killed.
  while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the wait for the lock did not end";
  }
  // Exit status 0 means the child's Acquire returned kVbFileAlreadyOpen.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileLockTest, RefusesReadOnlyAndTakesMissingFileUnlocked) {
  TempDir dir;
  std::string path = dir.Write("ro.tlr", "x");
  ::chmod(path.c_str(), 0444);
  FileLock lock;
  // A 0444 file is refused with kVbPathFileAccess, the same code ReplaceWholeFile gives it.
  EXPECT_EQ(lock.Acquire(path), kVbPathFileAccess);
  // A missing file succeeds without creating anything: the identity marks it absent and no
  // descriptor is held.
  EXPECT_EQ(lock.Acquire(dir.File("none.ini")), kVbOk);
  EXPECT_FALSE(lock.identity().exists);
  EXPECT_EQ(lock.fd(), -1);
  EXPECT_FALSE(dir.Exists("none.ini"));
}

// The waiter was blocked on the file that the holder then replaced: it must
// end up holding the new file, not the old inode that nothing names any more.
TEST(FileLockTest, WaiterLocksTheReplacementNotTheOldFile) {
  TempDir dir;
  std::string path = dir.Write("Pellmark.ini", "one");
  FileLock holder;
  ASSERT_EQ(holder.Acquire(path), kVbOk);
  // Filled by the waiter thread once its Acquire succeeds. The join below orders that write before
  // these reads.
  FileIdentity waited;
  std::thread waiter([&] {
    FileLock lock;
    if (lock.Acquire(path) == kVbOk) waited = lock.identity();
  });
  // The 50 ms pause lets the waiter block before the holder replaces the file through its lock.
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(ReplaceWholeFile(path, "two!", &holder), kVbOk);
  holder.Release();
  waiter.join();
  EXPECT_TRUE(waited.exists);
  // The identity matches the file now named by path. A size of 4 is the length of "two!", not the
  // 3 bytes of "one".
  EXPECT_EQ(waited, IdentifyFile(path));
  EXPECT_EQ(waited.size, 4);
}

TEST(FileLockTest, FileChangedSinceReadIsNotReplaced) {
  TempDir dir;
  std::string path = dir.Write("VISA1.ENC", "record 1\r\n");
  FileLock lock;
  ASSERT_EQ(lock.Acquire(path), kVbOk);
  {
    // The payment product appends a record meanwhile; it takes no lock.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, "record 2\r\n", 10), 10);
    ::close(fd);
  }
  // Passing the lock lets ReplaceWholeFile compare the file with the identity taken at Acquire.
  // The appended record changed it, so nothing is written and both records survive.
  EXPECT_EQ(ReplaceWholeFile(path, "rewritten\r\n", &lock), kVbFileChanged);
  EXPECT_EQ(dir.Read("VISA1.ENC"), "record 1\r\nrecord 2\r\n");

  FileLock absent;
  ASSERT_EQ(absent.Acquire(dir.File("new.ini")), kVbOk);
  dir.Write("new.ini", "theirs");
  // A file that was absent at Acquire but exists now also counts as changed, so the other writer's
  // content is kept.
  EXPECT_EQ(ReplaceWholeFile(dir.File("new.ini"), "ours", &absent), kVbFileChanged);
  EXPECT_EQ(dir.Read("new.ini"), "theirs");
  // Two entries, the original and new.ini, show that no temporary file is left.
  EXPECT_EQ(ListFolder(dir.path()).size(), 2u);
}

TEST(OpenForWritingTest, RefusesFinalLinkAndNonRegularFiles) {
  TempDir dir;
  TempDir outside;
  std::string victim = outside.Write("victim", "keep");
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("User1.inx").c_str()), 0);
  int fd = -1;
  // A final symbolic link is refused even when creating, and fd stays -1 on failure.
  EXPECT_EQ(OpenForWriting(dir.File("User1.inx"), O_WRONLY | O_CREAT, &fd), kVbPermissionDenied);
  EXPECT_EQ(fd, -1);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // A FIFO exists but is not a regular file, and gives kVbPathFileAccess.
  EXPECT_EQ(OpenForWriting(dir.File("fifo"), O_WRONLY, &fd), kVbPathFileAccess);
  ASSERT_EQ(OpenForWriting(dir.File("plain.inx"), O_WRONLY | O_CREAT, &fd), kVbOk);
  ::close(fd);
  // A newly created file gets mode 0600.
  EXPECT_EQ(StatOf(dir.File("plain.inx")).st_mode & 07777, 0600u);
  EXPECT_EQ(outside.Read("victim"), "keep");
}

}  // namespace
}  // namespace pellmark
