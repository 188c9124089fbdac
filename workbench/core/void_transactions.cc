/*
 * Voids batch records for one command. Each wanted Number's record is found under a file lock,
 * then VoidJointly marks the database, calls back to write the file's marks and commits.
 * VoidBatchRecords first settles any journal an earlier void left behind. It then takes the
 * in-place path or, for a layout with a record-type field, the deciphered Amex image path. Both
 * paths try the grid's known place first and search only for the Numbers still unplaced, through
 * FirstRecords. Results are indexed like the input Numbers and are rewritten as the joint void
 * reports refusals or failures.
 */
#include "workbench/core/void_transactions.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "cardprotect/card_data.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/amex_void_file.h"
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
  // Every wanted Number starts at 0. Records count from 1, so 0 can mean "not found". Duplicate
  // Numbers collapse into one entry, so both rows later read the same record.
  std::unordered_map<std::string, int64_t> first;
  first.reserve(numbers.size());
  for (const std::string& number : numbers) first.emplace(number, 0);
  std::string_view record;
  int64_t n = 0;
  while (source.Next(&record)) {
    ++n;
    if (!accept(record)) continue;
    // The field is trimmed before lookup, so a padded stored Number still matches the grid's text.
    auto at = first.find(Trim(layout.Field(record, BatchRole::kNumber)));
    // Once an entry is non-zero, later records with that Number are skipped, so the first
    // occurrence wins.
    if (at == first.end() || at->second != 0) continue;
    at->second = n;
    // The view is valid only until the next Next call, so `found` must copy anything it keeps.
    found(n, record);
  }
  return first;
}

void SetAll(std::vector<VoidResult>* results, const VoidResult& result) {
  // Every result gets one shared outcome, because any file or database failure voids nothing.
  for (VoidResult& r : *results) r = result;
}

// The place the grid knows for numbers[k], or 0.
int64_t PlaceOf(const std::vector<int64_t>& places, size_t k) { return k < places.size() ? places[k] : 0; }

// The numbers whose record `at` does not hold yet.
std::vector<std::string> Unfound(const std::vector<std::string>& numbers, const std::vector<int64_t>& at) {
  std::vector<std::string> left;
  for (size_t k = 0; k < numbers.size(); ++k) {
    // Numbers whose known place held them are left out; only the rest are searched.
    if (at[k] == 0) left.push_back(numbers[k]);
  }
  return left;
}

}  // namespace

BatchVoider::BatchVoider(CardData* card_data, std::string product_path, std::string batch_file,
                         std::string_view processor)
    : card_data_(card_data),
      product_path_(std::move(product_path)),
      batch_file_(std::move(batch_file)),
      processor_(processor),
      layout_(LayoutForProcessor(processor)) {}

std::vector<VoidResult> BatchVoider::VoidBatchRecords(const std::vector<std::string>& numbers,
                                                      const std::vector<int64_t>& places) {
  std::vector<VoidResult> results(numbers.size());
  // An empty command returns an empty result list and does not touch the file or the database.
  if (numbers.empty()) return results;
  if (layout_ == nullptr) {
    SetAll(&results, {VoidOutcome::kNoLayout});
    return results;
  }
  // What an earlier void left half done is settled before the file is read.
  const VoidResolution resolution = ResolveInterruptedVoid(batch_file_, card_data_);
  if (!resolution.db_error.ok()) {
    SetAll(&results, {VoidOutcome::kDatabaseFailed, 0, resolution.db_error});
    return results;
  }
  if (resolution.file_error != 0) {
    SetAll(&results, {VoidOutcome::kFileFailed, resolution.file_error});
    return results;
  }
  std::vector<std::string> stored(numbers.size());
  // Only a layout with a record-type field takes the deciphered, whole-file path; every other
  // layout is rewritten record by record.
  if (layout_->FieldOf(BatchRole::kRecordType) != 0) {
    VoidInAmexFile(numbers, places, &results, &stored);
  } else {
    VoidInPlace(numbers, places, &results, &stored);
  }
  return results;
}

