/*
 * Checks that ParseBatchNumber, the fast reader for numeric batch fields, gives the same Currency
 * as Currency::Parse on valid and malformed text alike. It also checks that ParseBatchNumber
 * refuses values too large to hold.
 */
#include "settlement/batch_number.h"

#include <gtest/gtest.h>

#include "platform/vb.h"

namespace pellmark {
namespace {

// The fast reader must agree with the general one on every shape of text a
// batch field can hold.
TEST(ParseBatchNumberTest, AgreesWithCurrencyParse) {
  for (const char* text :
       {"", "   ", "abc", "CR", "9E", "5A", "  12.34", "12.34  ", "-5", "+5", " - 5", "1 2 . 3 4",
        "1.23456", "1.23455", "1.23449", "-1.99995", "12.3.4", ".5", "-.5", "1e5", "\t7", "0.00",
        "00001250", "999999999999", "123456789.5", "-", ".", "0.00005", "7-", "12.34       ",
        "1.2345      ", "1.23456     ", "7.", "5 ", "05", "99999999999999", "12 34", "1.2 3",
        "1.23.4", "1.2\t", "12ab", "-12.34      "}) {
    Currency fast;
    // Every text here, including malformed ones, must be accepted; only the parsed value has to
    // match the general parser.
    ASSERT_TRUE(ParseBatchNumber(text, &fast)) << "'" << text << "'";
    EXPECT_EQ(fast, Currency::Parse(text)) << "'" << text << "'";
  }
}

TEST(ParseBatchNumberTest, RefusesWhatDoesNotFit) {
  Currency value = Currency::FromUnits(42);
  EXPECT_FALSE(ParseBatchNumber("9999999999999999", &value));
  EXPECT_FALSE(ParseBatchNumber("99999999999999999999.5", &value));
  // A refused parse leaves the output value as it was.
  EXPECT_EQ(value.units(), 42);
  EXPECT_TRUE(ParseBatchNumber("922337203685477.5807", &value));
  // This text holds exactly INT64_MAX units, the largest value that fits, so the value has four
  // decimal places; the two refused texts above exceed it.
  EXPECT_EQ(value.units(), INT64_MAX);
}

}  // namespace
}  // namespace pellmark
