// VB-style numbers and text, and the code tables: Currency::TryParse agrees
// with an exact reference, amounts formatted and read back round as they
// should, masked card numbers never show their middle characters, and the
// other lookups keep their shapes on any text.
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/vb.h"
#include "cardprotect/card_mask.h"
#include "settlement/code_tables.h"

namespace {

using pellmark::Currency;
using Wide = __int128;

constexpr Wide kCurrencyMax = std::numeric_limits<int64_t>::max();
constexpr Wide kCurrencyMin = std::numeric_limits<int64_t>::min();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number of a text, read digit by digit: blanks anywhere are
// skipped, an optional sign first, at most one decimal point.
struct Number {
  bool negative = false;
  std::string whole;     // without leading zeros
  std::string fraction;  // every fraction digit
};

Number LeadingNumber(std::string_view text) {
  Number n;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsBlank(c)) continue;
    if (c == '.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      if (point) {
        n.fraction.push_back(c);
      } else if (!(n.whole.empty() && c == '0')) {
        n.whole.push_back(c);
      }
    } else {
      break;
    }
  }
  return n;
}

// The exact value in ten-thousandths, rounded half away from zero at the
// fifth decimal; false when it lies outside the currency range.
bool ReferenceUnits(const Number& n, Wide* units) {
  if (n.whole.size() > 16) return false;
  Wide value = 0;
  for (char c : n.whole) value = value * 10 + (c - '0');
  for (size_t d = 0; d < 4; ++d) value = value * 10 + (d < n.fraction.size() ? n.fraction[d] - '0' : 0);
  if (n.fraction.size() > 4 && n.fraction[4] >= '5') ++value;
  if (n.negative) value = -value;
  if (value > kCurrencyMax || value < kCurrencyMin) return false;
  *units = value;
  return true;
}

// `units` rounded half away from zero to a multiple of `step`.
Wide RoundTo(Wide units, Wide step) {
  Wide rest = units % step;
  Wide rounded = units - rest;
  if (rest * 2 >= step) rounded += step;
  if (rest * 2 <= -step) rounded -= step;
  return rounded;
}

void CheckCurrency(std::string_view text) {
  Wide expected = 0;
  const bool fits = ReferenceUnits(LeadingNumber(text), &expected);
  Currency parsed = Currency::FromUnits(12345);
  FUZZ_CHECK(Currency::TryParse(text, &parsed) == fits);
  if (!fits) {
    FUZZ_CHECK(parsed.units() == 12345);
    return;
  }
  FUZZ_CHECK(parsed.units() == expected);
  FUZZ_CHECK(Currency::Parse(text) == parsed);

  // What the batch views show reads back as the amount to the cent.
  struct Shape {
    const char* pattern;
    Wide step;
  };
  for (const Shape& shape : {Shape{"#####0.00", 100}, Shape{"######.00", 100}, Shape{"###0", 10000}}) {
    const Wide rounded = RoundTo(expected, shape.step);
    if (rounded > kCurrencyMax || rounded < -kCurrencyMax) continue;
    Currency back;
    const std::string shown = pellmark::Format(parsed, shape.pattern);
    FUZZ_CHECK(Currency::TryParse(shown, &back));
    FUZZ_CHECK(back.units() == rounded);
  }
}

void CheckMask(std::string_view text) {
  std::string card(text);
  const std::string masked = pellmark::MaskCardNumber(card);
  FUZZ_CHECK(card == pellmark::Trim(text));
  const size_t n = card.size();
  FUZZ_CHECK(masked.size() == n);
  const size_t kept = n < 5 ? n : n < 9 ? 2 : 4;
  for (size_t i = 0; i < n; ++i) {
    const bool shown = i < kept || i >= n - kept;
    FUZZ_CHECK(masked[i] == (shown ? card[i] : '.'));
  }
}

void CheckCents(std::string_view text) {
  std::string amount(text);
  const std::string cents = pellmark::AmountToCents(amount);
  FUZZ_CHECK(amount == pellmark::Trim(text));
  const Number n = LeadingNumber(amount);
  Wide units = 0;
  if (amount.empty() || n.whole.size() > 15) {
    FUZZ_CHECK(cents.empty());
    return;
  }
  FUZZ_CHECK(cents.size() >= 3);
  // Up to four decimals the amount is exact, so its cents are known.
  if (n.fraction.size() <= 4 && ReferenceUnits(n, &units)) {
    const Number got = LeadingNumber(cents);
    Wide value = 0;
    for (char c : got.whole) value = value * 10 + (c - '0');
    FUZZ_CHECK(got.fraction.empty());
    FUZZ_CHECK((got.negative ? -value : value) == RoundTo(units, 100) / 100);
  }
}

void CheckOverpunch(std::string_view text) {
  for (bool negative : {false, true}) {
    int error = 0;
    const std::string out = negative ? pellmark::OverpunchNegative(text, &error)
                                     : pellmark::OverpunchPositive(text, &error);
    if (text.empty() || text.size() > 255) {
      FUZZ_CHECK(out.empty() && error != 0);
      continue;
    }
    FUZZ_CHECK(error == 0 && out.size() == text.size());
    FUZZ_CHECK(out.compare(0, text.size() - 1, text, 0, text.size() - 1) == 0);
    const char last = text.back();
    const char* row = negative ? "}JKLMNOPQR" : "{ABCDEFGHI";
    FUZZ_CHECK(out.back() == (IsDigit(last) ? row[last - '0'] : '\0'));
  }
}

void CheckLookups(std::string_view text) {
  FUZZ_CHECK(pellmark::GetCardType(text).size() == 4);
  std::string code(text);
  int error = 0;
  const std::string name = pellmark::GetTransTypeName(code, &error);
  FUZZ_CHECK(error == 0 ? !name.empty() : name.empty());
  const int16_t index = pellmark::GetProcessorIndex(text);
  FUZZ_CHECK(index == -1 || pellmark::GetProcessorCode(index) == text);
  pellmark::Val(text);
  pellmark::ValHex(text);
  pellmark::IsNumeric(text);
}

void CheckMid(std::string_view text, int64_t start, int64_t length) {
  const std::string got = pellmark::Mid(text, start, length);
  const size_t from = static_cast<size_t>(start < 1 ? 0 : start - 1);
  const std::string expected =
      length <= 0 || from >= text.size() ? "" : std::string(text.substr(from, static_cast<size_t>(length)));
  FUZZ_CHECK(got == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t start = in.ConsumeIntegral<int16_t>();
  const int64_t length = in.ConsumeIntegral<int16_t>();
  const std::string text = in.ConsumeRemainingBytesAsString();
  CheckCurrency(text);
  CheckMask(text);
  CheckCents(text);
  CheckOverpunch(text);
  CheckLookups(text);
  CheckMid(text, start, length);
  for (int16_t value : {static_cast<int16_t>(start), static_cast<int16_t>(length)}) {
    int error = 0;
    const std::string pair = pellmark::DecodeCharCodePair(value, &error);
    FUZZ_CHECK(value < 0 ? pair.empty() && error != 0 : pair.size() == 2);
  }
  return 0;
}
