// Profile (INI) files with the semantics of the Windows profile functions:
// section and key names compare case-insensitively, a missing file, section or
// key gives the default, and a write creates what is missing while keeping
// every other line byte for byte.
#ifndef PELLMARK_PLATFORM_PROFILE_H_
#define PELLMARK_PLATFORM_PROFILE_H_

#include <string>
#include <string_view>

namespace pellmark {

// Reads `key` of `section` from the profile file at `path`. Blanks around the
// value are removed, and one pair of matching quotes around it. The result is
// cut to `buffer_size` - 1 characters (the caller's buffer, NUL included).
// A missing or unreadable file, section or key gives `default_value` (also cut).
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, const std::string& path,
                                    size_t buffer_size = 255);

// Writes `key`=`value` into `section` of the profile file at `path`, creating
// the file, the section or the key as needed. The read-modify-write holds the
// file's lock and replaces the file whole (platform/file_replace.h); a file
// another program changed meanwhile is read again and the key set anew.
// Returns false, leaving the file as it was, when the write fails or a name or
// the value holds CR or LF (which would break the line structure) or the key
// "="; *error (when given) gets 0 or the VB
// error number: 55 for a file kept busy by another program, 75 for a
// read-only file or a name or value refused.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path, int* error = nullptr);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_PROFILE_H_
