/*
 * Wraps POSIX file calls so that failures come back as the header's VB error numbers, mapped by
 * VbErrorFromErrno. Opens go through OpenRegularFile, which checks the opened descriptor and
 * refuses anything but a regular file. DeleteFile checks the entry's own mode for write permission
 * and takes the FileLock of platform/file_replace.h before unlinking. Name lookup and folder
 * listing compare names after UCase, and ReadWholeFile wipes its buffer with explicit_bzero, and
 * its output too on failure.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/full_io.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

// Checks the effective group first, then the supplementary groups; the second getgroups may return
// fewer than the first reported, so only its returned count is searched.
bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = ::getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

}  // namespace

bool UserMayWrite(const struct stat& st) {
  const uid_t uid = ::geteuid();
  // For the superuser any write bit makes the file writable: 0444 gives false, 0020 gives true.
  if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  // Only the first class that fits is asked, as the kernel does: an owned file with mode 0022
  // gives false.
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

int DeleteFile(const std::string& path) {
  struct stat st;
  // lstat, so a symbolic link is judged by its own entry, and the unlink removes the link, not its
  // target.
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kVbFileNotFound : kVbPathFileAccess;
  }
  // A read-only file is kept, as Windows keeps one with the read-only attribute.
  if (S_ISDIR(st.st_mode) || !UserMayWrite(st)) return kVbPathFileAccess;
  // Nor is a file deleted while another program works on it under its lock.
  FileLock lock;
  // Only a regular file is locked; the lock is held until return, so the unlink runs under it.
  if (S_ISREG(st.st_mode)) {
    if (int e = lock.Acquire(path); e != kVbOk) return e;
  }
  return ::unlink(path.c_str()) == 0 ? kVbOk : VbErrorFromErrno(errno);
}

int OpenRegularFile(const std::string& path, int flags, int* fd, struct stat* st, mode_t create_mode) {
  *fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, create_mode);
  if (*fd < 0) return VbErrorFromErrno(errno);
  struct stat own;
  if (st == nullptr) st = &own;
  // Checked on the open descriptor, so a file swapped in after the open cannot pass for the one
  // that was checked.
  if (::fstat(*fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(*fd);
    *fd = -1;
    return kVbPathFileAccess;
  }
  return kVbOk;
}

int OpenForWriting(const std::string& path, int flags, int* fd, mode_t create_mode) {
  return OpenRegularFile(path, flags | O_NOFOLLOW, fd, nullptr, create_mode);
}

int VbErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kVbFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return kVbPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kVbDiskFull;
    case EIO: return kVbDeviceIo;
    default: return kVbPathFileAccess;
  }
}

// EACCES, for one, gives 57 here, not 70.
int VbWriteErrorFromErrno(int error) {
  return VbErrorFromErrno(error) == kVbDiskFull ? kVbDiskFull : kVbDeviceIo;
}

std::string FileErrorDescription(int number) {
  switch (number) {
    case kVbFileNotFound: return "File not found";
    case kVbFileAlreadyOpen: return "File already open by another program; try again in a moment";
    case kVbDeviceIo: return "Device I/O error";
    case kVbFileChanged: return "File changed by another program meanwhile; nothing was written";
    case kVbDiskFull: return "Disk full";
    case kVbPermissionDenied: return "Permission denied";
    case kVbPathNotFound: return "Path not found";
    default: return "Path/File access error";
  }
}

std::string FileErrorReason(const std::string& path, int number) {
  struct stat st;
  // stat follows links here, unlike the lstat in DeleteFile.
  if (number == kVbPathFileAccess && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !UserMayWrite(st)) {
    return "File is read-only";
  }
  return FileErrorDescription(number);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "a/b/c" gives "a/b", "/x" gives "/", "a/" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResolveInFolder(const std::string& folder, std::string_view name) {
  // "data" becomes "data/"; an empty folder stays empty, so the name is taken relative to the
  // working folder.
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string exact = base + std::string(name);
  struct stat st;
  // Any existing entry counts as the exact match, a folder too.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  std::string wanted = UCase(name);
  // ListFolder is sorted, so of two names differing only in case, the first in that order wins.
  for (const std::string& entry : ListFolder(folder.empty() ? "." : folder)) {
    if (UCase(entry) == wanted) return base + entry;
  }
  return exact;
}

bool IsBaseName(std::string_view name) {
  // A NUL ends the name where the system reads it: "..\0x" is "..".
  static constexpr std::string_view kNotInAName("/\\\0", 3);
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kNotInAName) == std::string_view::npos;
}

std::string RefusedFileNameText(std::string_view name) {
  return "The file name \"" + std::string(name) +
         "\" is refused: it must name a file in the folder itself, without a folder of its own.";
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  // A read error ends the loop like the end of the folder, giving the names read so far.
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  // The Windows file system lists names in case-insensitive order; keep that
  // rather than the arbitrary order of the directory's hash table.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return UCase(a) < UCase(b); });
  return names;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  out->clear();
  int fd = -1;
  struct stat st;
  if (OpenRegularFile(path, O_RDONLY, &fd, &st) != kVbOk) return false;
  out->reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  ssize_t n;
  do {
    // A result short of a full buffer ends the loop; a file of exactly 65536 bytes takes a second
    // read to end it.
    n = ReadFull(fd, buffer, sizeof buffer);
    if (n > 0) out->append(buffer, static_cast<size_t>(n));
  } while (n == static_cast<ssize_t>(sizeof buffer));
  const bool ok = n >= 0;
  ::close(fd);
  // The file may hold plain card data (a batch the product left plain):
  // nothing of it stays behind in freed memory.
  explicit_bzero(buffer, sizeof buffer);
  if (!ok) {
    // A partly read file is wiped before it is dropped.
    explicit_bzero(out->data(), out->size());
    out->clear();
  }
  return ok;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  // Every error number collapses into false.
  return ReplaceWholeFile(path, contents) == kVbOk;
}

}  // namespace pellmark
