// Reads text files line by line the way the Windows programs did: a line ends
// at CR LF, a lone LF or a lone CR; the terminator is not part of the line.
#ifndef PELLMARK_PLATFORM_LINE_READER_H_
#define PELLMARK_PLATFORM_LINE_READER_H_

#include <string>
#include <string_view>
#include <vector>

namespace pellmark {

// Splits `text` into lines. A final line without terminator is kept; a
// terminator at the very end gives no extra empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads the file at `path` into lines. False when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_LINE_READER_H_
