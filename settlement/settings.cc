#include "settlement/settings.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr char kSettingsFile[] = "Pellmark.ini";
constexpr char kSection[] = "RiraDedazi";
constexpr size_t kBufferSize = 255;

// Creates every missing level of `folder` (mode 0700): 0 or a VB error.
int MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return VbErrorFromErrno(errno);
    if (slash == std::string::npos) return kVbOk;
  }
}

}  // namespace

std::string SettingsFilePath() { return ResolveInFolder(WindowsDirectory(), kSettingsFile); }

std::string GetIniSetting(std::string_view Key) {
  return Trim(StripNull(GetPrivateProfileString(kSection, Key, "", SettingsFilePath(), kBufferSize)));
}

std::string ProductFolderSetting() {
  std::string path = GetIniSetting("Path");
  return path.empty() ? WithTrailingSlash(ProgramFolder()) : path;
}

bool WriteIniSetting(std::string_view Key, std::string_view Value, int* error) {
  // The Windows directory always exists on Windows; here it may not yet,
  // nor the folders above it (a fresh account has no ~/.config).
  int result = MakeFolders(WindowsDirectory());
  if (result == kVbOk) WritePrivateProfileString(kSection, Key, Value, SettingsFilePath(), &result);
  if (error != nullptr) *error = result;
  return result == kVbOk;
}

std::string StripNull(std::string_view Text) {
  return std::string(Text.substr(0, Text.find('\0')));
}

}  // namespace pellmark
