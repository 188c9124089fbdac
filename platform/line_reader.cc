/*
 * Splits text into lines on CR LF, a lone LF or a lone CR, and reads a whole file through
 * ReadWholeFile before splitting it.
 */
#include "platform/line_reader.h"

#include "platform/file_ops.h"

namespace pellmark {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    // A CR followed by LF counts as one terminator, so "a\r\n\rb" gives "a", "" and "b".
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::string contents;
  if (!ReadWholeFile(path, &contents)) return false;
  *lines = SplitLines(contents);
  return true;
}

}  // namespace pellmark