VoidJournal BatchVoider::JournalFor(const FileLock& lock, VoidJournal::Kind kind) const {
  VoidJournal journal;
  journal.kind = kind;
  journal.batch_path = lock.target();
  journal.product_path = product_path_;
  journal.identity = lock.identity();
  journal.processor = processor_;
  return journal;
}

void BatchVoider::VoidInPlace(const std::vector<std::string>& numbers, const std::vector<int64_t>& places,
                              std::vector<VoidResult>* results, std::vector<std::string>* stored) {
  // The lock keeps a second instance's void of the same batch out from our
  // read to our write.
  FileLock lock;
  Marks marks;
  // On false, FindInFile has already set every result, and nothing has been written yet.
  if (!FindInFile(numbers, places, &lock, &marks, results, stored)) return;
  // What goes out: every mark, or those of the Numbers the database took.
  Marks kept;
  const Marks* out = &marks;
  VoidJournal journal;
  VoidJournalFile journal_file;
  // The records are restored from the journal under the held lock. The journal file is removed
  // only when that restore succeeds, so a failed restore leaves it for ResolveInterruptedVoid on
  // the next command.
  auto put_back = [&] {
    const int error = PutBackVoidedRecords(journal, lock, nullptr);
    if (error == 0) journal_file.Remove();
    return error;
  };
  BatchFileMarks file;
  // VoidJointly calls this after the database has taken its marks. `refused` lists stored Numbers
  // the database declined, and `database` says whether a database exists.
  file.write = [&](const std::vector<std::string>& refused, bool database) {
    if (!refused.empty()) {
      const std::unordered_set<std::string> skip(refused.begin(), refused.end());
      for (size_t i = 0; i < marks.after.size(); ++i) {
        // The raw field is compared, not the trimmed one. Refused Numbers come from `stored`,
        // which holds the field as stored.
        if (skip.count(std::string(marks.after[i].second.Field(BatchRole::kNumber))) != 0) continue;
        kept.before.push_back(marks.before[i]);
        kept.after.push_back(marks.after[i]);
      }
      out = &kept;
    }
    journal = JournalFor(lock, VoidJournal::Kind::kInPlace);
    // The journal keeps each record's bytes from before the mark, so a failed write or commit can
    // be put back. Numbers are journaled only when a database took them.
    for (const auto& [n, record] : out->before) {
      if (database) journal.numbers.emplace_back(record.Field(BatchRole::kNumber));
      journal.entries.push_back({n, std::string(record.bytes())});
    }
    // The journal must be durable before the first byte of the file changes; otherwise a crash
    // mid-write could not be undone.
    if (const int error = journal_file.Begin(journal); error != 0) return error;
    const int error = RewriteBatchRecords(lock.fd(), out->after, [](size_t done, size_t stretches) {
      // Example: with 5 stretches, the half-way step fires at done 3. With 1 stretch, done 1
      // reaches both steps.
      if (done == 1) ReachVoidStep(VoidStep::kFirstMarkWritten);
      if (done == (stretches + 1) / 2) ReachVoidStep(VoidStep::kHalfMarksWritten);
    });
    if (error != 0) {
      put_back();
      return error;
    }
    ReachVoidStep(VoidStep::kFileSynced);
    return 0;
  };
  file.undo = put_back;
  // The journal is dropped only after the void took effect. When nothing was marked or the joint
  // void failed, it is left to the paths above.
  if (VoidJointlyAndTell(*stored, results, file)) journal_file.Remove();
}

