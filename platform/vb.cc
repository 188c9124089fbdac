#include "platform/vb.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace pellmark {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The leading number of `text` by the leading-number rule, as sign, integer
// digits and fraction digits (blanks anywhere among them are skipped).
struct LeadingNumber {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
};

LeadingNumber ReadLeadingNumber(std::string_view text) {
  LeadingNumber n;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    n.negative = text[i] == '-';
    ++i;
  }
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsBlank(c)) continue;
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      (seen_point ? n.fraction_digits : n.integer_digits).push_back(c);
    } else {
      break;
    }
  }
  return n;
}

// Rounds |units| (ten-thousandths) to `decimals` places (at most 4), half
// away from zero, and returns the magnitude scaled to those places.
uint64_t ScaledMagnitude(int64_t units, size_t decimals) {
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  uint64_t divisor = 1;
  for (size_t d = decimals; d < 4; ++d) divisor *= 10;
  uint64_t scaled = magnitude / divisor;
  if (divisor > 1 && (magnitude % divisor) * 2 >= divisor) ++scaled;
  return scaled;
}

// `scaled` holds the magnitude to `scaled_decimals` places (at most 4, so
// the power of ten below never wraps); any further decimals the pattern asks
// for can only be zeros and are written as such.
std::string FormatScaled(bool negative, uint64_t scaled, size_t scaled_decimals, std::string_view pattern) {
  size_t point = pattern.find('.');
  std::string_view int_part = pattern.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? "" : pattern.substr(point + 1);
  size_t decimals = frac_part.size();
  uint64_t divisor = 1;
  for (size_t d = 0; d < scaled_decimals; ++d) divisor *= 10;
  uint64_t whole = scaled / divisor;
  uint64_t fraction = scaled % divisor;

  size_t min_int_digits = 0;
  size_t first_zero = int_part.find('0');
  if (first_zero != std::string_view::npos) min_int_digits = int_part.size() - first_zero;
  std::string int_text = whole == 0 ? "" : std::to_string(whole);
  if (int_text.size() < min_int_digits) int_text.insert(0, min_int_digits - int_text.size(), '0');

  std::string frac_text;
  if (decimals > 0) {
    frac_text = scaled_decimals == 0 ? "" : std::to_string(fraction);
    frac_text.insert(0, scaled_decimals - frac_text.size(), '0');
    frac_text.append(decimals - scaled_decimals, '0');
  }
  std::string out;
  if (negative && scaled != 0) out.push_back('-');
  out += int_text;
  if (point != std::string_view::npos) out += "." + frac_text;
  return out;
}

size_t PatternDecimals(std::string_view pattern) {
  size_t point = pattern.find('.');
  return point == std::string_view::npos ? 0 : pattern.size() - point - 1;
}

}  // namespace

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The shape nearly every stored amount has: digits, perhaps a point and up to
// four decimals, then blanks; at most 14 characters, so nothing can overflow.
// Totalling a large batch reads one or two such numbers per record.
bool ParsePlainNumber(std::string_view text, int64_t* units) {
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

}  // namespace

bool Currency::TryParse(std::string_view text, Currency* value) {
  int64_t plain = 0;
  if (ParsePlainNumber(text, &plain)) {
    *value = FromUnits(plain);
    return true;
  }
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int64_t units = 0;      // the digits read so far, as a signed integer
  int decimals = -1;      // digits after the point; -1 before any point
  bool round_up = false;  // the fifth decimal decides
  for (; i < n; ++i) {
    const char c = text[i];
    if (IsBlank(c)) continue;
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (!IsDigit(c)) break;
    if (decimals >= 4) {
      if (decimals++ == 4) round_up = c >= '5';
      continue;
    }
    // Accumulated with its sign, so that the lowest value, one unit further
    // from zero than the highest, fits as well.
    const int digit = negative ? '0' - c : c - '0';
    if (__builtin_mul_overflow(units, 10, &units) || __builtin_add_overflow(units, digit, &units)) {
      return false;
    }
    if (decimals >= 0) ++decimals;
  }
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (__builtin_mul_overflow(units, 10, &units)) return false;
  }
  if (round_up && __builtin_add_overflow(units, negative ? -1 : 1, &units)) return false;
  *value = FromUnits(units);
  return true;
}

Currency Currency::Parse(std::string_view text) {
  Currency value;
  if (TryParse(text, &value)) return value;
  // Only an absurdly long digit string gets here: saturate, keeping the sign.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  return FromUnits(Trim(text).starts_with('-') ? -kMax : kMax);
}

double Val(std::string_view text) {
  // A plain run of digits, the most common text by far (key fields, counts,
  // record numbers), is read without the general parse; up to 15 digits the
  // value is exact either way.
  if (!text.empty() && text.size() <= 15 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    int64_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return static_cast<double>(value);
  }
  LeadingNumber n = ReadLeadingNumber(text);
  std::string digits = n.integer_digits.empty() ? "0" : n.integer_digits;
  if (!n.fraction_digits.empty()) digits += "." + n.fraction_digits;
  double value = std::strtod(digits.c_str(), nullptr);
  return n.negative ? -value : value;
}

bool IsNumeric(std::string_view text) {
  const std::string t = Trim(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (IsDigit(t[i])) {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

int64_t ValHex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsBlank(c)) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
    value = value > (std::numeric_limits<int64_t>::max() - digit) / 16 ? std::numeric_limits<int64_t>::max()
                                                                        : value * 16 + digit;
  }
  return negative ? -value : value;
}

std::string Format(Currency value, std::string_view pattern) {
  // A currency holds four decimals; rounding only ever drops some of them.
  const size_t decimals = std::min<size_t>(PatternDecimals(pattern), 4);
  return FormatScaled(value.units() < 0, ScaledMagnitude(value.units(), decimals), decimals, pattern);
}

std::string Format(int64_t value, std::string_view pattern) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return FormatScaled(value < 0, magnitude, 0, pattern);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string_view TrimView(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

std::string Mid(std::string_view text, int64_t start, int64_t length) {
  if (start < 1) start = 1;
  if (length <= 0 || static_cast<size_t>(start - 1) >= text.size()) return "";
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

std::string Mid(std::string_view text, int64_t start) {
  return Mid(text, start, static_cast<int64_t>(text.size()));
}

std::string UCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace pellmark
