#include "settlement/batch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/full_io.h"

namespace pellmark {
namespace {

// Big enough that a scan costs about as much as one plain buffered read.
constexpr size_t kScanBufferBytes = 128 * 1024;

// Marked records at most this far apart are rewritten with one write of at
// most kMaxSpanBytes, so that one buffer that stays in the cache serves all.
constexpr int64_t kMergeGapBytes = 4096;
constexpr int64_t kMaxSpanBytes = 256 * 1024;

// Reads exactly `count` bytes at `offset`; false on error or early end.
bool ReadAt(int fd, char* out, size_t count, int64_t offset) {
  return ReadFull(fd, out, count, offset) == static_cast<ssize_t>(count);
}

}  // namespace

BatchFileReader::BatchFileReader(const BatchLayout& layout) : layout_(layout) {}

BatchFileReader::~BatchFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

int BatchFileReader::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  record_count_ = 0;
  next_record_ = 1;
  buffer_pos_ = buffer_end_ = 0;
  status_ = 0;
  struct stat st;
  if (int error = OpenRegularFile(path, O_RDONLY, &fd_, &st); error != kVbOk) return error;
  record_count_ = BatchRecordCount(static_cast<int64_t>(st.st_size), layout_);
  return 0;
}

int BatchFileReader::Read(int64_t n, BatchRecord* record) {
  if (fd_ < 0 || n < 1 || n > record_count_) return kBatchBadRecordNumber;
  std::string bytes(static_cast<size_t>(layout_.record_length()), ' ');
  if (!ReadAt(fd_, bytes.data(), bytes.size(), (n - 1) * layout_.record_length())) {
    return kBatchIoError;
  }
  *record = BatchRecord(layout_, bytes);
  return 0;
}

bool BatchFileReader::Refill() {
  const size_t length = static_cast<size_t>(layout_.record_length());
  if (fd_ < 0 || status_ != 0 || next_record_ > record_count_) return false;
  size_t per_chunk = std::max<size_t>(1, kScanBufferBytes / length);
  int64_t left = record_count_ - next_record_ + 1;
  size_t records = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(per_chunk)));
  buffer_.resize(per_chunk * length);
  if (!ReadAt(fd_, buffer_.data(), records * length,
              (next_record_ - 1) * static_cast<int64_t>(length))) {
    status_ = kBatchIoError;
    return false;
  }
  buffer_pos_ = 0;
  buffer_end_ = records * length;
  next_record_ += static_cast<int64_t>(records);
  return true;
}

std::string_view BatchImage::Record(int64_t n) const {
  if (n < 1 || n > RecordCount()) return {};
  const size_t length = static_cast<size_t>(layout_.record_length());
  return bytes_.substr(static_cast<size_t>(n - 1) * length, length);
}

bool BatchImage::Next(std::string_view* record) {
  if (next_record_ > RecordCount()) return false;
  *record = Record(next_record_++);
  return true;
}

int RewriteBatchRecord(const std::string& path, int64_t n, const BatchRecord& record) {
  const int64_t length = record.layout().record_length();
  if (static_cast<int64_t>(record.bytes().size()) != length) return kBatchBadRecordNumber;
  // The lock keeps a second Corvane's rewrite of the same file out meanwhile.
  FileLock lock;
  if (int e = lock.Acquire(path); e != kVbOk) return e;
  if (!lock.identity().exists) return kVbFileNotFound;
  if (n < 1 || n > BatchRecordCount(lock.identity().size, record.layout())) return kBatchBadRecordNumber;
  if (!WriteFull(lock.fd(), record.bytes(), (n - 1) * length) ||
      ::fsync(lock.fd()) != 0) {
    return kBatchIoError;
  }
  return 0;
}

int RewriteBatchRecords(int fd, const std::vector<std::pair<int64_t, BatchRecord>>& records,
                        const std::function<void(size_t done, size_t stretches)>& written) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return kBatchIoError;
  std::vector<const std::pair<int64_t, BatchRecord>*> order;
  for (const auto& entry : records) {
    const auto& [n, record] = entry;
    const int64_t length = record.layout().record_length();
    if (static_cast<int64_t>(record.bytes().size()) != length || n < 1 ||
        n > BatchRecordCount(static_cast<int64_t>(st.st_size), record.layout())) {
      return kBatchBadRecordNumber;
    }
    order.push_back(&entry);
  }
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  // Records close together go out as one write of the stretch they span, the
  // bytes between them read back first: thousands of small writes into the
  // same pages cost far more than rewriting the few bytes between them.
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t first = 0; first < order.size();) {
    const int64_t length = order[first]->second.layout().record_length();
    size_t last = first;
    while (last + 1 < order.size() &&
           (order[last + 1]->first - order[last]->first - 1) * length <= kMergeGapBytes &&
           (order[last + 1]->first - order[first]->first + 1) * length <= kMaxSpanBytes) {
      ++last;
    }
    stretches.emplace_back(first, last);
    first = last + 1;
  }
  std::string span;
  for (size_t done = 0; done < stretches.size(); ++done) {
    const auto [first, last] = stretches[done];
    const int64_t length = order[first]->second.layout().record_length();
    const int64_t start = (order[first]->first - 1) * length;
    span.resize(static_cast<size_t>((order[last]->first - order[first]->first + 1) * length));
    if (last > first && !ReadAt(fd, span.data(), span.size(), start)) return kBatchIoError;
    for (size_t k = first; k <= last; ++k) {
      span.replace(static_cast<size_t>((order[k]->first - 1) * length - start), static_cast<size_t>(length),
                   order[k]->second.bytes());
    }
    if (!WriteFull(fd, span, start)) return kBatchIoError;
    // The disk starts on this stretch while the next is written, so the
    // flush below waits for less; the flush alone is what is relied on.
    ::sync_file_range(fd, start, static_cast<off_t>(span.size()), SYNC_FILE_RANGE_WRITE);
    if (written) written(done + 1, stretches.size());
  }
  // The records keep their places and the file its length: the data alone
  // needs to reach the disk.
  return records.empty() || ::fdatasync(fd) == 0 ? 0 : kBatchIoError;
}

}  // namespace pellmark
