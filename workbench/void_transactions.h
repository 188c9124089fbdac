// Voiding transactions of one batch file: the record whose Number matches
// gets its layout's void mark, written in place, and the transaction's
// Status in the product database becomes "V".
//
// The database's marks are committed only after the file took its own, so a
// failure on the file side never leaves a voided database row behind a live
// record. An Amex batch is read deciphered into memory under
// its lock, marked there and written back enciphered through a replacement;
// it is never deciphered on disk, also not when something fails.
#ifndef PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_
#define PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dao.h"
#include "platform/file_replace.h"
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

// Voids the records of one batch file for one Void command. Create a new
// object for the next command. `card_data` (for Amex) must outlive it.
class BatchVoider {
 public:
  BatchVoider(CardData* card_data, std::string product_path, std::string batch_file,
              std::string_view processor);
  BatchVoider(const BatchVoider&) = delete;
  BatchVoider& operator=(const BatchVoider&) = delete;

  // Voids, for each Number (the grid's texts, in the order the rows are
  // visited), the first record whose trimmed Number equals it; the same
  // Number twice finds the same record. For Amex only transaction records
  // ("TAB") are searched. Result k belongs to numbers[k].
  //
  // The whole command is one durable write: the file is locked, every mark
  // is written (in place, or the Amex image enciphered once) and flushed
  // once, and the matched transactions are marked in one database
  // transaction that commits only after that flush: all of them or, on
  // failure, none. A file side that fails gives every Number its failure and
  // leaves the database unchanged; an Amex file changed by someone else since
  // it was read is not replaced (kFileFailed with 58).
  std::vector<VoidResult> VoidBatchRecords(const std::vector<std::string>& numbers);

 private:
  // Finds and marks, under `lock`, the records for `numbers` without writing
  // them, filling `marked`, `results` (kVoided for a record marked) and
  // `stored` (the Number field as stored, per voided result); false when the
  // file failed, with every result set.
  bool MarkInFile(const std::vector<std::string>& numbers, FileLock* lock,
                  std::vector<std::pair<int64_t, BatchRecord>>* marked, std::vector<VoidResult>* results,
                  std::vector<std::string>* stored);
  // Marks the records found for `numbers` and writes the Amex image back,
  // filling `results` and `stored` as above.
  void VoidInAmexFile(const std::vector<std::string>& numbers, std::vector<VoidResult>* results,
                      std::vector<std::string>* stored);
  // Marks the voided results' transactions in one database transaction,
  // committed only when `write_file` (called once, whatever happens) gives 0;
  // otherwise every result becomes that file failure.
  void MarkDatabase(const std::vector<std::string>& stored, std::vector<VoidResult>* results,
                    const std::function<int()>& write_file) const;

  CardData* const card_data_;
  const std::string product_path_;
  const std::string batch_file_;
  const BatchLayout* const layout_;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_VOID_TRANSACTIONS_H_
