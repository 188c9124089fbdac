// The system information tool that the About boxes start. Its location comes
// from the registry, which this port keeps empty: on a real system every
// lookup fails and the callers take their "unavailable" path. Tests stand in
// a registry and a program starter.
#ifndef PELLMARK_UI_SYSTEM_INFO_H_
#define PELLMARK_UI_SYSTEM_INFO_H_

#include <cstdint>
#include <functional>
#include <string>

namespace pellmark {

inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

// Reads one registry value into KeyVal: true when it was read; false with an
// empty KeyVal otherwise.
bool GetKeyValue(uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal);

// The full path of the system information tool: the MSINFO "PATH" value, else
// "MSINFO32.EXE" in the "Shared Tools Location" folder when that file exists.
// Empty when neither is found.
std::string FindSystemInformationTool();

// Starts the program at `path` in a normal window; false when it cannot be
// started.
bool StartProgram(const std::string& path);

// Testing: a registry that answers `lookup` (root, key, value name, out);
// an empty function restores the empty registry.
void SetRegistryForTesting(
    std::function<bool(uint32_t, const std::string&, const std::string&, std::string*)> lookup);
// Testing: `starter` is called instead of starting a process; an empty
// function restores the real start.
void SetProgramStarterForTesting(std::function<bool(const std::string&)> starter);

}  // namespace pellmark

#endif  // PELLMARK_UI_SYSTEM_INFO_H_
