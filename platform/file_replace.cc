#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/file_ops.h"
#include "platform/full_io.h"

namespace pellmark {
namespace {

bool g_fail_rename = false;
bool g_fail_write = false;
std::chrono::milliseconds g_lock_wait_gap{0};

constexpr char kTempPrefix[] = ".pellmark-";
constexpr size_t kTempSuffixLength = 6;
constexpr int kMaxLinkHops = 8;
// How long a program that had the replaced file open is given to finish an
// append it began before the rename. The product appends a record with one
// write of a few hundred bytes, which takes microseconds; 2 ms also covers
// its being descheduled in the middle once, and is still too short to be
// felt in a save.
constexpr std::chrono::milliseconds kAppendGrace{2};
// How often a lock wait's timer fires again once the deadline has passed.
constexpr std::chrono::milliseconds kWaitTimerRepeat{5};

std::string RealFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  return ::realpath(folder.c_str(), buffer) == nullptr ? "" : buffer;
}

bool InsideTree(const std::string& folder, const std::string& root) {
  if (root == "/") return true;
  return folder == root || folder.compare(0, root.size() + 1, root + "/") == 0;
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{true,
                      static_cast<uint64_t>(st.st_dev),
                      static_cast<uint64_t>(st.st_ino),
                      static_cast<int64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec),
                      static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// An exclusive lock on the whole file behind `fd`, without waiting.
bool TryLock(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void IgnoreSignal(int) {}

// The signal that ends a bounded wait for a lock: a timer aimed at this
// thread interrupts the blocking request.
int WaitTimeoutSignal() {
  static const int signal = [] {
    const int number = SIGRTMIN + 4;
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: the wait must end
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    return number;
  }();
  return signal;
}

// The exclusive lock, waiting until `deadline` at most. A blocking request
// rather than polling: a holder that takes the lock again at once would
// otherwise starve a poller that only looks now and then.
bool LockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  if (TryLock(fd)) return true;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  const int signal = WaitTimeoutSignal();
  struct sigevent event = {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = static_cast<pid_t>(::gettid());
  timer_t timer;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    // No timer to end a blocking wait: look again a little later instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TryLock(fd);
  }
  // The timer repeats after the deadline: a tick that comes before the
  // blocking request has begun is lost on it, and the next one ends it.
  struct itimerspec when = {};
  when.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(left.count() % 1000000000);
  when.it_interval.tv_nsec = std::chrono::nanoseconds(kWaitTimerRepeat).count();
  sigset_t only, saved;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &saved);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool locked = ::timer_settime(timer, 0, &when, nullptr) == 0 &&
                (std::this_thread::sleep_for(g_lock_wait_gap), ::fcntl(fd, F_OFD_SETLKW, &lock) == 0);
  ::timer_delete(timer);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return locked;
}

std::string RandomTempName() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTempSuffixLength];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string name = kTempPrefix;
  for (unsigned char b : bytes) name += kChars[b % (sizeof kChars - 1)];
  return name;
}

bool IsTempName(const char* name) {
  std::string_view n(name);
  return n.size() == sizeof kTempPrefix - 1 + kTempSuffixLength && n.substr(0, sizeof kTempPrefix - 1) == kTempPrefix;
}

// Removes the temporary files that a killed replacement left in the folder.
// A live replacement keeps a lock on its temporary file, so only files whose
// writer is gone can be locked here.
void RemoveLeftovers(int dir_fd) {
  int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name)) continue;
    int fd = ::openat(dir_fd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open_st, named_st;
    if (::fstat(fd, &open_st) == 0 && S_ISREG(open_st.st_mode) && TryLock(fd) &&
        ::fstatat(dir_fd, entry->d_name, &named_st, AT_SYMLINK_NOFOLLOW) == 0 && named_st.st_ino == open_st.st_ino) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Gives the new file the permission bits of the one it replaces, and its
// owner and group where we may (a group of ours, when not the owner).
void CopyOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not ours to give away: the file stays with us, as the payment product's
    // own rewrite would leave it.
  }
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

