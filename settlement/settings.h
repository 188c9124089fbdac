// Corvane's settings file "Pellmark.ini" in the Windows directory. It holds
// one setting, the payment product's folder (`Path` in section `RiraDedazi`),
// read afresh by every caller that needs it.
#ifndef PELLMARK_SETTLEMENT_SETTINGS_H_
#define PELLMARK_SETTLEMENT_SETTINGS_H_

#include <string>
#include <string_view>

namespace pellmark {

// Full path of "Pellmark.ini" (found case-insensitively in the Windows directory).
std::string SettingsFilePath();

// The value of `Key` in section `RiraDedazi`, cut to 254 characters and
// trimmed; empty when the key or the file is missing or unreadable.
std::string GetIniSetting(std::string_view Key);

// The product folder as the commands read it afresh: setting `Path`, or the
// program's folder followed by "/" when that is empty (not written back).
std::string ProductFolderSetting();

// Writes `Value` under `Key` in section `RiraDedazi`, creating the folders
// (every missing level), file, section or key as needed. False when nothing
// was stored; *error (when given) then gets the VB error number.
bool WriteIniSetting(std::string_view Key, std::string_view Value, int* error = nullptr);

// `Text` up to, not including, its first character of code 0.
std::string StripNull(std::string_view Text);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETTINGS_H_
