// Reading the amounts and numeric codes of batch records. Totalling a large
// batch file parses one or two numbers per record, so this reads them without
// allocating; the result is the one Currency::Parse gives.
#ifndef PELLMARK_SETTLEMENT_BATCH_NUMBER_H_
#define PELLMARK_SETTLEMENT_BATCH_NUMBER_H_

#include <cstdint>
#include <string_view>

#include "platform/vb.h"

namespace pellmark {

// The numeric value of `text` by the leading-number rule (blanks skipped, an
// optional sign, digits, at most one decimal point; no number gives 0), in
// fixed-point currency rounded half away from zero at the fourth decimal.
// False when the value does not fit the currency range; *value is then
// unchanged.
namespace batch_number_internal {

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The shape nearly every amount and code has: digits, perhaps a point and
// digits, then spaces to the end of a field of at most 14 characters (so
// nothing can overflow). False for anything else, which the general reader
// then takes.
inline bool ParsePlainNumber(std::string_view text, int64_t* units) {
  const size_t n = text.size();
  if (n > 14) return false;
  size_t i = 0;
  int64_t value = 0;
  while (i < n && IsDigit(text[i])) value = value * 10 + (text[i++] - '0');
  int decimals = 0;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i]) && decimals < 4) {
      value = value * 10 + (text[i++] - '0');
      ++decimals;
    }
    if (i < n && IsDigit(text[i])) return false;  // a fifth decimal: rounding
  }
  for (; i < n; ++i) {
    if (text[i] != ' ') return false;
  }
  static constexpr int64_t kScale[] = {10000, 1000, 100, 10, 1};
  *units = value * kScale[decimals];
  return true;
}

}  // namespace batch_number_internal

inline bool ParseBatchNumber(std::string_view text, Currency* value) {
  int64_t plain = 0;
  if (batch_number_internal::ParsePlainNumber(text, &plain)) {
    *value = Currency::FromUnits(plain);
    return true;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Fields are left-aligned: most of their width is trailing blanks, which
  // the rule skips anyway.
  size_t n = text.size();
  while (n > 0 && blank(text[n - 1])) --n;
  size_t i = 0;
  while (i < n && blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int64_t units = 0;      // the digits read so far, as an integer
  int decimals = -1;      // digits after the point; -1 before any point
  bool round_up = false;  // the fifth decimal decides
  for (; i < n; ++i) {
    const char c = text[i];
    if (blank(c)) continue;
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (decimals >= 4) {
      if (decimals++ == 4) round_up = c >= '5';
      continue;
    }
    if (__builtin_mul_overflow(units, 10, &units) || __builtin_add_overflow(units, c - '0', &units)) {
      return false;
    }
    if (decimals >= 0) ++decimals;
  }
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (__builtin_mul_overflow(units, 10, &units)) return false;
  }
  if (round_up && __builtin_add_overflow(units, 1, &units)) return false;
  *value = Currency::FromUnits(negative ? -units : units);
  return true;
}


}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_BATCH_NUMBER_H_
