/*
 * Builds folder paths from environment variables and the running executable's link.
 * WindowsDirectory prefers $WINDIR, SystemDirectory extends it, and one trimming helper keeps a
 * lone "/" intact.
 */
#include "platform/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace pellmark {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Stops at one character, so "///" becomes "/" rather than empty.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string WindowsDirectory() {
  std::string windir = Env("WINDIR");
  if (!windir.empty()) return WithoutTrailingSlash(windir);
  std::string config = Env("XDG_CONFIG_HOME");
  // With HOME unset this yields "/.config".
  if (config.empty()) config = Env("HOME") + "/.config";
  return WithoutTrailingSlash(config) + "/Quenvale";
}

std::string SystemDirectory() { return WindowsDirectory() + "/system32"; }

std::string ProgramFolder() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  // A slash at index 0 means the executable sits in the root, e.g. "/app" gives "/".
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

std::string WithTrailingSlash(const std::string& folder) {
  if (folder.empty()) return folder;
  // "a//" gives "a/"; "///" gives "/".
  return WithoutTrailingSlash(folder) == "/" ? "/" : WithoutTrailingSlash(folder) + "/";
}

}  // namespace pellmark
