// Voiding transactions in a batch file and in the product database as one
// change: afterwards both show a transaction voided or neither does.
//
// The order: the database's lock is taken (a bounded wait) and the Numbers
// are marked inside its transaction; only then are the file's marks written
// and flushed, and the transaction committed last. A database that cannot be
// locked or marked leaves the file untouched; a file that cannot be written
// is put back and the database rolled back. A crash between the file's first
// change and the commit is the file side's to cover, with a void journal
// (settlement/void_journal.h) written before its first change. The
// transaction keeps readers out from before the file is written, so the
// commit does not wait for them.
//
// A batch whose folder holds no database file at all (an archived Amex
// batch) has nothing to agree with: its file is voided alone.
#ifndef PELLMARK_SETTLEMENT_JOINT_VOID_H_
#define PELLMARK_SETTLEMENT_JOINT_VOID_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/dao.h"

namespace pellmark {

// The file side of a joint void; the caller holds the file's lock from its
// read until the void ends.
struct BatchFileMarks {
  // Writes and flushes the marks of every Number but those in `refused`
  // (as given to VoidJointly); `database` is false when there is no
  // database to mark. 0, or the VB error number of a write that failed,
  // after which the file must hold what it held before.
  std::function<int(const std::vector<std::string>& refused, bool database)> write;
  // Puts back what `write` changed, when the commit failed after it: 0 or
  // the VB error number.
  std::function<int()> undo;
};

struct JointVoidResult {
  // The database could not be opened, locked or marked, or its commit
  // failed: nothing is voided (unless `undo_error` says otherwise).
  DbError db_error;
  // The file's marks could not be written: nothing is voided.
  int file_error = 0;
  // The file's marks could not be taken back after a failed commit: the
  // file still holds them.
  int undo_error = 0;
  // Numbers (as given) the database refused: voided neither in the file nor
  // in the database; the others are voided in both.
  std::vector<std::string> refused;
  // The folder held no database: the file alone was voided.
  bool no_database = false;

  bool ok() const { return db_error.ok() && file_error == 0; }
};

// Voids `numbers` in the product database of `ProductPath` (a folder ending
// in "/") and, through `file`, in the batch file, as described above.
JointVoidResult VoidJointly(const std::string& ProductPath, const std::vector<std::string>& numbers,
                            const BatchFileMarks& file);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_JOINT_VOID_H_
