// Our stand-in for the three services that the payment product's VEVE32
// library offered both programs.
#ifndef PELLMARK_PLATFORM_VEVE32_H_
#define PELLMARK_PLATFORM_VEVE32_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

// -1 (all bits set) when a regular file exists at `file_name`, else 0.
int32_t Exist(std::string_view file_name);

// `text` without leading and trailing blanks.
std::string QPTrim(std::string_view text);

// Keyed, length-preserving text transform; the same call with the same key
// turns the text back. Printable text stays printable and the output never
// holds NUL, CR or LF, so it can be stored in fixed-width text fields. Values
// stored by the payment product's own library cannot be read with it.
void Encrypt2(std::string& text, std::string_view key);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_VEVE32_H_
