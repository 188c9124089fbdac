// Record access to batch files: a batch file is a run of fixed-length records
// with no header and no separator; record n (from 1) is bytes (n-1)*L to n*L-1
// for the layout's length L. The record count is the length divided by L,
// rounded down: a partial record at the end is never read, and stays as it
// is when another record is rewritten.
//
// Errors are VB error numbers (platform/file_ops.h) plus the two below.
#ifndef PELLMARK_SETTLEMENT_BATCH_FILE_H_
#define PELLMARK_SETTLEMENT_BATCH_FILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settlement/batch_layout.h"

namespace pellmark {

inline constexpr int kBatchIoError = 57;          // "Device I/O error"
inline constexpr int kBatchBadRecordNumber = 63;  // "Bad record number"

// Whole records of `layout` in `byte_count` bytes.
inline int64_t BatchRecordCount(int64_t byte_count, const BatchLayout& layout) {
  return byte_count < 0 ? 0 : byte_count / layout.record_length();
}

// Reads the records of one batch file. Opens read-only and never creates a
// file. The layout must outlive the reader; the file stays open until the
// reader goes away.
class BatchFileReader {
 public:
  explicit BatchFileReader(const BatchLayout& layout);
  ~BatchFileReader();
  BatchFileReader(const BatchFileReader&) = delete;
  BatchFileReader& operator=(const BatchFileReader&) = delete;

  // 0, or 53 when no file exists at `path`, 70 when access is denied, 75 for
  // anything else that is not a readable regular file.
  int Open(const std::string& path);
  // Whole records at the time of Open.
  int64_t RecordCount() const { return record_count_; }

  // Record n (1..RecordCount()): 0, 63 for a number outside that range, 57
  // when the read fails. *record is left alone on error.
  int Read(int64_t n, BatchRecord* record);

  // Sequential reading from record 1 to RecordCount(), through a buffer of
  // many records. *record points into the buffer and stays valid until the
  // next call. False at the end or on a read error (status() says which).
  bool Next(std::string_view* record) {
    if (buffer_pos_ == buffer_end_ && !Refill()) return false;
    *record = std::string_view(buffer_.data() + buffer_pos_, static_cast<size_t>(layout_.record_length()));
    buffer_pos_ += static_cast<size_t>(layout_.record_length());
    return true;
  }
  // 0, or 57 after a read error in Next.
  int status() const { return status_; }

 private:
  // Reads the next run of records into the buffer; false at the end or on error.
  bool Refill();

  const BatchLayout& layout_;
  int fd_ = -1;
  int64_t record_count_ = 0;
  int64_t next_record_ = 1;
  std::string buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_end_ = 0;
  int status_ = 0;
};

// The records of a batch file held in memory (an Amex batch deciphered into
// memory, for one). The bytes are not copied and must outlive the image.
class BatchImage {
 public:
  BatchImage(const BatchLayout& layout, std::string_view bytes)
      : layout_(layout), bytes_(bytes) {}

  int64_t RecordCount() const { return BatchRecordCount(static_cast<int64_t>(bytes_.size()), layout_); }
  // Record n's bytes (1..RecordCount()), or empty outside that range.
  std::string_view Record(int64_t n) const;
  // As BatchFileReader::Next, from record 1.
  bool Next(std::string_view* record);

 private:
  const BatchLayout& layout_;
  const std::string_view bytes_;
  int64_t next_record_ = 1;
};

// Writes `record` back as record n of the file at `path`, in place: the same
// file keeps its length and every byte outside that record, and the write is
// flushed to disk before this returns, under the file's lock (FileLock).
// Never creates a file and never appends: 0, 53 when the file is missing, 63
// when n is not a whole record of the file (or the record's layout length
// does not fit), 55 when another program keeps it locked, 70/75 when it
// cannot be opened for writing (75 for a read-only file), 57 when the write or
// flush fails.
int RewriteBatchRecord(const std::string& path, int64_t n, const BatchRecord& record);

// Writes many records of one command back in place into the open file `fd`
// (the caller holds the batch file's lock and owns `fd`): each (n, record)
// as record n, then one flush for all. 0, 63 when a number is not a whole
// record of the file (nothing is written then), 57 when a write or the flush
// fails. `written` (when given) hears, after each stretch written, how many
// of how many stretches are out.
int RewriteBatchRecords(int fd, const std::vector<std::pair<int64_t, BatchRecord>>& records,
                        const std::function<void(size_t done, size_t stretches)>& written = {});

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_BATCH_FILE_H_
