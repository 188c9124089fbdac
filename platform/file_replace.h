// Read-modify-write of files that the payment product and a second Corvane
// share with us: an advisory lock per file, the identity of the file that was
// read, and the replacement of a whole file that never leaves a half-written
// file or a temporary file behind.
//
// The usual shape of a read-modify-write:
//
//   FileLock lock;
//   if (int e = lock.Acquire(path)) return e;          // 55 when busy
//   ... read lock.target() (it exists when lock.identity().exists) ...
//   ReplacementWriter out;
//   if (int e = out.Begin(path, &lock)) return e;
//   ... out.Write(piece) as often as needed ...
//   return out.Commit();                               // 58 when changed meanwhile
//
// Errors are VB error numbers (platform/file_ops.h); FileErrorDescription
// gives their texts.
//
// A bounded wait for a lock (FileLock::Acquire) installs, on its first use,
// a process-wide handler for the real-time signal SIGRTMIN+4 that does
// nothing and does not restart calls, and for each wait a timer of its own
// whose signal goes to the waiting thread only. So: leave SIGRTMIN+4 to this
// module (a handler installed for it with SA_RESTART would make waits
// endless); a thread of yours may wait for a lock like any other, since the
// wait unblocks the signal for itself and puts the thread's mask back after;
// other threads never see the signal.
#ifndef PELLMARK_PLATFORM_FILE_REPLACE_H_
#define PELLMARK_PLATFORM_FILE_REPLACE_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

// Which file a path named at one moment. Two identities are equal only when
// nothing replaced, grew, shrank or rewrote the file between them (the
// modification time counts to the nanosecond).
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that the replacement of `path` would replace (a
// final link inside the same folder tree is followed); exists is false when
// there is none or it cannot be examined.
FileIdentity IdentifyFile(const std::string& path);

// Where the replacement of `path` writes: `path` itself, or, when its final
// component is a symbolic link, the file the link leads to, which must lie in
// the link's own folder or below it (links to links are followed the same
// way). 0, or 70 for a link leading elsewhere (or too many links), 76 for a
// missing folder.
int ResolveReplacementTarget(const std::string& path, std::string* target);

// An exclusive advisory lock (fcntl open-file-description lock) that every
// read-modify-write of a shared file holds from its read to its write. It
// locks the file itself and, once locked, checks that the path still names
// that file: a file replaced by rename while we waited is locked afresh, so
// the lock follows the path, not an old inode. A file that does not exist
// yet is not locked; whoever creates it first wins, and the loser's Commit
// reports 58 (see ReplacementWriter).
//
// Locks are per open file description: a second FileLock on the same file,
// even in this process, waits like another program would. Pass the lock you
// hold to ReplacementWriter::Begin or ReplaceWholeFile instead.
class FileLock {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{2000};

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file `path` names (a link is followed as the replacement
  // follows it), waiting up to `wait` for another holder. 0 (also when the
  // file does not exist: identity().exists is then false), 55 when another
  // program kept it locked all that time, 75 for a read-only file or one that
  // is not a regular file, 70 for a link leading out of its folder tree, or
  // the open's VB error. A lock held before is released first.
  int Acquire(const std::string& path, std::chrono::milliseconds wait = kDefaultWait);
  void Release();

  bool held() const { return held_; }
  // The file as it was when the lock was taken.
  const FileIdentity& identity() const { return identity_; }
  // The path actually locked and replaced (after a followed link).
  const std::string& target() const { return target_; }
  // The locked file, open for reading and writing; -1 when it did not exist.
  // It belongs to the lock: use it for in-place writes, never close it.
  int fd() const { return fd_; }

 private:
  bool held_ = false;
  int fd_ = -1;
  FileIdentity identity_;
  std::string target_;
};

// Replaces a whole file with the bytes given to Write, streamed into an
// unnamed temporary file in the target's folder (so at most one copy of the
// new contents is ever in memory). Until Commit succeeds the target is
// untouched; an abandoned or failed replacement leaves nothing behind, and a
// process killed at any point leaves the old or the new file and, at most, a
// named leftover that the next replacement in that folder removes.
//
// The new file keeps the old one's permission bits, and its owner and group
// where this process may set them; a new file gets 0600. A read-only target
// is refused (75) and nothing changes. A final link is followed to its
// target inside the same folder tree (the link stays); a link leading
// elsewhere is refused (70).
class ReplacementWriter {
 public:
  ReplacementWriter() = default;
  ~ReplacementWriter();  // drops an uncommitted replacement
  ReplacementWriter(const ReplacementWriter&) = delete;
  ReplacementWriter& operator=(const ReplacementWriter&) = delete;

  // Starts the replacement of `path`. With `lock` (held by the caller on the
  // same path, from before the file was read), Commit replaces the file only
  // if it is still the one the lock found. Without one, the writer takes its
  // own lock now (55 when busy) and Commit checks against the file as it was
  // at Begin. 0, or a VB error (nothing changed).
  int Begin(const std::string& path, const FileLock* lock = nullptr);

  // Appends `data` to the new contents: 0, 61 when the disk is full, 57 for
  // another write failure (the replacement is then dropped).
  int Write(std::string_view data);

  // Flushes the new file, gives it the old mode and owner, checks that the
  // target is still the file that was read (the last step before the
  // rename), puts it in place, carries over what another program appended
  // to the old file in the moment after that check (a file it had open
  // then), and flushes the folder. 0 when the new contents are on disk
  // under the target's name;
  // 58 when another program changed, replaced or created the target meanwhile
  // (neither version is lost: the target keeps the other program's version);
  // otherwise a VB error and the target is untouched. Either way the
  // replacement ends here. A caller's lock then still holds the replaced,
  // old file: release it, and Acquire afresh to change the file again.
  int Commit();

 private:
  void Drop();
  // True while the target is still the file the lock found.
  bool StillTheFileRead(const std::string& base) const;
  int LinkIntoPlace(const std::string& base);
  int CarryOverAppended();
  int RenameIntoPlace(const std::string& base);

  FileLock own_lock_;
  const FileLock* lock_ = nullptr;
  std::string target_;
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string temp_name_;  // set only when no unnamed file could be made
  int error_ = 0;
};

// Deletes `path` (a link itself, as DeleteFile does) while `lock`, taken on
// `path`, still holds the file the path names, so that nothing can change
// it between a read under the lock and its deletion: 0, 53 when the lock
// found no file, 58 when the path names another file by now, or the
// unlink's VB error.
int DeleteLockedFile(const std::string& path, const FileLock& lock);

// Replaces the file at `path` with `contents` through a ReplacementWriter
// (same rules). `lock`, when given, is the caller's lock on `path`, taken
// before the file was read. 0 or a VB error.
int ReplaceWholeFile(const std::string& path, std::string_view contents, const FileLock* lock = nullptr);

// Seams for tests: while set, replacements fail before putting the new file
// in place (rename), or their writes fail as on a full disk (write). Each
// returns the old setting.
bool SetRenameFailureForTesting(bool fail);
bool SetWriteFailureForTesting(bool fail);
// Seam for tests: a pause between arming a lock wait's timer and starting
// the wait, as when the thread is descheduled there. Returns the old one.
std::chrono::milliseconds SetLockWaitGapForTesting(std::chrono::milliseconds gap);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FILE_REPLACE_H_
