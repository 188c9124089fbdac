#include "workbench/core/settle_batch.h"

#include <functional>
#include <memory>

#include "platform/file_ops.h"
#include "platform/file_replace.h"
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

SettleBatchResult Failed(DbError error) {
  SettleBatchResult result;
  result.outcome = SettleBatchResult::Outcome::kFailed;
  result.error = std::move(error);
  return result;
}

// Gives the transaction of every record `reader` has left the status "S";
// the read's VB error when it fails midway.
DbError MarkRecordsSettled(Database& db, BatchFileReader& reader, const BatchLayout& layout) {
  TransFieldWriter writer(db, kFieldStatus, DbValue::Text("S"));
  std::string_view record;
  while (reader.Next(&record)) {
    if (DbError marked = writer.Set(layout.Field(record, BatchRole::kNumber)); !marked.ok()) return marked;
  }
  if (int e = reader.status(); e != 0) return {e, FileErrorText(e)};
  return DbError{};
}

std::function<void()>& CommittedHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetSettleCommittedHookForTesting(std::function<void()> hook) { CommittedHook() = std::move(hook); }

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
  // The batch's lock is held from the read to the deletion: a void of this
  // batch in a second instance waits for it, and then finds the batch gone,
  // instead of being told done on a batch settled meanwhile. A file that may
  // not be written cannot be voided either; it is settled without the lock.
  FileLock lock;
  if (int e = lock.Acquire(CurrentBatchFile); e == kVbFileAlreadyOpen) {
    return Failed({e, FileErrorDescription(e)});
  }
  // The file is read record by record inside the database transaction, so
  // memory does not grow with it and a read failure changes nothing. Every
  // record counts, voided ones too: the product keeps a voided transaction
  // in the batch it settles.
  const BatchLayout* layout = SettleLayoutFor(processor);
  std::unique_ptr<BatchFileReader> reader;
  if (layout != nullptr) {
    reader = std::make_unique<BatchFileReader>(*layout);
    if (int e = reader->Open(CurrentBatchFile); e != 0) return Failed({e, FileErrorText(e)});
    if (reader->RecordCount() == 0) {
      result.outcome = SettleBatchResult::Outcome::kNoRecords;
      return result;
    }
  }

  std::unique_ptr<Database> db;
  DbError e = OpenProductDatabase(ProductPath, &db);
  if (e.ok()) {
    e = db->RunInTransaction([&] {
      if (reader != nullptr) {
        if (DbError marked = MarkRecordsSettled(*db, *reader, *layout); !marked.ok()) return marked;
      }
      return db->Execute("UPDATE " + QuoteName(GetTableName(kTableSettleManager)) +
                             " SET \"Status\" = ? WHERE \"SettleFileName\" = ? COLLATE NOCASE",
                         {DbValue::Text("Settled"), DbValue::Text(CurrentBatchFile)}, &result.history_rows);
    });
  }
  db.reset();
  if (!e.ok()) return Failed(e);
  if (CommittedHook()) CommittedHook()();
  result.records_marked = reader != nullptr ? reader->RecordCount() : 0;
  result.delete_result =
      lock.fd() >= 0 ? DeleteLockedFile(CurrentBatchFile, lock) : DeleteFile(CurrentBatchFile);
  return result;
}

}  // namespace pellmark
