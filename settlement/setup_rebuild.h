// The rebuild of a setup file from a table of the product's configuration
// database "Config.mdb", shared by the processor and Amex dial-up setup
// records. Each row names its terminal by the columns TID (merchant number)
// and PROCESSOR (processor code), found in "TID.TLR"; the row's non-blank
// columns overwrite their fields of that terminal's record. No command of the
// program runs a rebuild.
#ifndef PELLMARK_SETTLEMENT_SETUP_REBUILD_H_
#define PELLMARK_SETTLEMENT_SETUP_REBUILD_H_

#include <cstdint>
#include <span>
#include <string>

namespace pellmark {

struct RunState;
struct SetupConfig;

// What a rebuild leaves for the caller to show: when `failed`, a critical
// message box with `message`, an OK button and the failure's description as
// `title`.
struct SetupRebuildResult {
  bool failed = false;
  std::string title;
  std::string message;
};

// One column of the table and the field (0-based offset, width) it fills.
// An `integer16` field takes the column's whole number as a 16-bit
// little-endian integer; the others take its text, padded or cut.
struct RebuildColumn {
  const char* column;
  size_t pos;
  size_t width;
  bool integer16 = false;
};

struct RebuildTarget {
  const char* table;      // "Credit", "Amexsplt"
  const char* file_name;  // the setup file in the product folder
  int64_t record_length;
  std::span<const RebuildColumn> columns;
  // The record that fills positions between the file's end and a terminal
  // written further on, before that terminal's columns are applied.
  std::string filler;
  // The message of a failure.
  const char* failure_message;
};

// Runs the rebuild in `product_path` (ending in "/"). A database without the
// table, or a table without rows, is no failure and changes nothing.
SetupRebuildResult RebuildSetupRecords(const std::string& product_path, const RebuildTarget& target,
                                       const SetupConfig& config);

// The rebuild as the setup records run it: in state.ProductPath, with the
// configured terminal file key, and a failure shown to the user through
// state.setup_ui.critical (when the window side gave one) before it is
// returned.
SetupRebuildResult RebuildAndReport(const RunState& state, const RebuildTarget& target);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETUP_REBUILD_H_