int ResolveReplacementTarget(const std::string& path, std::string* target) {
  std::string current = path;
  const std::string root = RealFolder(FolderOf(path));
  if (root.empty()) return kVbPathNotFound;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return VbErrorFromErrno(errno);
      *target = current;
      return kVbOk;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = current;
      return kVbOk;
    }
    if (hops == kMaxLinkHops) return kVbPermissionDenied;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return kVbPermissionDenied;
    std::string link(buffer, static_cast<size_t>(n));
    std::string dest = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    std::string base = BaseOf(dest);
    std::string folder = RealFolder(FolderOf(dest));
    if (folder.empty() || base.empty() || base == "." || base == ".." || !InsideTree(folder, root)) {
      return kVbPermissionDenied;
    }
    current = (folder == "/" ? "" : folder) + "/" + base;
  }
}

FileIdentity IdentifyFile(const std::string& path) {
  std::string target;
  struct stat st;
  if (ResolveReplacementTarget(path, &target) != kVbOk || ::lstat(target.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
  identity_ = {};
  target_.clear();
}

int FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::string target;
    if (int e = ResolveReplacementTarget(path, &target); e != kVbOk) return e;
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      held_ = true;
      target_ = std::move(target);
      return kVbOk;
    }
    struct stat st;
    if (fd < 0) {
      const int error = errno;
      return ::lstat(target.c_str(), &st) == 0 && !UserMayWrite(st) ? kVbPathFileAccess : VbErrorFromErrno(error);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !UserMayWrite(st)) {
      ::close(fd);
      return kVbPathFileAccess;
    }
    if (LockBefore(fd, deadline)) {
      // The path may name a new file by now: whoever held the lock replaced
      // the one we opened. Then lock the new one.
      struct stat named;
      if (::lstat(target.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
          ::fstat(fd, &st) == 0) {
        held_ = true;
        fd_ = fd;
        identity_ = IdentityOf(st);
        target_ = std::move(target);
        return kVbOk;
      }
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return kVbFileAlreadyOpen;
  }
}

ReplacementWriter::~ReplacementWriter() { Drop(); }

void ReplacementWriter::Drop() {
  if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
  if (fd_ >= 0) ::close(fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  fd_ = dir_fd_ = -1;
  own_lock_.Release();
  lock_ = nullptr;
}

int ReplacementWriter::Begin(const std::string& path, const FileLock* lock) {
  Drop();
  error_ = kVbOk;
  if (lock == nullptr) {
    if (int e = own_lock_.Acquire(path); e != kVbOk) return error_ = e;
    lock = &own_lock_;
  }
  if (!lock->held()) return error_ = kVbPathFileAccess;
  lock_ = lock;
  target_ = lock->target();
  dir_fd_ = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    error_ = VbErrorFromErrno(errno);
    Drop();
    return error_;
  }
  RemoveLeftovers(dir_fd_);
  fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a named one, which RemoveLeftovers clears up
    // should we be killed before it is renamed.
    for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
      std::string name = RandomTempName();
      fd_ = ::openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) temp_name_ = name;
      else if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0 || !TryLock(fd_)) {
    error_ = fd_ < 0 ? VbErrorFromErrno(errno) : kVbPathFileAccess;
    Drop();
    return error_;
  }
  return kVbOk;
}

int ReplacementWriter::Write(std::string_view data) {
  if (fd_ < 0) return error_ != kVbOk ? error_ : kVbPathFileAccess;
  if (g_fail_write || !WriteFull(fd_, data)) {
    error_ = g_fail_write ? kVbDiskFull : VbWriteErrorFromErrno(errno);
    Drop();
    return error_;
  }
  return kVbOk;
}

int ReplacementWriter::Commit() {
  if (fd_ < 0) return error_ != kVbOk ? error_ : kVbPathFileAccess;
  int result = kVbOk;
  const std::string base = BaseOf(target_);
  struct stat old;
  if (::fsync(fd_) != 0) {
    result = VbWriteErrorFromErrno(errno);
  } else if (g_fail_rename) {
    result = kVbPathFileAccess;
  } else {
    const bool exists = ::fstatat(dir_fd_, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) CopyOwnerAndMode(fd_, old);
    result = exists ? RenameIntoPlace(base) : LinkIntoPlace(base);
    if (result == kVbOk && exists) result = CarryOverAppended();
    if (result == kVbOk && ::fsync(dir_fd_) != 0) result = kVbDeviceIo;
  }
  Drop();
  return result;
}

