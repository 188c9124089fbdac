#include "exporter/core/wexlow_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pellmark {
namespace {

constexpr size_t kFlushAt = 1 << 16;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the file really lies: a symbolic link is replaced at its target.
std::string ResolvedTarget(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  return ::realpath(target.c_str(), resolved) != nullptr ? std::string(resolved) : target;
}

}  // namespace

WexlowOutput::WexlowOutput(std::string target) : target_(std::move(target)) {}

WexlowOutput::~WexlowOutput() { Discard(); }

bool WexlowOutput::Fail(int error) {
  if (error_.empty()) error_ = target_ + ": " + std::strerror(error);
  Discard();
  return false;
}

void WexlowOutput::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
}

bool WexlowOutput::Open() {
  const std::string real = ResolvedTarget(target_);
  struct stat st;
  const bool exists = ::stat(real.c_str(), &st) == 0;
  if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return Fail(EACCES);
  std::string name = FolderOf(real) + "." + NameOf(real) + ".XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  temp_ = std::move(name);
  // A replaced export keeps the permissions its owner gave it.
  if (exists && S_ISREG(st.st_mode) && ::fchmod(fd_, st.st_mode & 07777) != 0) return Fail(errno);
  return true;
}

bool WexlowOutput::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool WexlowOutput::Append(std::string_view line) {
  if (fd_ < 0) return false;
  buffer_.append(line);
  ++lines_;
  return buffer_.size() < kFlushAt || Flush();
}

bool WexlowOutput::Commit() {
  if (fd_ < 0 || !Flush()) return false;
  if (::fsync(fd_) != 0) return Fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(errno);
  const std::string real = ResolvedTarget(target_);
  if (lines_ == 0) {
    // An export of nothing leaves no file behind, as the old one would mislead.
    Discard();
    if (::unlink(real.c_str()) != 0 && errno != ENOENT) return Fail(errno);
  } else {
    if (::rename(temp_.c_str(), real.c_str()) != 0) return Fail(errno);
    temp_.clear();
  }
  const int folder = ::open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace pellmark
