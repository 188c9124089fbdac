// Voiding transactions of one batch file: the record whose Number matches
// gets its layout's void mark, written in place, and the transaction's
// Status in the product database becomes "V".
//
// The file and the database change together (settlement/joint_void.h): the
// database is locked and marked first, then the void journal is made
// durable (settlement/void_journal.h), then the file's marks are written
// and flushed, then the database commits and the journal goes. A journal
// left by an earlier void of the batch is resolved first. An Amex batch is read deciphered
// into memory under its lock, marked there and written back enciphered
// through a replacement; it is never deciphered on disk, also not when
// something fails.
#ifndef PELLMARK_WORKBENCH_CORE_VOID_TRANSACTIONS_H_
#define PELLMARK_WORKBENCH_CORE_VOID_TRANSACTIONS_H_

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
#include "settlement/joint_void.h"
#include "settlement/void_journal.h"

namespace pellmark {

class CardData;

enum class VoidOutcome {
  kVoided,          // file and database both marked
  kNotFound,        // no record holds the Number: nothing written
  kNoLayout,        // the processor code has no layout: nothing done
  kNoRecords,       // the file holds no whole record
  kDecipherFailed,  // Amex: the file could not be read deciphered; untouched
  kEncipherFailed,  // Amex: the marked file could not be written back; untouched
  kFileFailed,      // the file could not be read or rewritten (file_error): nothing voided
  kDatabaseFailed,  // the database could not be updated (db_error): nothing voided
  kRefused,         // the database refused this Number: its record is left live
};

struct VoidResult {
  VoidResult() = default;
  VoidResult(VoidOutcome o, int file = 0, DbError db = {})
      : outcome(o), file_error(file), db_error(std::move(db)) {}

  VoidOutcome outcome = VoidOutcome::kNotFound;
  // VB error number for kFileFailed; for kDatabaseFailed, non-zero when
  // the file's marks could not be taken back after a failed commit.
  int file_error = 0;
  DbError db_error;  // for kDatabaseFailed
  // kVoided in the file alone: the batch's folder holds no database.
  bool no_database = false;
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
  // visited), its record: the one at `places[k]` (the row's record number,
  // from 1) when that record holds the Number (and for Amex is a
  // transaction record, "TAB"), otherwise the first record whose trimmed
  // Number equals it, searched through the file. Without places every
  // Number is searched; the same Number searched twice finds the same
  // record. Result k belongs to numbers[k].
  //
  // The whole command is one joint void: the file is locked and read, the
  // matched transactions are marked in one database transaction, every mark
  // of a Number the database took is written (in place, or the Amex image
  // enciphered once) and flushed once, and the database commits. A Number
  // the database refuses gets kRefused and its record stays live; any other
  // failure gives every Number that failure and leaves the file and the
  // database as they were. An Amex file changed by someone else since it
  // was read is not replaced (kFileFailed with 58). An earlier void's
  // journal that cannot be resolved fails the command the same way.
  std::vector<VoidResult> VoidBatchRecords(const std::vector<std::string>& numbers,
                                           const std::vector<int64_t>& places = {});

 private:
  // The records to mark, as (number in the file, record), before and after
  // the mark, in file order.
  struct Marks {
    std::vector<std::pair<int64_t, BatchRecord>> before;
    std::vector<std::pair<int64_t, BatchRecord>> after;
  };
  // Finds the records for `numbers` under `lock` without writing them,
  // filling `marks`, `results` (kVoided for a record found) and `stored`
  // (the Number field as stored, per voided result); false when the file
  // failed, with every result set.
  bool FindInFile(const std::vector<std::string>& numbers, const std::vector<int64_t>& places, FileLock* lock,
                  Marks* marks, std::vector<VoidResult>* results, std::vector<std::string>* stored);
  // Voids the records of a batch changed in place.
  void VoidInPlace(const std::vector<std::string>& numbers, const std::vector<int64_t>& places,
                   std::vector<VoidResult>* results, std::vector<std::string>* stored);
  // Finds the records of an Amex batch, read deciphered into memory, and
  // voids them jointly, the file written back enciphered.
  void VoidInAmexFile(const std::vector<std::string>& numbers, const std::vector<int64_t>& places,
                      std::vector<VoidResult>* results, std::vector<std::string>* stored);
  // Voids the voided results' transactions and, through `file`, their
  // records jointly, turning the results into what came of it; true when
  // the void took effect (the journal may go).
  bool VoidJointlyAndTell(const std::vector<std::string>& stored, std::vector<VoidResult>* results,
                          const BatchFileMarks& file) const;
  // The journal of this void, the batch being `lock`'s file.
  VoidJournal JournalFor(const FileLock& lock, VoidJournal::Kind kind) const;

  CardData* const card_data_;
  const std::string product_path_;
  const std::string batch_file_;
  const std::string processor_;
  const BatchLayout* const layout_;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_VOID_TRANSACTIONS_H_