// Looked at as the very last step before the new file takes the name: the
// sync before it takes long enough for the product to append a record,
// which a check made earlier would not see and the rename would drop.
bool ReplacementWriter::StillTheFileRead(const std::string& base) const {
  struct stat now;
  const bool exists = ::fstatat(dir_fd_, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  return (exists ? IdentityOf(now) : FileIdentity{}) == lock_->identity();
}

// A program that opened the old file before the rename and appends to it
// right after the last check writes into the file just replaced: what it
// appended is carried over to the end of the new file. Appends are waited
// for a moment, as such a writer is in the middle of one; a writer that
// pauses longer still writes into the old file.
int ReplacementWriter::CarryOverAppended() {
  const int old_fd = lock_->fd();
  if (old_fd < 0) return kVbOk;
  std::this_thread::sleep_for(kAppendGrace);
  struct stat now;
  if (::fstat(old_fd, &now) != 0 || now.st_size <= lock_->identity().size) return kVbOk;
  // Appended as the other program appends, so that its own appends to the
  // new file meanwhile are not overwritten.
  if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_APPEND) != 0) return kVbDeviceIo;
  std::string tail(static_cast<size_t>(now.st_size - lock_->identity().size), '\0');
  const ssize_t got = ::pread(old_fd, tail.data(), tail.size(), static_cast<off_t>(lock_->identity().size));
  int result = kVbOk;
  if (got < 0) {
    result = kVbDeviceIo;
  } else if (!WriteFull(fd_, std::string_view(tail).substr(0, static_cast<size_t>(got))) || ::fsync(fd_) != 0) {
    result = VbWriteErrorFromErrno(errno);
  }
  // The product may have appended a plain record.
  explicit_bzero(tail.data(), tail.size());
  return result;
}

// A new file: linked under the target's name only while that name is still
// free, so a file another program created meanwhile is never overwritten.
int ReplacementWriter::LinkIntoPlace(const std::string& base) {
  if (!StillTheFileRead(base)) return kVbFileChanged;
  int linked = temp_name_.empty()
                   ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), dir_fd_, base.c_str(),
                              AT_SYMLINK_FOLLOW)
                   : ::linkat(dir_fd_, temp_name_.c_str(), dir_fd_, base.c_str(), 0);
  if (linked == 0) return kVbOk;
  return errno == EEXIST ? kVbFileChanged : VbErrorFromErrno(errno);
}

// An existing file: the new one gets a name of its own for the moment of the
// rename (the unnamed file cannot be renamed over a name directly).
int ReplacementWriter::RenameIntoPlace(const std::string& base) {
  for (int tries = 0; temp_name_.empty() && tries < 100; ++tries) {
    std::string name = RandomTempName();
    if (::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), dir_fd_, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      temp_name_ = name;
    } else if (errno != EEXIST) {
      return VbErrorFromErrno(errno);
    }
  }
  if (temp_name_.empty()) return kVbPathFileAccess;
  if (!StillTheFileRead(base)) return kVbFileChanged;
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, base.c_str()) != 0) return VbErrorFromErrno(errno);
  temp_name_.clear();
  return kVbOk;
}

int DeleteLockedFile(const std::string& path, const FileLock& lock) {
  if (lock.fd() < 0) return kVbFileNotFound;
  struct stat named, held;
  if (::lstat(lock.target().c_str(), &named) != 0) return VbErrorFromErrno(errno);
  if (::fstat(lock.fd(), &held) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return kVbFileChanged;
  }
  return ::unlink(path.c_str()) == 0 ? kVbOk : VbErrorFromErrno(errno);
}

int ReplaceWholeFile(const std::string& path, std::string_view contents, const FileLock* lock) {
  ReplacementWriter writer;
  if (int e = writer.Begin(path, lock); e != kVbOk) return e;
  if (int e = writer.Write(contents); e != kVbOk) return e;
  return writer.Commit();
}

bool SetRenameFailureForTesting(bool fail) {
  bool old = g_fail_rename;
  g_fail_rename = fail;
  return old;
}

bool SetWriteFailureForTesting(bool fail) {
  bool old = g_fail_write;
  g_fail_write = fail;
  return old;
}

std::chrono::milliseconds SetLockWaitGapForTesting(std::chrono::milliseconds gap) {
  return std::exchange(g_lock_wait_gap, gap);
}

}  // namespace pellmark
