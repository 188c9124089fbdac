// Random access to the payment product's setup files of fixed-length records
// (TID.TLR, Credit.TLR, AMEXSPLT.TLR, AMXSETTL.TLR): record n (from 1) is bytes
// (n-1)*L to n*L-1; a partial record at the end is not a record and stays as
// it is. Errors are VB error numbers (platform/file_ops.h) plus the two below.
#ifndef PELLMARK_SETTLEMENT_RECORD_FILE_H_
#define PELLMARK_SETTLEMENT_RECORD_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

inline constexpr int kRecordIoError = 57;          // "Device I/O error"
inline constexpr int kRecordBadRecordNumber = 63;  // "Bad record number"

class RecordFile {
 public:
  enum class Mode {
    kRead,         // read only; a missing file is an error, nothing is created
    kReadWrite,    // read and write; a missing file is created empty (0600)
  };

  explicit RecordFile(int64_t record_length) : length_(record_length) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // 0, or 53 (no such file, kRead only), 70 (access denied), 75 (not a
  // regular file, anything else). The file stays open until Close or the
  // object goes away.
  int Open(const std::string& path, Mode mode);
  void Close();

  // Whole records now in the file (0 when it is not open).
  int64_t RecordCount() const;

  // Record n (1..RecordCount()) into *record: 0, 63 out of range, 57 when
  // the read fails. *record is left alone on error.
  int Read(int64_t n, std::string* record) const;

  // Writes `record` (exactly one record length) as record n, which may be
  // at most RecordCount() + 1, and flushes it to disk: 0, 63 for a number
  // or length out of range, 57 when the write fails.
  int Write(int64_t n, std::string_view record);

 private:
  const int64_t length_;
  int fd_ = -1;
};

// `text` cut to `width` characters or padded with blanks up to it.
std::string FitField(std::string_view text, size_t width);

// A text field of a record: 0-based offset and width.
struct RecordField {
  size_t pos;
  size_t width;
};

// The field's characters as stored; `record` must hold the field.
inline std::string_view GetField(const std::string& record, RecordField f) {
  return std::string_view(record).substr(f.pos, f.width);
}

// Stores `value` into the field, cut or blank-padded to its width.
inline void PutField(std::string& record, RecordField f, std::string_view value) {
  record.replace(f.pos, f.width, FitField(value, f.width));
}

// Writes `record` at every position from the file's end + 1 up to `last`;
// stops at the first write that fails.
void AppendRecordsUpTo(RecordFile& file, int64_t last, const std::string& record);

// The record a setup record's Index names: record 1 for an Index below 1.
inline int64_t SetupRecordNumber(int16_t index) { return index < 1 ? 1 : index; }

// The whole number that `field` holds between blanks (an optional sign and
// digits, nothing else) when it lies in [min, max]; false otherwise, and
// *value is left alone.
bool ParseFieldNumber(std::string_view field, int64_t min, int64_t max, int64_t* value);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_RECORD_FILE_H_
