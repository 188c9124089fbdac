// Settling an indeterminate (".TLQ") batch by hand: every transaction of the
// batch file gets the status "S" in the product database, the batch's row of
// the settlement history becomes "Settled", and the batch file is deleted.
//
// The marks and the history row are one database transaction: either the
// whole batch is settled or the database is left as it was, and the batch
// file goes only once the transaction is committed. So a failed attempt
// leaves everything ready for the next one.
#ifndef PELLMARK_WORKBENCH_CORE_SETTLE_BATCH_H_
#define PELLMARK_WORKBENCH_CORE_SETTLE_BATCH_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dao.h"

namespace pellmark {

class BatchLayout;

struct SettleBatchResult {
  enum class Outcome {
    kSettled,    // marks and history committed, file deletion attempted
    kNoRecords,  // the file holds no whole record: nothing changed
    kFailed,     // `error` says why; the database and the file are unchanged
  };
  Outcome outcome = Outcome::kSettled;
  // The batch file's VB error number or the database's error, with its
  // description, when the outcome is kFailed.
  DbError error;
  // Records whose transaction was marked (a Number missing from the
  // database counts: marking it changes nothing and is no failure).
  int64_t records_marked = 0;
  // The history rows the update changed.
  int64_t history_rows = 0;
  // The result of deleting the batch file (0 when deleted).
  int delete_result = 0;
};

// The layout whose Number field names the transactions of a batch of
// `processor` (blanks around it ignored); nullptr for a code whose batches
// are settled without marking transactions (AMEX and unknown codes).
const BatchLayout* SettleLayoutFor(std::string_view processor);

// Settles the batch file `CurrentBatchFile` (full path, taken exactly as
// given) of `processor` in the product database of `ProductPath` (a folder
// ending in "/"). The history row is the one whose SettleFileName equals the
// path, compared without regard to case; the path only ever reaches the
// database as a bound value. A database busy with another program is waited
// for a little (Database::kTransactionBusyMs). The batch file's lock is held
// from its read to its deletion: a batch that another instance keeps locked
// (voiding it) fails with 55, and nothing changes.
SettleBatchResult SettleIndeterminateBatch(const std::string& ProductPath,
                                           const std::string& CurrentBatchFile,
                                           std::string_view processor);

// For tests: runs `hook` between the commit and the deletion of the batch
// file, where a crash would leave a settled batch behind; empty for none.
void SetSettleCommittedHookForTesting(std::function<void()> hook);

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_SETTLE_BATCH_H_
