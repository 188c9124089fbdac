// The submission copy of an archived Amex settlement file: the archive's two
// header records, its live detail (TAB) and addendum (TAA) records, and a
// freshly counted batch trailer (TBT) and file summary (TFS). Records are 200
// bytes, CR LF at 199-200; every copied record keeps its archive position as
// its sequence number (characters 4-9).
//
// The archive stays enciphered at rest and the copy is written enciphered:
// the build reads the archive deciphered into memory and never leaves plain
// card data on disk.
#ifndef PELLMARK_AMEX_CORE_SUBMISSION_FILE_H_
#define PELLMARK_AMEX_CORE_SUBMISSION_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "settlement/run_state.h"

namespace pellmark {

inline constexpr size_t kAmexRecordLength = 200;
inline constexpr char kAmexArchiveFolder[] = "AMEXARCH";
inline constexpr char kAmexWorkFileName[] = "TEMP.AMX";

// <product_path>AMEXARCH/, the folder found case-insensitively.
std::string AmexArchiveFolder(const std::string& product_path);
// The work file "TEMP.AMX" in that folder.
std::string AmexWorkFilePath(const std::string& product_path);

// The plain submission copy of the plain archive `archive` (whole 200-byte
// records; a trailing part record is ignored). `btype4` picks the addendum
// layout whose void mark sits at 29-31 instead of 189-198. Counts and sums
// that overflow their fields keep their low digits.
std::string BuildSubmissionCopy(std::string_view archive, bool btype4);

// Builds the enciphered copy of archive `archive_name` (in the archive
// folder of state.ProductPath) as the work file, loading the Amex settlement
// and dial-up setups of `terminal_index` into state.gCreditSetup first (the
// sender reads the FTP login from them). True when the enciphered copy
// exists. False, with no work file left, when the archive cannot be read
// deciphered, a plain archive cannot be put back enciphered, or the copy
// cannot be written enciphered.
bool CloseAmexArchiveFile(RunState& state, const std::string& archive_name, int16_t terminal_index);

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_SUBMISSION_FILE_H_
