#include "workbench/void_transactions.h"

#include "cardprotect/card_data.h"
#include "cardprotect/wipe.h"
#include "platform/vb.h"
#include "settlement/dbio.h"

namespace pellmark {

BatchVoider::BatchVoider(CardData* card_data, std::string product_path, std::string batch_file,
                         std::string_view processor)
    : card_data_(card_data),
      product_path_(std::move(product_path)),
      batch_file_(std::move(batch_file)),
      layout_(LayoutForProcessor(processor)) {}

VoidResult BatchVoider::VoidBatchRecord(std::string_view number) {
  if (layout_ == nullptr) return {VoidOutcome::kNoLayout};
  if (layout_->FieldOf(BatchRole::kRecordType) != 0) return VoidInAmexFile(number);
  return VoidInFile(number);
}

VoidResult BatchVoider::MarkDatabase(std::string_view stored_number) const {
  DbError error = VoidTransaction(product_path_, stored_number);
  if (!error.ok()) return {VoidOutcome::kDatabaseFailed, 0, std::move(error)};
  return {VoidOutcome::kVoided};
}

bool BatchVoider::Index(VoidResult* result) {
  BatchFileReader reader(*layout_);
  const int error = reader.Open(batch_file_);
  if (error != 0) {
    *result = {VoidOutcome::kFileFailed, error};
    return false;
  }
  if (reader.RecordCount() == 0) {
    *result = {VoidOutcome::kNoRecords};
    return false;
  }
  std::string_view record;
  int64_t n = 0;
  while (reader.Next(&record)) {
    ++n;
    first_record_.try_emplace(Trim(layout_->Field(record, BatchRole::kNumber)), n);
  }
  if (reader.status() != 0) {
    *result = {VoidOutcome::kFileFailed, reader.status()};
    first_record_.clear();
    return false;
  }
  indexed_ = true;
  return true;
}

VoidResult BatchVoider::VoidInFile(std::string_view number) {
  VoidResult result;
  if (!indexed_ && !Index(&result)) return result;
  const auto found = first_record_.find(std::string(number));
  if (found == first_record_.end()) return {VoidOutcome::kNotFound};

  BatchFileReader reader(*layout_);
  BatchRecord record(*layout_);
  int error = reader.Open(batch_file_);
  if (error == 0) error = reader.Read(found->second, &record);
  if (error == 0) {
    record.ApplyVoidMark();
    error = RewriteBatchRecord(batch_file_, found->second, record);
  }
  if (error != 0) return {VoidOutcome::kFileFailed, error};
  return MarkDatabase(record.Field(BatchRole::kNumber));
}

VoidResult BatchVoider::VoidInAmexFile(std::string_view number) {
  std::string plain;
  bool had_plain_lines = false;
  if (card_data_ == nullptr || !card_data_->ReadBatchFileDeciphered(batch_file_, &plain, &had_plain_lines)) {
    return {VoidOutcome::kDecipherFailed};
  }
  BatchImage image(*layout_, plain);
  const int64_t count = image.RecordCount();
  int64_t found = 0;
  for (int64_t n = 1; n <= count && found == 0; ++n) {
    const std::string_view record = image.Record(n);
    if (layout_->Field(record, BatchRole::kRecordType) == "TAB" &&
        Trim(layout_->Field(record, BatchRole::kNumber)) == number) {
      found = n;
    }
  }

  VoidResult result{count == 0 ? VoidOutcome::kNoRecords : VoidOutcome::kNotFound};
  std::string stored_number;
  if (found != 0) {
    BatchRecord record(*layout_, image.Record(found));
    record.ApplyVoidMark();
    stored_number = std::string(record.Field(BatchRole::kNumber));
    const size_t length = static_cast<size_t>(layout_->record_length());
    plain.replace(static_cast<size_t>(found - 1) * length, length, record.bytes());
  }
  // A plain file found on disk goes back enciphered even when nothing matched.
  if (found != 0 || had_plain_lines) {
    if (!card_data_->WriteBatchFileEnciphered(batch_file_, plain)) result = {VoidOutcome::kEncipherFailed};
  }
  Wipe(plain);
  if (found == 0 || result.outcome == VoidOutcome::kEncipherFailed) return result;
  return MarkDatabase(stored_number);
}

}  // namespace pellmark
