/*
 * Opens TID.TLR only for reading. Record 1 is a header, and record k + 1 yields terminal k once
 * its code and merchant fields are descrambled with the configured alphabet and key.
 * CountTerminals sets state.ProductPath, the folder that LoadTerminalTables reads, while
 * FindTerminal takes its folder as an argument.
 */
#include "settlement/terminal_file.h"

#include <limits>

#include "platform/file_ops.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/settings.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

// 0-based offsets of the header's positions 1 and 5.
constexpr size_t kCodePos = 0, kCodeWidth = 4;
constexpr size_t kMerchantPos = 4, kMerchantWidth = 32;

struct TerminalEntry {
  std::string code;
  std::string merchant;
};

// The two scrambled fields of a terminal record, descrambled whole.
TerminalEntry Descramble(const std::string& record, const SetupConfig& config) {
  return {ScrambleText(record.substr(kCodePos, kCodeWidth), config.TerminalFileKey, kScrambleDecode,
                       config.ScrambleAlphabet),
          ScrambleText(record.substr(kMerchantPos, kMerchantWidth), config.TerminalFileKey, kScrambleDecode,
                       config.ScrambleAlphabet)};
}

// Opens "TID.TLR" of `product_path` for reading: 0, or the open's error.
int OpenTerminalFile(const std::string& product_path, RecordFile* file) {
  return file->Open(ResolveInFolder(product_path, kTerminalFileName), RecordFile::Mode::kRead);
}

}  // namespace

std::string ScrambleText(std::string_view text, int key, int direction, std::string_view alphabet) {
  const int size = static_cast<int>(alphabet.size());
  // Without a blank in the alphabet the text comes back unchanged, because unknown characters
  // would have nothing to become.
  if (alphabet.find(' ') == std::string_view::npos) return std::string(text);  // not an alphabet
  // Adding 10000 and keeping the last four digits pads the key with zeros: key 47 gives 10047 and
  // digits 0, 0, 4, 7.
  const std::string digits = std::to_string(key + 10000);
  const std::string_view key_digits = std::string_view(digits).substr(digits.size() - 4);
  std::string s(text);
  for (size_t i = 0; i < s.size(); ++i) {
    size_t found = alphabet.find(s[i]);
    if (found == std::string_view::npos) found = alphabet.find(' ');
    // Character i shifts by key digit i mod 4, and one wrap suffices: with 67 characters, found 65
    // and digit 4 give 69, wrapped to 2.
    const int d = key_digits[i % 4] - '0';
    int q = static_cast<int>(found) + (direction == kScrambleEncode ? d : -d);
    if (q >= size) q -= size;
    if (q < 0) q += size;
    s[i] = alphabet[static_cast<size_t>(q)];
  }
  return s;
}

int32_t CountTerminals(RunState& state, int* error) {
  if (error != nullptr) *error = kVbOk;
  state.ProductPath = ProductFolderSetting();
  RecordFile file(kTerminalRecordLength);
  if (const int opened = OpenTerminalFile(state.ProductPath, &file); opened != kVbOk) {
    if (error != nullptr && opened != kVbFileNotFound) *error = opened;
    return 0;
  }
  const int64_t records = file.RecordCount();
  // Under two records there is at most the header; larger counts are capped at the int32 maximum.
  if (records < 2) return 0;
  const int64_t max = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(records - 1 > max ? max : records - 1);
}

int LoadTerminalTables(RunState& state, int16_t which, const SetupConfig& config) {
  if (which != 0) return kTerminalBadSelector;
  RecordFile file(kTerminalRecordLength);
  const int opened = OpenTerminalFile(state.ProductPath, &file);
  if (opened == kVbFileNotFound) return kVbOk;
  if (opened != kVbOk) return opened;
  const int64_t n = file.RecordCount() - 1;
  for (int64_t k = 1; k <= n; ++k) {
    if (k >= static_cast<int64_t>(state.ProcessorIDs.size()) ||
        k >= static_cast<int64_t>(state.MerchantNumbers.size())) {
      return kTerminalTablesTooSmall;
    }
    std::string record;
    // Record k + 1 holds terminal k, because record 1 is the header.
    if (int error = file.Read(k + 1, &record); error != kVbOk) return error;
    TerminalEntry entry;
    // Both fields must be non-blank before descrambling, since a blank field would descramble into
    // other characters; otherwise both entries stay empty.
    if (!QTrim(record.substr(kMerchantPos, kMerchantWidth)).empty() &&
        !QTrim(record.substr(kCodePos, kCodeWidth)).empty()) {
      entry = Descramble(record, config);
    }
    state.ProcessorIDs[static_cast<size_t>(k)] = QTrim(entry.code);
    state.MerchantNumbers[static_cast<size_t>(k)] = QTrim(entry.merchant);
  }
  return kVbOk;
}

int32_t FindTerminal(const std::string& product_path, std::string_view tid, std::string_view processor,
                     const SetupConfig& config) {
  RecordFile file(kTerminalRecordLength);
  if (OpenTerminalFile(product_path, &file) != kVbOk) return 0;
  const int64_t records = file.RecordCount();
  const int64_t max = std::numeric_limits<int32_t>::max();
  // Record 2 is the first terminal; the i - 1 bound keeps the returned number an int32.
  for (int64_t i = 2; i <= records && i - 1 <= max; ++i) {
    std::string record;
    if (file.Read(i, &record) != kVbOk) return 0;
    const TerminalEntry entry = Descramble(record, config);
    // Stored fields are trimmed, while tid and processor are compared as given.
    if (QTrim(entry.merchant) == tid && QTrim(entry.code) == processor) return static_cast<int32_t>(i - 1);
  }
  return 0;
}

}  // namespace pellmark
