/*
 * Checks the settlement code-table helpers: processor code and number lookup, decoding a number
 * into a two-character code, transaction-type and card-type names, amounts to cents, and
 * overpunched signed digits. Several helpers report through an optional error out-parameter set to
 * kCodeTableOk, kCodeTableInvalidCall or kCodeTableOverflow. Some rewrite their string argument in
 * place, so the tests check both the result and the argument afterwards.
 */
#include "settlement/code_tables.h"

#include <gtest/gtest.h>

namespace pellmark {
namespace {

TEST(ProcessorTableTest, CodesAndNumbersMapBothWays) {
  // Numbers 13 and 14 have no code; their empty entries are skipped in the reverse check because
  // "" must map to -1.
  const char* codes[33] = {"CES",  "FDR",  "FDC",  "MAPP", "NB",   "NDC",  "GSAR", "AMEX", "NVUS",
                           "VISA", "FDCN", "RBOC", "TELM", "",     "",     "MDI",  "NPC",  "ECHO",
                           "TMH",  "NOVA", "BPS",  "ASI",  "CCRD", "FTMS", "MVRK", "BMON", "LYNK",
                           "IPGS", "MPS",  "ENCN", "BPAS", "ADSI", "FHAW"};
  for (int number = 0; number < 33; ++number) {
    EXPECT_EQ(GetProcessorCode(number), codes[number]) << number;
    if (*codes[number] != '\0') {
      EXPECT_EQ(GetProcessorIndex(codes[number]), number);
    }
  }
  for (int unassigned : {-1, 13, 14, 33, 1000}) EXPECT_EQ(GetProcessorCode(unassigned), "");
  // The reverse lookup is exact, so another case, surrounding blanks or an unknown code all give
  // -1.
  for (const char* code : {"HPTS", "visa", " VISA", "VISA ", ""}) {
    EXPECT_EQ(GetProcessorIndex(code), -1) << code;
  }
}

TEST(DecodeCharCodePairTest, TakesFirstAndLastTwoDigits) {
  struct Case {
    int16_t value;
    std::string text;
  } cases[] = {
      {4950, "12"}, {5051, "23"}, {4948, "10"}, {4986, "1V"},
      {65, std::string("AA")}, {5, std::string("\x05\x05")}, {0, std::string(2, '\0')},
      {100, std::string("\x0a\x00", 2)}, {32767, std::string("\x20\x43")},
  };
  // The leading two digits, or fewer, and the last two digits each become one character code: 4950
  // gives 49 and 50, "12"; 100 gives 10 and 00; a one-digit 5 gives 5 twice.
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(DecodeCharCodePair(c.value, &error), c.text) << c.value;
    EXPECT_EQ(error, kCodeTableOk);
  }
  int error = 0;
  // A negative value is an invalid call and yields "".
  EXPECT_EQ(DecodeCharCodePair(-4950, &error), "");
  EXPECT_EQ(error, kCodeTableInvalidCall);
}

TEST(GetTransTypeNameTest, NamesCodesAndDecodesLongOnes) {
  struct Case {
    const char* code;
    const char* name;
    std::string code_after;
    int error;
  } cases[] = {
      {"1", "Sale", "1", kCodeTableOk},
      {"2", "Credit", "2", kCodeTableOk},
      {"10", "Post-Auth PCard", "10", kCodeTableOk},
      {"11", "Reversal", "11", kCodeTableOk},
      {"12", "Unkn", "12", kCodeTableOk},
      {"13", "Gratuity", "13", kCodeTableOk},
      {"18", "Gift Card Balance", "18", kCodeTableOk},
      {"23", "Double ID", "23", kCodeTableOk},
      {"24", "Unkn", "24", kCodeTableOk},
      {" 7 ", "Void Post-Auth", " 7 ", kCodeTableOk},
      {"", "Unkn", "", kCodeTableOk},
      {"ab", "Unkn", "ab", kCodeTableOk},
      {"sale", "Unkn", std::string(2, '\0'), kCodeTableOk},
      {"4953", "Book", "15", kCodeTableOk},
      {"5051", "Double ID", "23", kCodeTableOk},
      {" 4950 ", "Unkn", "12", kCodeTableOk},
      {"4986", "Unkn", "1V", kCodeTableOk},
      {"4950.4", "Unkn", "12", kCodeTableOk},
      {"32767", "Unkn", "\x20\x43", kCodeTableOk},
      {"32768", "", "32768", kCodeTableOverflow},
      {"-4950", "", "-4950", kCodeTableInvalidCall},
  };
  // Only a code longer than two characters after trimming is rewritten. Such a code is read as a
  // number and decoded into a pair, so "4953" becomes "15" before its name is found. Text that is
  // not a number reads as 0 and becomes two NULs, and a fraction is dropped. A value above int16
  // or below zero leaves the code untouched, with an empty name and an error.
  for (const Case& c : cases) {
    std::string code = c.code;
    int error = -1;
    EXPECT_EQ(GetTransTypeName(code, &error), c.name) << c.code;
    EXPECT_EQ(code, c.code_after) << c.code;
    EXPECT_EQ(error, c.error) << c.code;
  }
}

TEST(GetCardTypeTest, RangesInTableOrderWithInclusiveBounds) {
  struct Case {
    const char* card;
    const char* type;
  } cases[] = {
      {"2014", "ENRT"}, {"2015", "ENRT"}, {"2016", "UnKn"}, {"2140", "ENRT"}, {"2150", "ENRT"},
      {"3000", "DCCB"}, {"3059", "DCCB"}, {"3060", "UnKn"}, {"3650", "DCCB"}, {"3899", "DCCB"},
      {"3400", "AMEX"}, {"3499", "AMEX"}, {"3500", "UnKn"}, {"3799", "AMEX"},
      {"4000", "Visa"}, {"4999", "Visa"}, {"5099", "UnKn"}, {"5100", "MC  "}, {"5599", "MC  "},
      {"5600", "UnKn"}, {"6011", "Disc"}, {"6012", "UnKn"}, {"3930", "CBLN"}, {"3949", "CBLN"},
      {"1800", "JAL "}, {"2131", "JAL "}, {"5610", "ABC "}, {"3528", "JCB "}, {"3589", "JCB "},
      {"3590", "UnKn"}, {"3095", "UnKn"}, {"3088", "JCB "}, {"3102", "JCB "}, {"3112", "JCB "},
      {"3159", "JCB "}, {"3337", "JCB "}, {"3349", "JCB "}, {"", "UnKn"}, {"    ", "UnKn"},
      {"41", "UnKn"}, {"ABCD4111", "UnKn"},
      {"4111111111111111", "Visa"}, {"  371449635398431 ", "AMEX"}, {"6011000990139424", "Disc"},
  };
  // After trimming, the first four digits are matched against ranges that include both bounds, and
  // names are four characters padded with blanks. Fewer than four digits, or leading letters, give
  // "UnKn".
  for (const Case& c : cases) EXPECT_EQ(GetCardType(c.card), c.type) << "'" << c.card << "'";
}

TEST(AmountToCentsTest, WholeCentsOfAtLeastThreeDigits) {
  struct Case {
    const char* amount;
    const char* cents;
    const char* trimmed;
  } cases[] = {
      {"12.5", "1250", "12.5"},  {"0.07", "007", "0.07"},   {"3", "300", "3"},
      {"-1.5", "-150", "-1.5"},  {" 12.345 ", "1235", "12.345"}, {"12.344", "1234", "12.344"},
      {"-0.005", "-001", "-0.005"}, {"abc", "000", "abc"},     {"12.5abc", "1250", "12.5abc"},
      {".5", "050", ".5"},       {"", "", ""},             {"   ", "", ""},
      {"99999999.99", "9999999999", "99999999.99"},
      {"1234567890123456", "", "1234567890123456"},
  };
  // The amount is rounded to whole cents, half a cent away from zero (12.345 gives 1235, -0.005
  // gives -001), and zero-padded to three digits. The argument is trimmed in place; trailing junk
  // is ignored, and blank or overlong input gives "".
  for (const Case& c : cases) {
    std::string amount = c.amount;
    EXPECT_EQ(AmountToCents(amount), c.cents) << c.amount;
    EXPECT_EQ(amount, c.trimmed);
  }
}

TEST(OverpunchTest, LastDigitCarriesTheSign) {
  const std::string positive = "{ABCDEFGHI";
  const std::string negative = "}JKLMNOPQR";
  for (int d = 0; d < 10; ++d) {
    std::string digits = "00000000012" + std::to_string(d);
    // The last digit d is replaced by the d-th character of the sign's table; a non-digit last
    // character becomes a NUL, as the "12X" case shows.
    EXPECT_EQ(OverpunchPositive(digits), "00000000012" + positive.substr(d, 1));
    EXPECT_EQ(OverpunchNegative(digits), "00000000012" + negative.substr(d, 1));
  }
  EXPECT_EQ(OverpunchPositive("0"), "{");
  EXPECT_EQ(OverpunchNegative("0"), "}");
  EXPECT_EQ(OverpunchPositive("12X"), std::string("12\0", 3));

  int error = 0;
  EXPECT_EQ(OverpunchPositive("", &error), "");
  EXPECT_EQ(error, kCodeTableInvalidCall);
  // Input must hold 1 to 255 characters: empty input is an invalid call, 256 characters overflow,
  // and both give "".
  EXPECT_EQ(OverpunchNegative(std::string(256, '1'), &error), "");
  EXPECT_EQ(error, kCodeTableOverflow);
  EXPECT_EQ(OverpunchNegative(std::string(255, '1'), &error).size(), 255u);
  EXPECT_EQ(error, kCodeTableOk);
}

}  // namespace
}  // namespace pellmark
