// The rows of the batch details grid, built without widgets: which records a
// batch file shows, and the nine cell texts of each (record number, Number,
// date, time, masked card, expiry, approval, amount, transaction type).
//
// Card fields are deciphered through the run's CardData; each row's type is
// looked up in the product database by its Number, one lookup per row, all
// of a file's rows through one connection in short read transactions. Amex
// batch files are read deciphered into memory and never lie deciphered on
// disk.
#ifndef PELLMARK_WORKBENCH_CORE_BATCH_DETAILS_ROWS_H_
#define PELLMARK_WORKBENCH_CORE_BATCH_DETAILS_ROWS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/dbio.h"

namespace pellmark {

class CardData;

inline constexpr int kDetailsColumns = 9;

// Header texts of the nine columns, blanks included (column 0 is " ").
extern const std::array<std::string_view, kDetailsColumns> kDetailsHeaders;

// One shown record: `record` is its number in the file (from 1); cells[0]
// is that number in decimal.
struct DetailsRow {
  int64_t record = 0;
  std::array<std::string, kDetailsColumns> cells;
  bool operator==(const DetailsRow&) const = default;
};

// What forming a row needs besides the record.
struct DetailsContext {
  // Deciphers card and expiry fields (and whole Amex files); may be null,
  // then those cells are empty and an Amex file is read as it lies.
  CardData* card_data = nullptr;
  // Folder holding the product database, ending in "/".
  std::string product_path;
  // The year (e.g. 2005) whose last two digits complete MMDD dates.
  int current_year = 2000;
};

// The processor code of a settlement file name: "AMEX" for any name with
// "AMX" in it (exact case), else the characters before the first decimal
// digit among the first five. False when none of those five is a digit.
bool ProcessorOfSettlementFile(std::string_view FileName, std::string* code);

// True when the details grid leaves `record` (one record of `layout`) out:
// voided records and, for Amex, records that are not transactions.
bool DetailsRecordHidden(const BatchLayout& layout, std::string_view record);

// Forms the row of record number `k`. False when the row cannot be formed:
// the database holds Null for the transaction's type, or its code cannot be
// decoded. A transaction the database lacks still forms a row ("Unkn").
bool FormDetailsRow(const BatchLayout& layout, std::string_view record, int64_t k,
                    DetailsContext& context, DetailsRow* row);

// The amount cell: a decimal amount shown "###0.00" ("12.5" -> "12.50"),
// text that is not a number trimmed and otherwise as it is; with
// `in_cents`, whole cents shown "#####.00" ("00000050" -> ".50").
std::string DetailsAmountText(std::string_view field, bool in_cents);

struct DetailsLoad {
  // Whole records of the file; 0 also when it cannot be read.
  int64_t record_count = 0;
  // The rows shown, in file order.
  std::vector<DetailsRow> rows;
};

// Forms the rows of one batch file a slice of records at a time, so that a
// window can take in its other events between slices. A slice's lookups
// share one read transaction, ended before the slice is handed over.
class DetailsRowReader {
 public:
  static constexpr int64_t kRecordsPerSlice = TransFieldReader::kLookupsPerTransaction;

  // Reads the batch file at `path` with `layout`. An Amex file is
  // deciphered into memory; one found plain on disk is written back
  // enciphered; one that cannot be deciphered is read as it lies. `layout`
  // and the context's CardData must outlive the reader.
  DetailsRowReader(const std::string& path, const BatchLayout& layout, const DetailsContext& context);
  ~DetailsRowReader();
  DetailsRowReader(const DetailsRowReader&) = delete;
  DetailsRowReader& operator=(const DetailsRowReader&) = delete;

  // Whole records of the file; 0 also when it cannot be read.
  int64_t RecordCount() const { return record_count_; }

  // Appends the rows of the next kRecordsPerSlice records (fewer at the
  // end) to `*rows`; true while records are left for another slice.
  bool NextSlice(std::vector<DetailsRow>* rows);

 private:
  bool NextRecord(std::string_view* record);

  const BatchLayout& layout_;
  DetailsContext context_;
  TransFieldReader lookups_;
  BatchFileReader file_;
  std::string plain_;  // a deciphered Amex file, wiped when the reader goes
  std::unique_ptr<BatchImage> image_;  // over plain_, for an Amex file
  int64_t record_count_ = 0;
  int64_t next_ = 1;
  bool ended_ = false;  // a record could not be read
};

// Every row of the batch file at `path`, read as DetailsRowReader reads it.
DetailsLoad LoadDetailsRows(const std::string& path, const BatchLayout& layout,
                            DetailsContext& context);

// The local year now, for DetailsContext::current_year.
int CurrentLocalYear();

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_BATCH_DETAILS_ROWS_H_
