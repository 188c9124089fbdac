// The one conversion between the texts of record files (batches, setup
// records, answer files, settings files: Windows-1252, one byte for one
// character) and the texts windows show. File paths are not record text:
// they stay in the file system's encoding.
#ifndef PELLMARK_UI_RECORD_TEXT_H_
#define PELLMARK_UI_RECORD_TEXT_H_

#include <QString>

#include <string>
#include <string_view>

namespace pellmark {

// Every byte becomes one character; the five bytes Windows-1252 leaves
// unassigned become the control characters of the same number, so any bytes
// come back unchanged through ToRecordText.
QString FromRecordText(std::string_view bytes);

// One byte for each character; a character Windows-1252 cannot write
// becomes "?", as Windows writes it.
std::string ToRecordText(const QString& text);

}  // namespace pellmark

#endif  // PELLMARK_UI_RECORD_TEXT_H_
