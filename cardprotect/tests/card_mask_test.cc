/*
 * Checks MaskCardNumber against a table of inputs: each call returns the number with its middle
 * replaced by dots and also trims blanks from the string it was given, so both the result and the
 * argument are compared.
 */
#include "cardprotect/card_mask.h"

#include <gtest/gtest.h>

namespace pellmark {
namespace {

TEST(MaskCardNumberTest, KeepsEndsAndTrimsInPlace) {
  // The lengths show the masking rule: up to 4 characters come back whole, 5 to 8 keep two at each
  // end (8 gives 41....11), and 9 or more keep four (16 gives 4111, eight dots, 1111).
  struct Case {
    const char* card;
    const char* masked;
    const char* trimmed;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"4111", "4111", "4111"},
      {" 41111 ", "41.11", "41111"},
      {"41111111", "41....11", "41111111"},
      {"411111111", "4111.1111", "411111111"},
      {"4111111111", "4111..1111", "4111111111"},
      {"4111111111111111", "4111........1111", "4111111111111111"},
  };
  for (const Case& c : cases) {
    std::string card = c.card;
    EXPECT_EQ(MaskCardNumber(card), c.masked) << c.card;
    EXPECT_EQ(card, c.trimmed);
  }
}

}  // namespace
}  // namespace pellmark
