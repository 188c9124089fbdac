#include "workbench/settle_batch.h"

#include <memory>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/dbio.h"

namespace pellmark {
namespace {

// The texts VB gave the file errors a batch read can end in.
std::string FileErrorText(int number) {
  switch (number) {
    case kVbFileNotFound: return "File not found";
    case kBatchIoError: return "Device I/O error";
    case kBatchBadRecordNumber: return "Bad record number";
    case kVbPermissionDenied: return "Permission denied";
    default: return "Path/File access error";
  }
}

SettleBatchResult Failed(DbError error, const SettleBatchResult& so_far) {
  SettleBatchResult result = so_far;
  result.outcome = SettleBatchResult::Outcome::kFailed;
  result.error = std::move(error);
  return result;
}

}  // namespace

const BatchLayout* SettleLayoutFor(std::string_view processor) {
  const std::string code = Trim(processor);
  // An Amex batch is settled through its own archive, never by Number here.
  if (code == "AMEX") return nullptr;
  const BatchLayout* layout = LayoutForProcessor(code);
  if (layout == nullptr || layout->FieldOf(BatchRole::kNumber) == 0) return nullptr;
  return layout;
}

SettleBatchResult SettleIndeterminateBatch(const std::string& ProductPath,
                                           const std::string& CurrentBatchFile,
                                           std::string_view processor) {
  SettleBatchResult result;
  if (const BatchLayout* layout = SettleLayoutFor(processor)) {
    BatchFileReader reader(*layout);
    if (int e = reader.Open(CurrentBatchFile); e != 0) return Failed({e, FileErrorText(e)}, result);
    if (reader.RecordCount() == 0) {
      result.outcome = SettleBatchResult::Outcome::kNoRecords;
      return result;
    }
    // Every record counts, voided ones too: the product keeps a voided
    // transaction in the batch it settles.
    std::string_view record;
    while (reader.Next(&record)) {
      const DbError e = SetTransField(ProductPath, layout->Field(record, BatchRole::kNumber), kFieldStatus,
                                      DbValue::Text("S"));
      ++result.records_marked;
      if (!e.ok()) ++result.mark_failures;
    }
    if (reader.status() != 0) return Failed({reader.status(), FileErrorText(reader.status())}, result);
  }

  std::unique_ptr<Database> db;
  DbError e = Database::Open(ProductDatabasePath(ProductPath), &db);
  if (e.ok()) {
    e = db->Execute("UPDATE " + QuoteName(GetTableName(kTableSettleManager)) +
                        " SET \"Status\" = ? WHERE \"SettleFileName\" = ? COLLATE NOCASE",
                    {DbValue::Text("Settled"), DbValue::Text(Trim(CurrentBatchFile))}, &result.history_rows);
  }
  db.reset();
  if (!e.ok()) return Failed(e, result);

  result.delete_result = DeleteFile(CurrentBatchFile);
  return result;
}

}  // namespace pellmark
