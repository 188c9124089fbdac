#include "workbench/settle_batch.h"

#include <memory>
#include <vector>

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

}  // namespace

const BatchLayout* SettleLayoutFor(std::string_view processor) {
  const std::string code = Trim(processor);
  // An Amex batch is settled through its own archive, never by Number here.
  if (code == "AMEX") return nullptr;
  const BatchLayout* layout = LayoutForProcessor(code);
  if (layout == nullptr || layout->FieldOf(BatchRole::kNumber) == 0) return nullptr;
  return layout;
}

int ReadBatchNumbers(const std::string& path, const BatchLayout& layout, std::vector<std::string>* numbers) {
  numbers->clear();
  BatchFileReader reader(layout);
  if (int e = reader.Open(path); e != 0) return e;
  std::string_view record;
  while (reader.Next(&record)) numbers->emplace_back(layout.Field(record, BatchRole::kNumber));
  return reader.status();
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
  // The whole file is read before the database is touched, so that a read
  // failure changes nothing. Every record counts, voided ones too: the
  // product keeps a voided transaction in the batch it settles.
  std::vector<std::string> numbers;
  if (const BatchLayout* layout = SettleLayoutFor(processor)) {
    if (int e = ReadBatchNumbers(CurrentBatchFile, *layout, &numbers); e != 0) {
      return Failed({e, FileErrorText(e)});
    }
    if (numbers.empty()) {
      result.outcome = SettleBatchResult::Outcome::kNoRecords;
      return result;
    }
  }

  std::unique_ptr<Database> db;
  DbError e = OpenProductDatabase(ProductPath, &db);
  if (e.ok()) {
    e = db->RunInTransaction([&] {
      for (const std::string& number : numbers) {
        if (DbError marked = SetTransField(*db, number, kFieldStatus, DbValue::Text("S")); !marked.ok()) {
          return marked;
        }
      }
      return db->Execute("UPDATE " + QuoteName(GetTableName(kTableSettleManager)) +
                             " SET \"Status\" = ? WHERE \"SettleFileName\" = ? COLLATE NOCASE",
                         {DbValue::Text("Settled"), DbValue::Text(CurrentBatchFile)}, &result.history_rows);
    });
  }
  db.reset();
  if (!e.ok()) return Failed(e);
  result.records_marked = static_cast<int64_t>(numbers.size());
  result.delete_result =
      lock.fd() >= 0 ? DeleteLockedFile(CurrentBatchFile, lock) : DeleteFile(CurrentBatchFile);
  return result;
}

}  // namespace pellmark
