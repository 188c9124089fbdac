#include "workbench/core/void_transactions.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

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
    return results;
  }
  // The lock keeps a second instance's void of the same batch out from our
  // read to our write.
  FileLock lock;
  Marks marks;
  if (!FindInFile(numbers, &lock, &marks, &results, &stored)) return results;
  // What goes out: every mark, or those of the Numbers the database took.
  Marks kept;
  const Marks* out = &marks;
  BatchFileMarks file;
  file.write = [&](const std::vector<std::string>& refused) {
    if (!refused.empty()) {
      const std::unordered_set<std::string> skip(refused.begin(), refused.end());
      for (size_t i = 0; i < marks.after.size(); ++i) {
        if (skip.count(std::string(marks.after[i].second.Field(BatchRole::kNumber))) != 0) continue;
        kept.before.push_back(marks.before[i]);
        kept.after.push_back(marks.after[i]);
      }
      out = &kept;
    }
    const int error = RewriteBatchRecords(lock.fd(), out->after);
    // The writes go out in file order: those made before the one that
    // failed are put back from the bytes the scan read.
    if (error != 0) RewriteBatchRecords(lock.fd(), out->before);
    return error;
  };
  file.undo = [&] { return RewriteBatchRecords(lock.fd(), out->before); };
  VoidJointlyAndTell(stored, &results, file);
  return results;
}

void BatchVoider::VoidJointlyAndTell(const std::vector<std::string>& stored, std::vector<VoidResult>* results,
                                     const BatchFileMarks& file) const {
  std::vector<std::string> numbers;
  for (size_t k = 0; k < results->size(); ++k) {
    if ((*results)[k].outcome == VoidOutcome::kVoided) numbers.push_back(stored[k]);
  }
  if (numbers.empty()) return;
  const JointVoidResult joint = VoidJointly(product_path_, numbers, file);
  if (joint.file_error != 0) return SetAll(results, {VoidOutcome::kFileFailed, joint.file_error});
  if (!joint.db_error.ok()) return SetAll(results, {VoidOutcome::kDatabaseFailed, joint.undo_error, joint.db_error});
  const std::unordered_set<std::string> refused(joint.refused.begin(), joint.refused.end());
  for (size_t k = 0; k < results->size(); ++k) {
    if ((*results)[k].outcome == VoidOutcome::kVoided && refused.count(stored[k]) != 0) {
      (*results)[k] = {VoidOutcome::kRefused};
    }
  }
}

bool BatchVoider::FindInFile(const std::vector<std::string>& numbers, FileLock* lock, Marks* marks,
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
  marks->before.reserve(numbers.size());
  marks->after.reserve(numbers.size());
  const auto first = FirstRecords(
      *layout_, reader, numbers, [](std::string_view) { return true; },
      [&](int64_t n, std::string_view bytes) {
        marks->before.emplace_back(n, BatchRecord(*layout_, bytes));
        marks->after.push_back(marks->before.back());
        marks->after.back().second.ApplyVoidMark();
      });
  if (reader.status() != 0) {
    SetAll(results, {VoidOutcome::kFileFailed, reader.status()});
    return false;
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int64_t n = first.at(numbers[k]);
    if (n == 0) continue;
    // The marks are in file order, so a record's is found by its number.
    const auto mark = std::lower_bound(marks->after.begin(), marks->after.end(), n,
                                       [](const auto& m, int64_t wanted) { return m.first < wanted; });
    (*stored)[k] = std::string(mark->second.Field(BatchRole::kNumber));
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
  std::vector<int64_t> at(numbers.size(), 0);
  for (size_t k = 0; k < numbers.size() && count > 0; ++k) {
    at[k] = first.at(numbers[k]);
    if (at[k] == 0) continue;
    (*stored)[k] = std::string(layout_->Field(image.Record(at[k]), BatchRole::kNumber));
    (*results)[k] = {VoidOutcome::kVoided};
  }
  std::string marked;
  BatchFileMarks file;
  file.write = [&](const std::vector<std::string>& refused) {
    const std::unordered_set<std::string> skip(refused.begin(), refused.end());
    marked = plain;
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (at[k] == 0 || skip.count((*stored)[k]) != 0) continue;
      BatchRecord record(*layout_, image.Record(at[k]));
      record.ApplyVoidMark();
      marked.replace(static_cast<size_t>(at[k] - 1) * length, length, record.bytes());
    }
    return card_data_->ReplaceBatchFileEnciphered(batch_file_, marked, lock, length);
  };
  file.undo = [&] {
    // The replacement let go of the file it replaced: the one in its place
    // is locked afresh.
    FileLock again;
    if (int e = again.Acquire(batch_file_); e != 0) return e;
    return card_data_->ReplaceBatchFileEnciphered(batch_file_, plain, again, length);
  };
  const bool found = std::any_of(at.begin(), at.end(), [](int64_t n) { return n != 0; });
  VoidJointlyAndTell(*stored, results, file);
  // A plain file found on disk goes back enciphered even when nothing matched.
  if (!found && had_plain_lines) file.write({});
  // A line that could not be enciphered is the cipher's failure, not the file's.
  for (VoidResult& r : *results) {
    if (r.outcome == VoidOutcome::kFileFailed && r.file_error == kBatchIoError) r = {VoidOutcome::kEncipherFailed};
  }
  Wipe(marked);
  Wipe(plain);
}

}  // namespace pellmark
