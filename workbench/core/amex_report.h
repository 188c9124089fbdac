// The Amex batch report (`arepAmexReport`), built without widgets: one line
// per transaction record (TAB) of an Amex batch file, an empty line for
// every other record before the first trailer (TBT or TFS), where the lines
// end, and the net of the sales minus the credits that are not voided.
//
// The file is read deciphered into memory and never lies deciphered on disk;
// one found plain is written back enciphered.
#ifndef PELLMARK_WORKBENCH_CORE_AMEX_REPORT_H_
#define PELLMARK_WORKBENCH_CORE_AMEX_REPORT_H_

#include <string>
#include <string_view>

#include "platform/vb.h"
#include "workbench/core/credit_report.h"

namespace pellmark {

class CardData;

struct AmexReportSource {
  std::string CurrentBatchFile;
  // Named in the heading only.
  std::string CurrentProcessor;
  // Deciphers the file; may be null, then the file is read as it lies.
  CardData* card_data = nullptr;
  std::string current_date;  // already "mm/dd/yy"
};

struct AmexReport {
  BatchReportData data;
  // True when the file was found plain and could not be written back
  // enciphered: the caller tells the user "File is not Encrypted".
  bool not_encrypted = false;
};

// The report of the batch. A file that cannot be deciphered is read as it
// lies (its records are no transactions and print empty lines); a file that
// cannot be read at all gives no lines. The total is "####0.00", "0.00"
// for a batch without sales or credits.
AmexReport BuildAmexReport(const AmexReportSource& source);

// The line of one TAB record, and its signed amount in the net total (zero
// for a voided record or a code other than sale "05" and credit "06").
BatchReportRow AmexReportLine(std::string_view record, Currency* net);

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_AMEX_REPORT_H_
