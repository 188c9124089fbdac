#include "settlement/settings.h"

#include <sys/stat.h>

#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr char kSettingsFile[] = "Pellmark.ini";
constexpr char kSection[] = "RiraDedazi";
constexpr size_t kBufferSize = 255;

}  // namespace

std::string SettingsFilePath() { return ResolveInFolder(WindowsDirectory(), kSettingsFile); }

std::string GetIniSetting(std::string_view Key) {
  return Trim(StripNull(GetPrivateProfileString(kSection, Key, "", SettingsFilePath(), kBufferSize)));
}

std::string ProductFolderSetting() {
  std::string path = GetIniSetting("Path");
  return path.empty() ? WithTrailingSlash(ProgramFolder()) : path;
}

bool WriteIniSetting(std::string_view Key, std::string_view Value) {
  // The Windows directory always exists on Windows; here it may not yet.
  ::mkdir(WindowsDirectory().c_str(), 0700);
  return WritePrivateProfileString(kSection, Key, Value, SettingsFilePath());
}

std::string StripNull(std::string_view Text) {
  return std::string(Text.substr(0, Text.find('\0')));
}

}  // namespace pellmark
