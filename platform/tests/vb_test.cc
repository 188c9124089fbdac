/*
 * Tests the VB-style helpers table by table: Val's leading-number rule and how IsNumeric's
 * stricter whole-text check differs from it, hexadecimal reading, Currency parsing into
 * ten-thousandths with its exact range ends, Format patterns, and the Trim, Mid and UCase text
 * helpers. Each case prints its input on failure so a blank-only text stays visible.
 */
#include "platform/vb.h"

#include <gtest/gtest.h>

namespace pellmark {
namespace {

TEST(ValTest, LeadingNumberRule) {
  // Blanks inside the number are skipped, so "1 2 3" is 123 and "- 2" is -2; reading stops at "e",
  // a second point or a second sign ("--1" gives 0). The 16-digit case goes through strtod and is
  // still exact below 2^53.
  struct Case { const char* text; double value; } cases[] = {
      {"", 0},          {"abc", 0},     {"12", 12},        {"  12  ", 12},
      {"1 2 3", 123},   {"-4.5x", -4.5}, {"+7", 7},        {"3.1.4", 3.1},
      {"12AB", 12},     {".5", 0.5},    {"- 2", -2},       {"0093", 93},
      {"1e3", 1},       {"--1", 0},     {"123456789012345", 123456789012345},
      {"1234567890123456", 1234567890123456},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(ValTest, IsNumericTakesOnlyAWholeNumber) {
  // Unlike Val, an inner blank ("1 2") or any trailing letter fails; a lone point or sign has no
  // digit and fails too.
  for (const char* yes : {"0", " 12 ", "-4.5", "+.5", "7.", "0093"}) EXPECT_TRUE(IsNumeric(yes)) << yes;
  for (const char* no : {"", " ", "-", ".", "1.2.3", "12a", "1 2", "1e3", "--1"}) EXPECT_FALSE(IsNumeric(no)) << no;
}

// " ff zz" reads f, f as 255, skips the blank and stops at z; an overlong run saturates at
// INT64_MAX.
TEST(ValTest, HexVariant) {
  EXPECT_EQ(ValHex("1F"), 31);
  EXPECT_EQ(ValHex(" ff zz"), 255);
  EXPECT_EQ(ValHex("g1"), 0);
  EXPECT_EQ(ValHex("-A"), -10);
  EXPECT_EQ(ValHex("FFFFFFFFFFFFFFFFFFFF"), INT64_MAX);
}

TEST(CurrencyTest, ParseIsExactAndSums) {
  // The fifth decimal rounds half away from zero: 1.23456 gives 12346 units and 1.23454 gives
  // 12345. Digit strings too long for the range saturate to plus or minus INT64_MAX, never to
  // INT64_MIN.
  struct Case { const char* text; int64_t units; } cases[] = {
      {"0.00", 0},       {"12.34", 123400}, {"-0.01", -100},   {"  5", 50000},
      {"1.23456", 12346}, {"1.23454", 12345}, {"abc", 0},      {"999999999.99", 9999999999900},
      {"99999999999999999999999", INT64_MAX}, {"-99999999999999999999999", -INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::Parse(c.text).units(), c.units) << c.text;

  // 0.1 ten times is exactly 1 in fixed point.
  Currency sum;
  // 0.10 is 1000 units, and ten of them are exactly 10000.
  for (int i = 0; i < 10; ++i) sum += Currency::Parse("0.10");
  EXPECT_EQ(sum, Currency::Parse("1"));
}

TEST(CurrencyTest, TryParseRefusesWhatDoesNotFit) {
  Currency value = Currency::FromUnits(42);
  EXPECT_FALSE(Currency::TryParse("9999999999999999", &value));
  EXPECT_FALSE(Currency::TryParse("99999999999999999999.5", &value));
  // Both refusals left the earlier 42 units in place.
  EXPECT_EQ(value.units(), 42);
  EXPECT_TRUE(Currency::TryParse("922337203685477.5807", &value));
  EXPECT_EQ(value.units(), INT64_MAX);
  // The range is one unit wider below zero than above it.
  EXPECT_TRUE(Currency::TryParse("-922337203685477.5808", &value));
  EXPECT_EQ(value.units(), INT64_MIN);
  // The first four decimals give -9223372036854775807 units and the fifth decimal, a 5, rounds one
  // unit further out to INT64_MIN.
  EXPECT_TRUE(Currency::TryParse("-922337203685477.58075", &value));
  EXPECT_EQ(value.units(), INT64_MIN);
  EXPECT_FALSE(Currency::TryParse("-922337203685477.5809", &value));
  EXPECT_FALSE(Currency::TryParse("922337203685477.5808", &value));
  // The refused texts left the INT64_MIN from the earlier call in place.
  EXPECT_EQ(value.units(), INT64_MIN);
  // The quick path for plain stored amounts and the general rule agree.
  struct Case { const char* text; int64_t units; } cases[] = {
      {"12.34       ", 123400}, {"1.2345      ", 12345}, {"1.23456     ", 12346}, {"7.", 70000},
      {"05", 50000},           {"1.2\t", 12000},       {"12 34", 12340000},      {"1.2 3", 12300},
      {"0.00005", 1},          {"-1.99995", -20000},    {"9E", 90000},          {"", 0},
  };
  // "12 34" and tab-padded texts fail the plain-amount shape and fall back to the general rule,
  // which skips the blanks; an empty text gives 0 units.
  for (const Case& c : cases) {
    ASSERT_TRUE(Currency::TryParse(c.text, &value)) << c.text;
    EXPECT_EQ(value.units(), c.units) << '"' << c.text << '"';
  }
}

TEST(FormatTest, Patterns) {
  struct Case { const char* value; const char* pattern; const char* text; } cases[] = {
      {"0", "#####0.00", "0.00"},        {"12.5", "#####0.00", "12.50"},
      {"-3.456", "#####0.00", "-3.46"},  {"1234567.8", "#####0.00", "1234567.80"},
      {"0.005", "#####0.00", "0.01"},    {"-0.004", "#####0.00", "0.00"},
      {"0", "######.00", ".00"},         {"0.5", "######.00", ".50"},
      {"42", "###0", "42"},              {"0", "###0", "0"},
      {"2.5", "###0", "3"},
  };
  // A leading "0" in the integer part forces one digit, so 0 shows "0.00" but ".00" under
  // "######.00". Trace for -0.004: 40 units round to 0 cents, and a zero result gets no minus
  // sign.
  for (const Case& c : cases) {
    EXPECT_EQ(Format(Currency::Parse(c.value), c.pattern), c.text) << c.value << " " << c.pattern;
  }
  EXPECT_EQ(Format(int64_t{70000}, "###0"), "70000");
  // A whole number has no fraction to round; the pattern's two decimals are filled with zeros.
  EXPECT_EQ(Format(int64_t{-5}, "#####0.00"), "-5.00");
}

// Past four decimals a currency has only zeros to show, and a whole number
// past none: however many decimals a pattern asks for, nothing may wrap.
TEST(FormatTest, ManyDecimals) {
  // `shown` is the text up to its last significant digit; zeros fill up the rest.
  auto padded = [](std::string shown, size_t decimals) {
    // For "1.25" and 5 decimals, two digits follow the point, so three zeros are appended.
    return shown + std::string(decimals - (shown.size() - shown.find('.') - 1), '0');
  };
  struct Case { size_t decimals; const char* value; const char* shown; } currencies[] = {
      {5, "1.25", "1.25"},      {19, "-1.25", "-1.25"},
      {20, "922337203685477.5807", "922337203685477.5807"},
      {21, "-0.0001", "-0.0001"}, {64, "2", "2."}, {70, "-3.5", "-3.5"},
  };
  for (const Case& c : currencies) {
    // A currency shows at most four real decimals; the rest of the pattern's decimals are padded
    // with zeros.
    EXPECT_EQ(Format(Currency::Parse(c.value), "0." + std::string(c.decimals, '0')), padded(c.shown, c.decimals))
        << c.decimals;
  }
  struct WholeCase { size_t decimals; int64_t value; const char* shown; } wholes[] = {
      {19, -7, "-7."}, {20, INT64_MAX, "9223372036854775807."}, {64, INT64_MIN, "-9223372036854775808."},
  };
  for (const WholeCase& c : wholes) {
    // INT64_MIN's magnitude only fits when it is taken as unsigned.
    EXPECT_EQ(Format(c.value, "#." + std::string(c.decimals, '0')), padded(c.shown, c.decimals)) << c.decimals;
  }
}

// Mid is 1-based: a start below 1 counts as 1, a start past the end gives "", and a length running
// past the end is cut to what remains.
TEST(TextTest, TrimAndMid) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Mid("VISA1.ENC", 1, 4), "VISA");
  EXPECT_EQ(Mid("abc", 3, 10), "c");
  EXPECT_EQ(Mid("abc", 4, 1), "");
  EXPECT_EQ(Mid("abc", 2), "bc");
  EXPECT_EQ(Mid("abc", 0, 2), "ab");
  EXPECT_EQ(UCase("visa1.enc"), "VISA1.ENC");
}

}  // namespace
}  // namespace pellmark
