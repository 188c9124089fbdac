/*
 * Rebuilds a setup file from a Config.mdb table. Each row's TID and PROCESSOR are matched to a
 * terminal by FindTerminal, the file is grown with filler up to that record, and ApplyRow writes
 * the row's non-blank columns into it. All writes stay in RecordFile's memory copy until one
 * Commit, which also runs on any failure.
 */
#include "settlement/setup_rebuild.h"

#include <limits>
#include <memory>

#include "platform/dao.h"
#include "platform/file_ops.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"
#include "settlement/terminal_file.h"

namespace pellmark {
namespace {

constexpr char kConfigDatabase[] = "Config.mdb";

// Texts for the file errors returned below; numbers other than these four take
// FileErrorDescription.
std::string FileErrorText(int number) {
  switch (number) {
    case kVbFileNotFound: return "File not found";
    case kVbPermissionDenied: return "Permission denied";
    case kRecordIoError: return "Device I/O error";
    case kRecordBadRecordNumber: return "Bad record number";
    default: return FileErrorDescription(number);
  }
}

// Applies one row's non-blank columns to `record`; false with *why set when
// a column is missing or a number column holds no 16-bit number.
bool ApplyRow(const Recordset& rows, std::span<const RebuildColumn> columns, std::string* record,
              std::string* why) {
  for (const RebuildColumn& c : columns) {
    DbValue value;
    if (DbError e = rows.Field(c.column, &value); !e.ok()) {
      *why = e.description;
      return false;
    }
    const std::string text = value.ToText();
    const std::string trimmed = QTrim(text);
    if (trimmed.empty()) continue;
    if (!c.integer16) {
      // The untrimmed text is stored, so the column's leading blanks stay in the field.
      record->replace(c.pos, c.width, FitField(text, c.width));
      continue;
    }
    int64_t number = 0;
    // Any whole number within these bounds passes, so one too large for 16 bits is reported below
    // as Overflow rather than Type mismatch.
    if (!ParseFieldNumber(trimmed, std::numeric_limits<int64_t>::min() / 10,
                          std::numeric_limits<int64_t>::max() / 10, &number)) {
      *why = "Type mismatch";
      return false;
    }
    if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max()) {
      *why = "Overflow";
      return false;
    }
    // Example: -2 becomes 0xFFFE, stored low byte first as FE at pos and FF at pos + 1.
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(number));
    (*record)[c.pos] = static_cast<char>(bits & 0xFF);
    (*record)[c.pos + 1] = static_cast<char>(bits >> 8);
  }
  return true;
}

}  // namespace

SetupRebuildResult RebuildSetupRecords(const std::string& product_path, const RebuildTarget& target,
                                       const SetupConfig& config) {
  SetupRebuildResult result;
  RecordFile file(target.record_length);
  // Every failure return goes through here: title gets the description, message the target's
  // failure_message, and the Commit's own result is ignored.
  auto fail = [&](std::string why) {
    // The rows applied before the failure stay written.
    file.Commit();
    result.failed = true;
    result.title = std::move(why);
    result.message = target.failure_message;
    return result;
  };

  std::unique_ptr<Database> db;
  if (DbError e = Database::Open(ResolveInFolder(product_path, kConfigDatabase), &db); !e.ok()) {
    return fail(e.description);
  }
  std::unique_ptr<Recordset> rows;
  if (DbError e = db->OpenRecordset("SELECT * FROM " + QuoteName(target.table), {}, &rows); !e.ok()) {
    // Returns before the setup file is opened, so none is created.
    if (e.number == kDbTableNotFound) return result;
    return fail(e.description);
  }
  if (rows->RecordCount() == 0) return result;

  // kUpdate makes a missing file read as empty; it is created only by a Commit.
  if (int e = file.Open(ResolveInFolder(product_path, target.file_name), RecordFile::Mode::kUpdate); e != kVbOk) {
    return fail(FileErrorText(e));
  }
  for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
    DbValue tid, processor;
    if (DbError e = rows->Field("TID", &tid); !e.ok()) return fail(e.description);
    if (DbError e = rows->Field("PROCESSOR", &processor); !e.ok()) return fail(e.description);
    const int64_t terminal = FindTerminal(product_path, QTrim(tid.ToText()), QTrim(processor.ToText()), config);
    // A row whose terminal is not in TID.TLR, or any row when TID.TLR cannot be read, is skipped.
    if (terminal == 0) continue;

    // Example: with 2 records and terminal 5, records 3 to 5 are written as filler, so the Read
    // below finds record 5.
    for (int64_t k = file.RecordCount() + 1; k <= terminal; ++k) {
      if (int e = file.Write(k, target.filler); e != kVbOk) return fail(FileErrorText(e));
    }
    std::string record;
    if (int e = file.Read(terminal, &record); e != kVbOk) return fail(FileErrorText(e));
    std::string why;
    if (!ApplyRow(*rows, target.columns, &record, &why)) return fail(why);
    if (int e = file.Write(terminal, record); e != kVbOk) return fail(FileErrorText(e));
  }
  if (int e = file.Commit(); e != kVbOk) return fail(FileErrorText(e));
  return result;
}

SetupRebuildResult RebuildAndReport(const RunState& state, const RebuildTarget& target) {
  SetupRebuildResult result = RebuildSetupRecords(state.ProductPath, target, ReadSetupConfig());
  if (result.failed && state.setup_ui.critical) state.setup_ui.critical(result.title, result.message);
  return result;
}

}  // namespace pellmark
