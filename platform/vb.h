// VB-style text and number helpers. The payment product's files hold amounts,
// counts and codes as decimal text; these functions read and show them the way
// the original desktop programs did, without going through floating point.
#ifndef PELLMARK_PLATFORM_VB_H_
#define PELLMARK_PLATFORM_VB_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

// Fixed-point currency: a signed count of ten-thousandths (four decimals),
// as the original's Currency type. Sums never round.
class Currency {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromUnits(int64_t ten_thousandths) {
    Currency c;
    c.units_ = ten_thousandths;
    return c;
  }
  static constexpr Currency FromCents(int64_t cents) { return FromUnits(cents * 100); }
  // The numeric value of `text` by the leading-number rule (see Val), kept
  // exact to four decimals; further decimals are rounded half away from zero.
  // Saturates at the range's ends on an absurdly long digit string.
  static Currency Parse(std::string_view text);
  // As Parse, without allocating; false, leaving *value alone, when the
  // value does not fit the currency range.
  static bool TryParse(std::string_view text, Currency* value);

  // a + b in *sum; false, leaving *sum alone, when the sum leaves the
  // currency range (VB's "Overflow").
  static bool Add(Currency a, Currency b, Currency* sum) {
    int64_t units = 0;
    if (__builtin_add_overflow(a.units_, b.units_, &units)) return false;
    *sum = FromUnits(units);
    return true;
  }

  constexpr int64_t units() const { return units_; }
  constexpr Currency operator+(Currency o) const { return FromUnits(units_ + o.units_); }
  constexpr Currency operator-(Currency o) const { return FromUnits(units_ - o.units_); }
  constexpr Currency operator-() const { return FromUnits(-units_); }
  Currency& operator+=(Currency o) { units_ += o.units_; return *this; }
  Currency& operator-=(Currency o) { units_ -= o.units_; return *this; }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  int64_t units_ = 0;
};

// Numeric value of a text: blanks are skipped, the longest leading number is
// taken (optional sign, digits, at most one decimal point), reading stops at
// the first other character; a text without a number gives 0.
double Val(std::string_view text);

// True when the whole text, blanks around it allowed, is one decimal number:
// an optional sign, digits and at most one decimal point, at least one digit.
bool IsNumeric(std::string_view text);

// As Val, but the digits are hexadecimal and there is no decimal point.
int64_t ValHex(std::string_view text);

// Shows `value` by a pattern of "#", "0" and at most one "." such as
// "#####0.00", "######.00" or "###0": "0" is a digit always shown, "#" one
// shown only when significant, the fraction is rounded half away from zero to
// the pattern's decimals; a negative value gets a leading minus sign and there
// is never a thousands separator.
std::string Format(Currency value, std::string_view pattern);
std::string Format(int64_t value, std::string_view pattern);

// Removes leading and trailing blanks (spaces only, as VB's Trim).
std::string Trim(std::string_view text);
// The same part of `text` Trim keeps, without a copy.
std::string_view TrimView(std::string_view text);

// 1-based substring: up to `length` characters from position `start`; past the
// end gives what is there (possibly nothing). start < 1 is treated as 1.
std::string Mid(std::string_view text, int64_t start, int64_t length);
// 1-based substring from `start` to the end.
std::string Mid(std::string_view text, int64_t start);

// Upper-case form of ASCII letters; other bytes unchanged (Windows-1252 text).
std::string UCase(std::string_view text);

// True when `haystack` contains `needle` (exact case).
bool Contains(std::string_view haystack, std::string_view needle);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_VB_H_