bool BatchVoider::VoidJointlyAndTell(const std::vector<std::string>& stored, std::vector<VoidResult>* results,
                                     const BatchFileMarks& file) const {
  std::vector<std::string> numbers;
  for (size_t k = 0; k < results->size(); ++k) {
    // `stored` may repeat one Number for two rows. Rows that are not kVoided carry no Number.
    if ((*results)[k].outcome == VoidOutcome::kVoided) numbers.push_back(stored[k]);
  }
  // With no record found, VoidJointly is never called, so neither the file nor the database is
  // written.
  if (numbers.empty()) return false;
  const JointVoidResult joint = VoidJointly(product_path_, numbers, file);
  if (joint.file_error != 0) {
    SetAll(results, {VoidOutcome::kFileFailed, joint.file_error});
    return false;
  }
  if (!joint.db_error.ok()) {
    // The file_error slot carries undo_error here, which is non-zero when the file's marks could
    // not be taken back.
    SetAll(results, {VoidOutcome::kDatabaseFailed, joint.undo_error, joint.db_error});
    return false;
  }
  const std::unordered_set<std::string> refused(joint.refused.begin(), joint.refused.end());
  for (size_t k = 0; k < results->size(); ++k) {
    if ((*results)[k].outcome != VoidOutcome::kVoided) continue;
    if (refused.count(stored[k]) != 0) {
      (*results)[k] = {VoidOutcome::kRefused};
    } else {
      (*results)[k].no_database = joint.no_database;
    }
  }
  return true;
}

bool BatchVoider::FindInFile(const std::vector<std::string>& numbers, const std::vector<int64_t>& places,
                             FileLock* lock, Marks* marks, std::vector<VoidResult>* results,
                             std::vector<std::string>* stored) {
  int error = lock->Acquire(batch_file_);
  // A lock on a path that does not exist is reported as file-not-found before any read.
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

  // A record whose place the grid knows is read there and checked; only
  // the Numbers not found so are searched for through the file.
  std::map<int64_t, BatchRecord> originals;
  std::vector<int64_t> at(numbers.size(), 0);
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int64_t place = PlaceOf(places, k);
    // A place of 0, a negative place, or one past the record count is ignored, and that Number is
    // searched for instead.
    if (place < 1 || place > reader.RecordCount()) continue;
    BatchRecord record(*layout_);
    if ((error = reader.Read(place, &record)) != 0) break;
    // Example: Numbers {400,200,300,200} with places {9,3,1,1} over records 200,300,200,400. Place
    // 9 is out of range, place 3 holds 200, place 1 holds 200 but not 300, and place 1 holds 200
    // again. That leaves 400 and 300 to search, found at 4 and 2.
    if (Trim(record.Field(BatchRole::kNumber)) != numbers[k]) continue;
    at[k] = place;
    // `originals` is keyed by place, so two rows naming one place store it once, and the marks
    // come out in file order.
    originals.emplace(place, std::move(record));
  }
  // After a read error, no search is made and the error is reported below.
  const std::vector<std::string> left = error == 0 ? Unfound(numbers, at) : std::vector<std::string>();
  if (!left.empty()) {
    const auto first = FirstRecords(
        *layout_, reader, left, [](std::string_view) { return true; },
        [&](int64_t n, std::string_view bytes) { originals.emplace(n, BatchRecord(*layout_, bytes)); });
    error = reader.status();
    for (size_t k = 0; k < numbers.size(); ++k) {
      // Every Number still at 0 is in `left`, so `at` finds it. A Number that was not found stays
      // 0.
      if (at[k] == 0) at[k] = first.at(numbers[k]);
    }
  }
  if (error != 0) {
    SetAll(results, {VoidOutcome::kFileFailed, error});
    return false;
  }
  for (const auto& [n, record] : originals) {
    marks->before.emplace_back(n, record);
    marks->after.emplace_back(n, record);
    // Only the copy in `after` gets the void mark; `before` keeps the original bytes for the
    // journal.
    marks->after.back().second.ApplyVoidMark();
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (at[k] == 0) continue;
    (*stored)[k] = std::string(originals.at(at[k]).Field(BatchRole::kNumber));
    (*results)[k] = {VoidOutcome::kVoided};
  }
  return true;
}

