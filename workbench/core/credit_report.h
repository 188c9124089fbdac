// The credit batch report (`arepCreditReport`), built without widgets: one
// line per record of a credit settlement batch file (any processor but
// AMEX), voided records included and marked "Void", and the batch's net
// total. Also the content both batch reports share, which
// batch_report_preview.h puts on paper.
#ifndef PELLMARK_WORKBENCH_CORE_CREDIT_REPORT_H_
#define PELLMARK_WORKBENCH_CORE_CREDIT_REPORT_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "settlement/batch_layout.h"

namespace pellmark {

class CardData;

inline constexpr int kBatchReportColumns = 8;

// The report's unbound fields, in the order of the columns.
inline constexpr std::array<std::string_view, kBatchReportColumns> kBatchReportFields = {
    "TxnID", "Date", "Issuer", "Card", "ExpDate", "AuthCode", "Amount", "Action"};

using BatchReportRow = std::array<std::string, kBatchReportColumns>;

// What a batch report prints, apart from its fixed labels.
struct BatchReportData {
  std::string heading;       // lblReportHeader
  std::string current_date;  // lblCurrentDate
  std::vector<BatchReportRow> rows;
  std::string total;         // fldTotal; empty when no total was formed
};

// `day` of `month` of `year` as "mm/dd/yy".
std::string ReportDateText(int year, int month, int day);

// What building the credit report reads besides the batch file.
struct CreditReportSource {
  std::string CurrentBatchFile;
  std::string CurrentProcessor;
  // Folder of the product database, ending in "/"; each line's action is
  // looked up there by the record's Number, all through one connection.
  std::string ProductPath;
  // Deciphers card and expiry fields; may be null, then both columns are
  // empty.
  CardData* card_data = nullptr;
  std::string current_date;  // already "mm/dd/yy"
};

// The credit report of the batch. A processor code without a credit layout
// (AMEX included) or a file that cannot be read gives a report without
// lines; an incomplete last record is not printed. The total is the batch's
// net amount, counted as the batch totals count it; empty when that count
// fails or there are no lines. Never writes to the file.
BatchReportData BuildCreditReport(const CreditReportSource& source);

// True when the credit report marks `record` (one record of `layout`) "Void".
// False for a layout the report does not read.
bool CreditReportVoided(const BatchLayout& layout, std::string_view record);

// The date column: the date field cut into two-character pieces joined by
// "/" (MMDD gives MM/DD, MMDDYY MM/DD/YY, a 3-character field MM/D).
std::string CreditReportDate(std::string_view field);

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_CREDIT_REPORT_H_
