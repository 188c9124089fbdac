// What the three setup records (processor, Amex dial-up, Amex settlement)
// share in reading and writing one terminal's record: the text properties
// described as a table of fields, read and written by one piece of code, and
// the one shape of a Load or Save (busy flag, record number, file opened for
// update, record written and committed).
#ifndef PELLMARK_SETTLEMENT_SETUP_RECORD_H_
#define PELLMARK_SETTLEMENT_SETUP_RECORD_H_

#include <cstdint>
#include <cstddef>
#include <string>

#include "platform/file_ops.h"
#include "settlement/record_file.h"
#include "settlement/setup_busy.h"
#include "settlement/shared_procedures.h"

namespace pellmark {

// How a text property stands to its field.
enum class SetupText {
  kAsStored,  // read as stored (blanks kept), written as held
  kTrimmed,   // read blank-trimmed, written as held
  kPadded,    // read trimmed and padded back to the width, written trimmed
};

// One text property of `Record` and the field that holds it.
template <typename Record>
struct SetupTextField {
  RecordField field;
  std::string Record::*property;
  SetupText text = SetupText::kTrimmed;
  // False for a field that Save fills from elsewhere (a fixed value).
  bool written = true;
};

// Sets each property of `fields` from `record`.
template <typename Record, size_t N>
void TakeTextFields(Record& owner, const std::string& record, const SetupTextField<Record> (&fields)[N]) {
  for (const SetupTextField<Record>& f : fields) {
    const std::string_view stored = GetField(record, f.field);
    std::string& property = owner.*f.property;
    if (f.text == SetupText::kAsStored) {
      property = stored;
    } else if (f.text == SetupText::kPadded) {
      property = FitField(QTrim(stored), f.field.width);
    } else {
      property = QTrim(stored);
    }
  }
}

// Writes each property of `fields` that is written into `record`.
template <typename Record, size_t N>
void PutTextFields(const Record& owner, std::string& record, const SetupTextField<Record> (&fields)[N]) {
  for (const SetupTextField<Record>& f : fields) {
    if (!f.written) continue;
    const std::string& property = owner.*f.property;
    PutField(record, f.field, f.text == SetupText::kPadded ? QTrim(property) : property);
  }
}

// Runs `body(file, record_number)` with the setup file at `path` open for
// update and `busy` held: the result of `body`, or false (nothing done) when
// a Load or Save already holds `busy` (*error 445) or the file cannot be
// opened.
template <typename Body>
bool UpdateSetupFile(SetupBusyFlag& busy, int* error, const std::string& path, int64_t record_length,
                     int16_t index, Body&& body) {
  SetupBusyFlag::Hold hold(busy, error);
  if (!hold.ok()) return false;
  RecordFile file(record_length);
  if (file.Open(path, RecordFile::Mode::kUpdate) != kVbOk) return false;
  return body(file, SetupRecordNumber(index));
}

// Writes `record` as record `n` and commits the file: true only when the
// record reached the disk.
inline bool WriteSetupRecord(RecordFile& file, int64_t n, const std::string& record) {
  return file.Write(n, record) == kVbOk && file.Commit() == kVbOk;
}

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETUP_RECORD_H_
