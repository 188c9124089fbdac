/*
 * Marks the Numbers in the database inside one exclusive transaction and writes the file's marks
 * from within it, so a file failure rolls the marks back. After the transaction, the result is
 * settled so that the caller sees at most one of the file or database errors.
 */
#include "settlement/joint_void.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "settlement/dbio.h"
#include "settlement/void_journal.h"

namespace pellmark {

JointVoidResult VoidJointly(const std::string& ProductPath, const std::vector<std::string>& numbers,
                            const BatchFileMarks& file) {
  JointVoidResult result;
  struct stat st;
  // Only a missing path counts as no database; any other lstat failure falls through to opening,
  // which reports its own error.
  if (::lstat(ProductDatabasePath(ProductPath).c_str(), &st) != 0 && errno == ENOENT) {
    result.no_database = true;
    result.file_error = file.write({}, false);
    return result;
  }
  std::unique_ptr<Database> db;
  result.db_error = OpenProductDatabase(ProductPath, &db);
  if (!result.db_error.ok()) return result;
  bool written = false;
  result.db_error = db->RunInTransaction(
      [&] {
        std::vector<std::string> refused;
        if (DbError e = VoidTransactions(*db, numbers, &refused); !e.ok()) return e;
        result.file_error = file.write(refused, true);
        // Rolls the marks back; the file's failure is what gets told.
        if (result.file_error != 0) return DbError{kDbEngineError, "The batch file was not written."};
        written = true;
        result.refused = std::move(refused);
        ReachVoidStep(VoidStep::kBeforeCommit);
        return DbError{};
      },
      Database::TransactionLock::kExclusive);
  if (result.db_error.ok() && written) ReachVoidStep(VoidStep::kAfterCommit);
  // A file error wins: the rollback's engine error is cleared so the caller sees the file's
  // failure alone.
  if (result.file_error != 0) {
    result.db_error = DbError{};
  } else if (!result.db_error.ok()) {
    result.refused.clear();
    // The undo runs only when the file was written but the commit then failed.
    if (written) result.undo_error = file.undo();
  }
  return result;
}

}  // namespace pellmark