void BatchVoider::VoidInAmexFile(const std::vector<std::string>& numbers, const std::vector<int64_t>& places,
                                 std::vector<VoidResult>* results, std::vector<std::string>* stored) {
  // Every instance reads the whole file and writes it back: without the lock
  // and the check that the file is still the one read, one void would
  // overwrite another.
  FileLock lock;
  const int error = lock.Acquire(batch_file_);
  if (error != 0) return SetAll(results, {VoidOutcome::kFileFailed, error});
  const size_t length = static_cast<size_t>(layout_->record_length());
  std::string plain;
  bool had_plain_lines = false;
  // The deciphered image lives only in `plain`, never on disk. A missing file or a missing
  // CardData fails the same way as a bad cipher.
  if (card_data_ == nullptr || !lock.identity().exists ||
      !card_data_->ReadBatchFileDeciphered(lock.target(), &plain, &had_plain_lines, length)) {
    return SetAll(results, {VoidOutcome::kDecipherFailed});
  }
  BatchImage image(*layout_, plain);
  const int64_t count = image.RecordCount();
  // When there are no records, the loops below are skipped, no result becomes kVoided, and the
  // joint void then writes nothing.
  if (count == 0) SetAll(results, {VoidOutcome::kNoRecords});
  auto is_transaction = [this](std::string_view record) {
    // Only transaction records can match, so header records with a blank Number never answer an
    // empty Number.
    return layout_->Field(record, BatchRole::kRecordType) == "TAB";
  };
  std::vector<int64_t> at(numbers.size(), 0);
  for (size_t k = 0; k < numbers.size() && count > 0; ++k) {
    // An empty view, for instance when no place is known, falls through to the search.
    const std::string_view record = image.Record(PlaceOf(places, k));
    if (!record.empty() && is_transaction(record) && Trim(layout_->Field(record, BatchRole::kNumber)) == numbers[k]) {
      at[k] = PlaceOf(places, k);
    }
  }
  const auto first = FirstRecords(*layout_, image, Unfound(numbers, at), is_transaction, [](int64_t, std::string_view) {});
  for (size_t k = 0; k < numbers.size() && count > 0; ++k) {
    if (at[k] == 0) at[k] = first.at(numbers[k]);
    if (at[k] == 0) continue;
    (*stored)[k] = std::string(layout_->Field(image.Record(at[k]), BatchRole::kNumber));
    (*results)[k] = {VoidOutcome::kVoided};
  }
  AmexVoidFile file(card_data_, batch_file_, lock, plain, JournalFor(lock, VoidJournal::Kind::kAmex));
  for (size_t k = 0; k < numbers.size(); ++k) {
    // Each voided row adds its place, so two rows naming one record add that place twice.
    if (at[k] != 0) file.Add(at[k], (*stored)[k]);
  }
  const bool found = std::any_of(at.begin(), at.end(), [](int64_t n) { return n != 0; });
  // Finish is told whether the joint void took effect, and that decides what becomes of the image
  // and the journal.
  file.Finish(VoidJointlyAndTell(*stored, results, file.Marks()));
  // A plain file found on disk goes back enciphered even when nothing matched.
  if (!found && had_plain_lines) card_data_->ReplaceBatchFileEnciphered(batch_file_, plain, lock, length);
  // A line that could not be enciphered is the cipher's failure, not the file's.
  for (VoidResult& r : *results) {
    // On the Amex path, kBatchIoError comes from enciphering the image, so it is reported as
    // kEncipherFailed.
    if (r.outcome == VoidOutcome::kFileFailed && r.file_error == kBatchIoError) r = {VoidOutcome::kEncipherFailed};
  }
  // The deciphered buffer is cleared before it is freed, whatever the outcome.
  Wipe(plain);
}

}  // namespace pellmark
