#include "workbench/core/batch_file_names.h"

#include <cctype>

#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr size_t kCodeWindow = 5;

// Index of the first decimal digit among the first five characters, or 5.
size_t FirstDigitInCodeWindow(std::string_view name) {
  for (size_t i = 0; i < kCodeWindow && i < name.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i]))) return i;
  }
  return kCodeWindow;
}

}  // namespace

BatchFileListing ListBatchFiles(const std::string& folder, std::string_view mark, bool require_digit) {
  BatchFileListing listing;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (std::string& name : ListFolder(folder)) {
    // Only a regular file can be a batch; anything else could only fail, or
    // hang a reader, once selected.
    if (!Contains(UCase(name), mark) || !FileExists(base + name)) continue;
    ++listing.candidates;
    if (require_digit && FirstDigitInCodeWindow(name) == kCodeWindow) continue;
    listing.names.push_back(std::move(name));
  }
  return listing;
}

std::string ProcessorCodeFromName(std::string_view name) {
  if (Contains(name, ".AMX")) return "AMEX";
  return std::string(name.substr(0, FirstDigitInCodeWindow(name)));
}

}  // namespace pellmark
