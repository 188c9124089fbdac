// How the main window finds batch files in the product folder and reads the
// processor code from a batch file's name.
#ifndef PELLMARK_WORKBENCH_CORE_BATCH_FILE_NAMES_H_
#define PELLMARK_WORKBENCH_CORE_BATCH_FILE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace pellmark {

struct BatchFileListing {
  // Names listed, in listing order.
  std::vector<std::string> names;
  // How many names carried the mark (the start-up rule lists fewer).
  size_t candidates = 0;
};

// The entries of `folder` whose upper-case name contains `mark` (".ENC",
// ".TLQ"). With `require_digit`, as at start-up, only those with a decimal
// digit among their first five characters are listed.
BatchFileListing ListBatchFiles(const std::string& folder, std::string_view mark, bool require_digit);

// "AMEX" for a name containing ".AMX" (exact case); otherwise the characters
// before the first decimal digit among the first five, or the first five
// characters when none of them is a digit ("VISA1.ENC" -> "VISA",
// "AB.ENC" -> "AB.EN", "1VISA.ENC" -> "").
std::string ProcessorCodeFromName(std::string_view name);

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_CORE_BATCH_FILE_NAMES_H_
