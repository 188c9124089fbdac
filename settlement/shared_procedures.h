// Small text procedures shared by the setup records, code tables and windows.
// (The window-side shared procedures live in ui/shared_procedures.h; file
// deletion is platform/file_ops.h DeleteFile.)
#ifndef PELLMARK_SETTLEMENT_SHARED_PROCEDURES_H_
#define PELLMARK_SETTLEMENT_SHARED_PROCEDURES_H_

#include <string>
#include <string_view>

namespace pellmark {

// `Text` without leading and trailing blanks.
std::string QTrim(std::string_view Text);

// `Text` with every blank removed.
std::string RemoveSpaces(std::string_view Text);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SHARED_PROCEDURES_H_
