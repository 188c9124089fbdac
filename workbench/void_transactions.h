// Voiding transactions of one batch file: the record whose Number matches
// gets its layout's void mark, written in place, and the transaction's
// Status in the product database becomes "V".
//
// The file is written first and the database only after the file took the
// mark, so a failure on the file side never leaves a voided database row
// behind a live record. An Amex batch is read deciphered into memory, marked
// there and written back enciphered through a flushed temporary file; it is
// never deciphered on disk, also not when something fails.
#ifndef PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_
#define PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/dao.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"

namespace pellmark {

class CardData;

enum class VoidOutcome {
  kVoided,          // file and database both marked
  kNotFound,        // no record holds the Number: nothing written
  kNoLayout,        // the processor code has no layout: nothing done
  kNoRecords,       // the file holds no whole record
  kDecipherFailed,  // Amex: the file could not be read deciphered; untouched
  kEncipherFailed,  // Amex: the marked file could not be written back; untouched
  kFileFailed,      // the file could not be read or rewritten (file_error)
  kDatabaseFailed,  // the record is voided, the database was not (db_error)
};

struct VoidResult {
  VoidResult() = default;
  VoidResult(VoidOutcome o, int file = 0, DbError db = {})
      : outcome(o), file_error(file), db_error(std::move(db)) {}

  VoidOutcome outcome = VoidOutcome::kNotFound;
  int file_error = 0;  // VB error number for kFileFailed
  DbError db_error;    // for kDatabaseFailed
};

// Voids records of one batch file, one Number at a time, for one Void
// command. The file is scanned once, on the first call, to find where each
// Number first occurs; records are read afresh before each rewrite. Create a
// new object for the next command. `card_data` (for Amex) must outlive it.
class BatchVoider {
 public:
  BatchVoider(CardData* card_data, std::string product_path, std::string batch_file,
              std::string_view processor);
  BatchVoider(const BatchVoider&) = delete;
  BatchVoider& operator=(const BatchVoider&) = delete;

  // Voids the first record whose trimmed Number equals `number` (the grid's
  // text). The same Number again finds the same record. For Amex only
  // transaction records ("TAB") are searched.
  VoidResult VoidBatchRecord(std::string_view number);

 private:
  VoidResult VoidInFile(std::string_view number);
  VoidResult VoidInAmexFile(std::string_view number);
  // Records the first record number of every trimmed Number; false (and
  // *result set) when the file cannot be read or holds no record.
  bool Index(VoidResult* result);
  VoidResult MarkDatabase(std::string_view stored_number) const;

  CardData* const card_data_;
  const std::string product_path_;
  const std::string batch_file_;
  const BatchLayout* const layout_;

  bool indexed_ = false;
  std::unordered_map<std::string, int64_t> first_record_;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_
