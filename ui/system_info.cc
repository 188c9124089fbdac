/*
 * Registry reads and process starts go through hooks that tests replace. While no lookup is set,
 * GetKeyValue fails, FindSystemInformationTool returns an empty path, and StartProgram refuses
 * that empty path.
 */
#include "ui/system_info.h"

#include <QProcess>
#include <QString>

#include <utility>

#include "platform/file_ops.h"

namespace pellmark {
namespace {

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation.
std::function<bool(uint32_t, const std::string&, const std::string&, std::string*)>& Registry() {
  static std::function<bool(uint32_t, const std::string&, const std::string&, std::string*)> lookup;
  return lookup;
}

std::function<bool(const std::string&)>& Starter() {
  static std::function<bool(const std::string&)> starter;
  return starter;
}

}  // namespace

bool GetKeyValue(uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal) {
  KeyVal.clear();
  if (!Registry()) return false;
  std::string value;
  if (!Registry()(KeyRoot, KeyName, SubKeyRef, &value)) return false;
  // A string stored with its terminating NUL comes back without it.
  if (!value.empty() && value.back() == '\0') value.pop_back();
  KeyVal = std::move(value);
  return true;
}

std::string FindSystemInformationTool() {
  std::string value;
  if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", value)) {
    return value;
  }
  if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", value)) {
    // The folder value is joined to the file name and returned only when FileExists finds it,
    // whereas the PATH value is returned unchecked.
    const std::string tool = value + "/MSINFO32.EXE";
    if (FileExists(tool)) return tool;
  }
  return {};
}

bool StartProgram(const std::string& path) {
  if (path.empty()) return false;
  if (Starter()) return Starter()(path);
  // Without a test starter, the path is read in the local 8-bit encoding and started detached with
  // no arguments.
  return QProcess::startDetached(QString::fromLocal8Bit(path.c_str()), {});
}

void SetRegistryForTesting(
    std::function<bool(uint32_t, const std::string&, const std::string&, std::string*)> lookup) {
  Registry() = std::move(lookup);
}

void SetProgramStarterForTesting(std::function<bool(const std::string&)> starter) {
  Starter() = std::move(starter);
}

}  // namespace pellmark
