/*
 * Converts record bytes to text and back one unit at a time: FromRecordText maps each byte through
 * CharOf, and ToRecordText maps each UTF-16 unit back through ByteOf. Only 0x80-0x9F go through
 * the table; every other byte stands for the code point of its own number.
 */
#include "ui/record_text.h"

#include <array>

namespace pellmark {
namespace {

// Windows-1252 bytes 0x80-0x9F; the rest is Latin-1. The unassigned 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D keep their own number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr unsigned kFirstHigh = 0x80;
constexpr unsigned kPastHigh = 0xA0;

// A byte outside 0x80-0x9F becomes the character of the same number, so 0xE9 gives U+00E9 and 0x41
// gives 'A'.
char16_t CharOf(unsigned char byte) {
  return byte >= kFirstHigh && byte < kPastHigh ? kHighControls[byte - kFirstHigh] : byte;
}

// Reverse lookup by a linear search of the 32 table entries, so a table character comes back as
// the byte at its index; anything else becomes '?'.
char ByteOf(char16_t c) {
  if (c < kFirstHigh || (c >= kPastHigh && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<char>(kFirstHigh + i);
  }
  return '?';
}

}  // namespace

QString FromRecordText(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[static_cast<qsizetype>(i)] = QChar(CharOf(static_cast<unsigned char>(bytes[i])));
  }
  return text;
}

std::string ToRecordText(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    bytes.push_back(ByteOf(text[i].unicode()));
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;  // one character outside the plane: one "?"
    }
  }
  return bytes;
}

}  // namespace pellmark
