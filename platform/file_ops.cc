#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/vb.h"

namespace pellmark {
namespace {

bool g_fail_rename = false;

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int DeleteFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kVbFileNotFound : kVbPathFileAccess;
  }
  if (S_ISDIR(st.st_mode)) return kVbPathFileAccess;
  return ::unlink(path.c_str()) == 0 ? kVbOk : VbErrorFromErrno(errno);
}

int VbErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kVbFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kVbPermissionDenied;
    default: return kVbPathFileAccess;
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolveInFolder(const std::string& folder, std::string_view name) {
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string exact = base + std::string(name);
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return exact;
  std::string wanted = UCase(name);
  for (const std::string& entry : ListFolder(folder.empty() ? "." : folder)) {
    if (UCase(entry) == wanted) return base + entry;
  }
  return exact;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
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
  // O_NONBLOCK: a FIFO in the product folder must not hang the reader.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  out->clear();
  if (ok) out->reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  std::string tmpl = FolderOf(path) + "/.pellmark-XXXXXX";
  int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) return false;
  bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = !g_fail_rename && ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

bool SetRenameFailureForTesting(bool fail) {
  bool old = g_fail_rename;
  g_fail_rename = fail;
  return old;
}

}  // namespace pellmark
