// Random access to the payment product's setup files of fixed-length records
// (TID.TLR, Credit.TLR, AMEXSPLT.TLR, AMXSETTL.TLR): record n (from 1) is bytes
// (n-1)*L to n*L-1; a partial record at the end is not a record and stays as
// it is. Errors are VB error numbers (platform/file_ops.h) plus the two below.
#ifndef PELLMARK_SETTLEMENT_RECORD_FILE_H_
#define PELLMARK_SETTLEMENT_RECORD_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_replace.h"

namespace pellmark {

inline constexpr int kRecordIoError = 57;          // "Device I/O error"
inline constexpr int kRecordBadRecordNumber = 63;  // "Bad record number"

class RecordFile {
 public:
  enum class Mode {
    kRead,    // read only; a missing file is an error, nothing is created
    kUpdate,  // read-modify-write under the file's lock: records are read and
              // written in a copy in memory, and Commit puts the whole file
              // in place at once. A missing file reads as empty and comes to
              // exist only through Commit.
  };

  explicit RecordFile(int64_t record_length) : length_(record_length) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // 0, or 53 (no such file, kRead only), 55 (kUpdate: another program keeps
  // the file locked), 70 (access denied, or a link leading out of the
  // folder), 75 (not a regular file, read-only for kUpdate, anything else).
  // The file stays open (and locked) until Close or the object goes away.
  int Open(const std::string& path, Mode mode);
  // Ends the access; writes not committed are dropped.
  void Close();

  // Whole records now in the file (0 when it is not open).
  int64_t RecordCount() const;

  // Record n (1..RecordCount()) into *record: 0, 63 out of range, 57 when
  // the read fails. *record is left alone on error.
  int Read(int64_t n, std::string* record) const;

  // Writes `record` (exactly one record length) as record n, which may be
  // at most RecordCount() + 1: 0, 63 for a number or length out of range,
  // 57 when the file was opened for reading only. Nothing reaches the disk
  // before Commit.
  int Write(int64_t n, std::string_view record);

  // Replaces the file with the records written (platform/file_replace.h):
  // 0 when nothing was written or the new file is on disk; otherwise a VB
  // error (58 when another program changed the file since Open, 61 for a
  // full disk) and the file is as it was. A commit that wrote ends the
  // access (as Close).
  int Commit();

 private:
  const int64_t length_;
  int fd_ = -1;  // kRead
  FileLock lock_;  // kUpdate
  std::string path_;
  std::string image_;
  bool updating_ = false;
  bool changed_ = false;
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
// stops at the first write that fails (Commit still puts them on disk).
void AppendRecordsUpTo(RecordFile& file, int64_t last, const std::string& record);

// The record a setup record's Index names: record 1 for an Index below 1.
inline int64_t SetupRecordNumber(int16_t index) { return index < 1 ? 1 : index; }

// The whole number that `field` holds between blanks (an optional sign and
// digits, nothing else) when it lies in [min, max]; false otherwise, and
// *value is left alone.
bool ParseFieldNumber(std::string_view field, int64_t min, int64_t max, int64_t* value);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_RECORD_FILE_H_
