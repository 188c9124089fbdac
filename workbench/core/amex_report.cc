/*
 * Builds the Amex batch report's lines and net total from one batch file, read through CardData
 * or, failing that, as it lies on disk. BuildAmexReport reads the whole file into one buffer and
 * walks its records with the AMEX layout. It hands each transaction record to AmexReportLine,
 * which returns the printed line and the signed amount that the total adds up. The buffer is wiped
 * once every line is formed.
 */
#include "workbench/core/amex_report.h"

#include "cardprotect/card_data.h"
#include "cardprotect/card_mask.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "settlement/batch_file.h"
#include "settlement/code_tables.h"

namespace pellmark {
namespace {

// Used for each line's amount and for the total, so both print with two decimals.
constexpr std::string_view kTotalPattern = "####0.00";

// The record's amount in dollars: the field holds whole cents.
Currency LineAmount(std::string_view field) {
  std::string amount(field);
  return Currency::FromUnits(Currency::Parse(AmountToCents(amount)).units() / 10000);
}

}  // namespace

BatchReportRow AmexReportLine(std::string_view record, Currency* net) {
  using R = BatchRole;
  const BatchLayout& layout = *LayoutForProcessor("AMEX");
  BatchReportRow row;
  row[0] = Trim(layout.Field(record, R::kTxnId));
  const std::string_view date = layout.Field(record, R::kDate);  // YYMMDD
  // Mid counts from 1, so a stored date "050312" prints "03/12/05".
  row[1] = Mid(date, 3, 2) + "/" + Mid(date, 5, 2) + "/" + Mid(date, 1, 2);
  std::string card(layout.Field(record, R::kCardNumber));
  row[2] = GetCardType(card);
  row[3] = MaskCardNumber(card);
  // The plain card number is wiped as soon as its type and mask are taken.
  Wipe(card);
  row[4] = std::string(layout.Field(record, R::kExpiryDate));
  row[5] = std::string(layout.Field(record, R::kApprovalCode));
  const Currency amount = LineAmount(layout.Field(record, R::kAmount));
  row[6] = Format(amount, kTotalPattern);

  const bool voided = Trim(layout.Field(record, R::kVoidFlag)) == "V";
  const std::string_view code = layout.Field(record, R::kCode);
  *net = Currency();
  if (!voided && code == "05") {
    *net = amount;
    row[7] = "Sale";
  } else if (!voided && code == "06") {
    *net = -amount;
    row[7] = "Credit";
  } else {
    // This takes any voided record, and also any unvoided code other than "05" and "06": code "07"
    // prints "Void" and adds zero.
    row[7] = "Void";
  }
  return row;
}

AmexReport BuildAmexReport(const AmexReportSource& source) {
  AmexReport report;
  BatchReportData& data = report.data;
  data.heading = "Amex for " + source.CurrentProcessor + " Batch Report";
  data.current_date = source.current_date;

  const BatchLayout& layout = *LayoutForProcessor("AMEX");
  std::string bytes;
  // A file that cannot be deciphered is reported as it lies. Records are
  // those of the layout, whatever bytes they hold.
  if ((source.card_data == nullptr ||
       !source.card_data->ReadBatchFileAtRest(source.CurrentBatchFile, &bytes, &report.not_encrypted,
                                                 static_cast<size_t>(layout.record_length()))) &&
      !ReadWholeFile(source.CurrentBatchFile, &bytes)) {
    // Neither read worked, so anything partly read is dropped and the report has no lines.
    bytes.clear();
  }

  BatchImage image(layout, bytes);
  Currency total;
  std::string_view record;
  while (image.Next(&record)) {
    const std::string_view type = layout.Field(record, BatchRole::kRecordType);
    // Records after the first trailer are never looked at.
    if (type == "TFS" || type == "TBT") break;
    if (type != "TAB") {
      // Addenda and the product's header records print as empty lines.
      data.rows.emplace_back();
      continue;
    }
    Currency net;
    data.rows.push_back(AmexReportLine(record, &net));
    total += net;
  }
  data.total = Format(total, kTotalPattern);
  // The buffer may hold deciphered card numbers.
  Wipe(bytes);
  return report;
}

}  // namespace pellmark
