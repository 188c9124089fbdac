// The date texts of the filter settings and the main window's date pickers:
// month, day and year joined by "/".
#ifndef PELLMARK_EXPORTER_DATE_TEXT_H_
#define PELLMARK_EXPORTER_DATE_TEXT_H_

#include <QDate>

#include <string>

namespace pellmark {

// "mm/dd/yyyy": a picked day keeps its century when the query reads it.
std::string DatePickerText(const QDate& date);

// A stored month/day/year text (one or two digit month and day; a two-digit
// year of 30 to 99 is in the 1900s, 00 to 29 in the 2000s; four digits are
// taken as they are). An invalid QDate when the text is not such a date.
QDate ParseDateText(const std::string& text);

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_DATE_TEXT_H_
