// Where the Windows-only folders live on Linux.
#ifndef PELLMARK_PLATFORM_FOLDERS_H_
#define PELLMARK_PLATFORM_FOLDERS_H_

#include <string>

namespace pellmark {

// $WINDIR when set and not empty, else $XDG_CONFIG_HOME/Quenvale (default
// ~/.config/Quenvale). No trailing "/".
std::string WindowsDirectory();

// <Windows directory>/system32: where the key store lies.
std::string SystemDirectory();

// The folder of the running executable, without a trailing "/".
std::string ProgramFolder();

// `folder` with exactly one trailing "/" (an empty folder stays empty).
std::string WithTrailingSlash(const std::string& folder);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FOLDERS_H_
