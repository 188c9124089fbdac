#include "workbench/void_transactions.h"

#include <functional>
#include <future>
#include <optional>
#include <unordered_map>

#include "cardprotect/card_data.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/dbio.h"

namespace pellmark {
namespace {

// Where each wanted Number first occurs among the records `source` gives
// (BatchFileReader or BatchImage); `accept` picks the records searched, and
// `found` sees each first occurrence while the source still holds it.
template <typename Source, typename Accept, typename Found>
std::unordered_map<std::string, int64_t> FirstRecords(const BatchLayout& layout, Source& source,
                                                      const std::vector<std::string>& numbers,
                                                      Accept accept, Found found) {
  std::unordered_map<std::string, int64_t> first;
  first.reserve(numbers.size());
  for (const std::string& number : numbers) first.emplace(number, 0);
  std::string_view record;
  int64_t n = 0;
  while (source.Next(&record)) {
    ++n;
    if (!accept(record)) continue;
    auto at = first.find(Trim(layout.Field(record, BatchRole::kNumber)));
    if (at == first.end() || at->second != 0) continue;
    at->second = n;
    found(n, record);
  }
  return first;
}

void SetAll(std::vector<VoidResult>* results, const VoidResult& result) {
  for (VoidResult& r : *results) r = result;
}

}  // namespace

BatchVoider::BatchVoider(CardData* card_data, std::string product_path, std::string batch_file,
                         std::string_view processor)
    : card_data_(card_data),
      product_path_(std::move(product_path)),
      batch_file_(std::move(batch_file)),
      layout_(LayoutForProcessor(processor)) {}

std::vector<VoidResult> BatchVoider::VoidBatchRecords(const std::vector<std::string>& numbers) {
  std::vector<VoidResult> results(numbers.size());
  if (numbers.empty()) return results;
  if (layout_ == nullptr) {
    SetAll(&results, {VoidOutcome::kNoLayout});
    return results;
  }
  std::vector<std::string> stored(numbers.size());
  if (layout_->FieldOf(BatchRole::kRecordType) != 0) {
    VoidInAmexFile(numbers, &results, &stored);
    MarkDatabase(stored, &results, [] { return 0; });
    return results;
  }
  // The lock keeps a second instance's void of the same batch out between
  // our read and our write.
  FileLock lock;
  std::vector<std::pair<int64_t, BatchRecord>> marked;
  if (!MarkInFile(numbers, &lock, &marked, &results, &stored)) return results;
  // The records are written and flushed on a second thread while the
  // database side runs: the database commits only once the file holds the
  // marks, so the two still take effect file first. Without a thread to be
  // had, the write runs when the database side asks for it.
  std::future<int> written = std::async(std::launch::async | std::launch::deferred,
                                        [&] { return RewriteBatchRecords(lock.fd(), marked); });
  MarkDatabase(stored, &results, [&] { return written.get(); });
  return results;
}

void BatchVoider::MarkDatabase(const std::vector<std::string>& stored, std::vector<VoidResult>* results,
                               const std::function<int()>& write_file) const {
  std::vector<size_t> voided;
  std::vector<std::string> numbers;
  for (size_t k = 0; k < results->size(); ++k) {
    if ((*results)[k].outcome != VoidOutcome::kVoided) continue;
    voided.push_back(k);
    numbers.push_back(stored[k]);
  }
  std::optional<int> file_error;
  auto file = [&] {
    if (!file_error) file_error = write_file();
    return *file_error;
  };
  DbError error;
  if (!voided.empty()) {
    std::unique_ptr<Database> db;
    error = OpenProductDatabase(product_path_, &db);
    if (error.ok()) {
      error = db->RunInTransaction([&] {
        DbError e = VoidTransactions(*db, numbers);
        // Rolls the marks back; the file's failure is what gets told.
        if (e.ok() && file() != 0) e = DbError{kDbEngineError, "The batch file was not written."};
        return e;
      });
    }
  }
  if (file() != 0) return SetAll(results, {VoidOutcome::kFileFailed, *file_error});
  if (error.ok()) return;
  for (size_t k : voided) (*results)[k] = {VoidOutcome::kDatabaseFailed, 0, error};
}

bool BatchVoider::MarkInFile(const std::vector<std::string>& numbers, FileLock* lock,
                             std::vector<std::pair<int64_t, BatchRecord>>* marked,
                             std::vector<VoidResult>* results, std::vector<std::string>* stored) {
  int error = lock->Acquire(batch_file_);
  if (error == 0 && !lock->identity().exists) error = kVbFileNotFound;
  BatchFileReader reader(*layout_);
  if (error == 0) error = reader.Open(lock->target());
  if (error != 0) {
    SetAll(results, {VoidOutcome::kFileFailed, error});
    return false;
  }
  if (reader.RecordCount() == 0) {
    SetAll(results, {VoidOutcome::kNoRecords});
    return false;
  }

  // The records are marked as the scan meets them: no second read.
  std::unordered_map<int64_t, size_t> marked_at;
  marked_at.reserve(numbers.size());
  marked->reserve(numbers.size());
  const auto first = FirstRecords(
      *layout_, reader, numbers, [](std::string_view) { return true; },
      [&](int64_t n, std::string_view bytes) {
        marked_at.emplace(n, marked->size());
        marked->emplace_back(n, BatchRecord(*layout_, bytes));
        marked->back().second.ApplyVoidMark();
      });
  if (reader.status() != 0) {
    SetAll(results, {VoidOutcome::kFileFailed, reader.status()});
    return false;
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int64_t n = first.at(numbers[k]);
    if (n == 0) continue;
    (*stored)[k] = std::string((*marked)[marked_at.at(n)].second.Field(BatchRole::kNumber));
    (*results)[k] = {VoidOutcome::kVoided};
  }
  return true;
}

void BatchVoider::VoidInAmexFile(const std::vector<std::string>& numbers, std::vector<VoidResult>* results,
                                 std::vector<std::string>* stored) {
  // Every instance reads the whole file and writes it back: without the lock
  // and the check that the file is still the one read, one void would
  // overwrite another.
  FileLock lock;
  const int error = lock.Acquire(batch_file_);
  if (error != 0) return SetAll(results, {VoidOutcome::kFileFailed, error});
  const size_t length = static_cast<size_t>(layout_->record_length());
  std::string plain;
  bool had_plain_lines = false;
  if (card_data_ == nullptr || !lock.identity().exists ||
      !card_data_->ReadBatchFileDeciphered(lock.target(), &plain, &had_plain_lines, length)) {
    return SetAll(results, {VoidOutcome::kDecipherFailed});
  }
  BatchImage image(*layout_, plain);
  const int64_t count = image.RecordCount();
  if (count == 0) SetAll(results, {VoidOutcome::kNoRecords});
  const auto first = FirstRecords(
      *layout_, image, numbers,
      [this](std::string_view record) { return layout_->Field(record, BatchRole::kRecordType) == "TAB"; },
      [](int64_t, std::string_view) {});
  bool found = false;
  for (size_t k = 0; k < numbers.size() && count > 0; ++k) {
    const int64_t n = first.at(numbers[k]);
    if (n == 0) continue;
    BatchRecord record(*layout_, image.Record(n));
    record.ApplyVoidMark();
    plain.replace(static_cast<size_t>(n - 1) * length, length, record.bytes());
    (*stored)[k] = std::string(record.Field(BatchRole::kNumber));
    (*results)[k] = {VoidOutcome::kVoided};
    found = true;
  }
  // A plain file found on disk goes back enciphered even when nothing matched.
  if (found || had_plain_lines) {
    const int written = card_data_->ReplaceBatchFileEnciphered(batch_file_, plain, lock, length);
    const VoidResult failed = written == kVbFileChanged ? VoidResult{VoidOutcome::kFileFailed, written}
                                                         : VoidResult{VoidOutcome::kEncipherFailed};
    for (VoidResult& r : *results) {
      if (written != 0 && r.outcome == VoidOutcome::kVoided) r = failed;
    }
  }
  Wipe(plain);
}

}  // namespace pellmark
