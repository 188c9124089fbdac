// Settling an indeterminate (".TLQ") batch by hand: every transaction of the
// batch file gets the status "S" in the product database, the batch's row of
// the settlement history becomes "Settled", and the batch file is deleted.
//
// Each mark is its own statement and stays when a later step fails: the
// product settles a batch the same way, row by row, and a half-settled batch
// is settled again by running this once more.
#ifndef PELLMARK_WORKBENCH_SETTLE_BATCH_H_
#define PELLMARK_WORKBENCH_SETTLE_BATCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dao.h"

namespace pellmark {

class BatchLayout;

struct SettleBatchResult {
  enum class Outcome {
    kSettled,    // history updated, file deletion attempted
    kNoRecords,  // the file holds no whole record: nothing changed
    kFailed,     // `error` says why; marks made before it stay
  };
  Outcome outcome = Outcome::kSettled;
  // The batch file's VB error number or the database's error, with its
  // description, when the outcome is kFailed.
  DbError error;
  // Records read and marked, and how many of those marks the database
  // refused (never shown to the user; a Number missing from the database is
  // no refusal).
  int64_t records_marked = 0;
  int64_t mark_failures = 0;
  // The history rows the update changed.
  int64_t history_rows = 0;
  // DeleteFile's result for the batch file (0 when deleted).
  int delete_result = 0;
};

// The layout whose Number field names the transactions of a batch of
// `processor` (blanks around it ignored); nullptr for a code whose batches
// are settled without marking transactions (AMEX and unknown codes).
const BatchLayout* SettleLayoutFor(std::string_view processor);

// Settles the batch file `CurrentBatchFile` (full path) of `processor` in
// the product database of `ProductPath` (a folder ending in "/"). The
// history row is the one whose SettleFileName equals the trimmed path,
// compared without regard to case; the path only ever reaches the database
// as a bound value.
SettleBatchResult SettleIndeterminateBatch(const std::string& ProductPath,
                                           const std::string& CurrentBatchFile,
                                           std::string_view processor);

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_SETTLE_BATCH_H_
