/*
 * Converts between QDate and month/day/year text: a fixed mm/dd/yyyy form for the pickers, and a
 * strict parser that rejects signs, a wrong number of parts or a wrong part length.
 */
#include "exporter/date_text.h"

#include <QString>
#include <QStringList>

namespace pellmark {

std::string DatePickerText(const QDate& date) { return date.toString("MM/dd/yyyy").toStdString(); }

QDate ParseDateText(const std::string& text) {
  const QStringList parts = QString::fromLatin1(text.c_str()).trimmed().split('/');
  if (parts.size() != 3) return {};
  int numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const QString& part = parts[i];
    bool ok = false;
    const int length = static_cast<int>(part.size());
    const bool year = i == 2;
    if (length == 0 || length > (year ? 4 : 2) || (year && length == 3)) return {};
    numbers[i] = part.toInt(&ok);
    if (!ok || part.startsWith('+') || part.startsWith('-')) return {};
  }
  int year = numbers[2];
  // Two-digit years pivot at 30, so 26 becomes 2026 and 95 becomes 1995.
  if (parts[2].size() <= 2) year += year < 30 ? 2000 : 1900;
  // An impossible month or day, such as 13/45, yields an invalid QDate.
  return QDate(year, numbers[0], numbers[1]);
}

}  // namespace pellmark
