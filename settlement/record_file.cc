/*
 * Reads fixed-length records from a file, either straight from disk (read-only) or, in update
 * mode, from a locked whole-file image in memory. Writes only change the image. Commit replaces
 * the file with the image and ends the access, so each update runs Open, Read or Write, then
 * Commit. Helpers fit text to field widths and parse numeric fields.
 */
#include "settlement/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "platform/file_ops.h"
#include "platform/full_io.h"

namespace pellmark {

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lock_.Release();
  path_.clear();
  image_.clear();
  updating_ = changed_ = false;
}

int RecordFile::Open(const std::string& path, Mode mode) {
  Close();
  if (mode == Mode::kUpdate) {
    if (int e = lock_.Acquire(path); e != kVbOk) return e;
    // A locked target that does not exist yet starts with an empty image.
    if (lock_.identity().exists && !ReadWholeFile(lock_.target(), &image_)) {
      Close();
      return kVbPathFileAccess;
    }
    path_ = path;
    updating_ = true;
    return kVbOk;
  }
  return OpenRegularFile(path, O_RDONLY, &fd_);
}

int64_t RecordFile::RecordCount() const {
  // A trailing partial record is not counted: 250 bytes at length 100 gives 2.
  if (updating_) return static_cast<int64_t>(image_.size()) / length_;
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size) / length_;
}

int RecordFile::Read(int64_t n, std::string* record) const {
  if (n < 1 || n > RecordCount()) return kRecordBadRecordNumber;
  const size_t at = static_cast<size_t>((n - 1) * length_);
  if (updating_) {
    *record = image_.substr(at, static_cast<size_t>(length_));
    return kVbOk;
  }
  std::string bytes(static_cast<size_t>(length_), ' ');
  if (ReadFull(fd_, bytes.data(), bytes.size(), static_cast<int64_t>(at)) != static_cast<ssize_t>(bytes.size())) {
    return kRecordIoError;
  }
  *record = std::move(bytes);
  return kVbOk;
}

int RecordFile::Write(int64_t n, std::string_view record) {
  // n may be one past the last record, which appends.
  if (n < 1 || n > RecordCount() + 1 || static_cast<int64_t>(record.size()) != length_) {
    return kRecordBadRecordNumber;
  }
  if (!updating_) return kRecordIoError;
  // Over a partial record at the end, as a write at that offset would.
  image_.replace(static_cast<size_t>((n - 1) * length_), record.size(), record);
  changed_ = true;
  return kVbOk;
}

int RecordFile::Commit() {
  if (!updating_) return kRecordIoError;
  // The lock would hold the replaced file after this: the access ends here.
  if (!changed_) return kVbOk;
  // The access closes even when the replace fails, so a retry must open again.
  const int result = ReplaceWholeFile(path_, image_, &lock_);
  Close();
  return result;
}

// Cuts or pads with blanks to exactly `width`: "ABCD" at width 2 gives "AB".
std::string FitField(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

void AppendRecordsUpTo(RecordFile& file, int64_t last, const std::string& record) {
  // Fills from the first missing record up to `last` with copies of `record`, stopping at the
  // first failed write.
  for (int64_t k = file.RecordCount() + 1; k <= last; ++k) {
    if (file.Write(k, record) != kVbOk) return;
  }
}

bool ParseFieldNumber(std::string_view field, int64_t min, int64_t max, int64_t* value) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  field = field.substr(first, field.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (field[0] == '-' || field[0] == '+') {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  // At most 18 digits, so the sum below cannot overflow int64; " -42 " gives -42, and on failure
  // `value` is left unchanged.
  if (field.empty() || field.size() > 18) return false;
  int64_t n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < min || n > max) return false;
  *value = n;
  return true;
}

}  // namespace pellmark
