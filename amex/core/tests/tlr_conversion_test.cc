/*
 * Tests TlrConversion's Base64 encoding and decoding, where each call returns a status that
 * Error() also reports and leaves its output in ResultString(). The cases show 0 for success and 1
 * for empty input, which clears the result. They show 2 for a rejected character, which keeps the
 * earlier result, and 3 for a leftover single character, whose full groups still decode.
 */
#include "amex/core/tlr_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmark {
namespace {

struct Case {
  std::string input;
  bool wrap;
  std::string result;
  int error;
};

// The unwrapped encoding of `input`.
std::string Plain(const std::string& input) {
  TlrConversion conv;
  EXPECT_EQ(conv.Base64EncodeString(input), 0);
  return conv.ResultString();
}

TEST(TlrConversionTest, Encode) {
  const std::string sixty(60, 'x'), fifty_seven(57, 'z'), hundred_fourteen(114, 'y');
  // The size checks show that the default call adds no line breaks: 60 bytes encode to 80
  // characters, 57 to 76 and 114 to 152.
  const std::string p80 = Plain(sixty), p76 = Plain(fifty_seven), p152 = Plain(hundred_fourteen);
  ASSERT_EQ(p80.size(), 80u);
  ASSERT_EQ(p76.size(), 76u);
  ASSERT_EQ(p152.size(), 152u);
  // With wrap, 80 characters break after 76 with no final CR LF, exactly 76 get no break, and 152
  // end each of their two lines with CR LF.
  const Case cases[] = {
      {"abc", false, "YWJj", 0},
      {"ab", false, "YWI=", 0},
      {"a", false, "YQ==", 0},
      {std::string("\xFF\x00\x80", 3), false, "/wCA", 0},
      {sixty, true, p80.substr(0, 76) + "\r\n" + p80.substr(76), 0},
      {fifty_seven, true, p76, 0},
      {hundred_fourteen, true, p152.substr(0, 76) + "\r\n" + p152.substr(76) + "\r\n", 0},
  };
  for (const Case& c : cases) {
    TlrConversion conv;
    EXPECT_EQ(conv.Base64EncodeString(c.input, c.wrap), c.error) << c.input;
    EXPECT_EQ(conv.Error(), c.error);
    EXPECT_EQ(conv.ResultString(), c.result) << c.input;
  }
}

TEST(TlrConversionTest, Decode) {
  // Padding is optional, and a CR LF pair inside the text is skipped.
  const Case cases[] = {
      {"YWJj", false, "abc", 0},
      {"YWI", false, "ab", 0},
      {"YWI=", false, "ab", 0},
      {"YQ==", false, "a", 0},
      {"YWJjZ", false, "abc", 3},
      {"YW:j", false, "a`#", 0},  // ":" counts as "A": the bytes of "YWAj"
      {"YW\r\nJj", false, "abc", 0},
      {"/wCA", false, std::string("\xFF\x00\x80", 3), 0},
  };
  for (const Case& c : cases) {
    TlrConversion conv;
    EXPECT_EQ(conv.Base64DecodeString(c.input), c.error) << c.input;
    EXPECT_EQ(conv.Error(), c.error);
    EXPECT_EQ(conv.ResultString(), c.result) << c.input;
  }
}

TEST(TlrConversionTest, RoundTripOfEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TlrConversion conv;
  ASSERT_EQ(conv.Base64EncodeString(all, true), 0);
  ASSERT_EQ(conv.Base64DecodeString(conv.ResultString()), 0);
  EXPECT_EQ(conv.ResultString(), all);
}

TEST(TlrConversionTest, FailuresKeepTheEarlierResult) {
  // A bare LF is rejected even though CR LF is skipped, as are a blank, a byte above 127 and {.
  for (const char* bad : {"YW Jj", "YW\nJj", "YW\x80Jj", "YW{j"}) {
    TlrConversion conv;
    ASSERT_EQ(conv.Base64DecodeString("YWJj"), 0);
    EXPECT_EQ(conv.Base64DecodeString(bad), 2) << bad;
    EXPECT_EQ(conv.Error(), 2);
    EXPECT_EQ(conv.ResultString(), "abc");
  }
}

TEST(TlrConversionTest, EmptyInputClearsTheResult) {
  TlrConversion conv;
  conv.Base64EncodeString("abc");
  EXPECT_EQ(conv.Base64EncodeString(""), 1);
  EXPECT_EQ(conv.ResultString(), "");
  conv.Base64EncodeString("abc");
  EXPECT_EQ(conv.Base64DecodeString(""), 1);
  EXPECT_EQ(conv.Error(), 1);
  EXPECT_EQ(conv.ResultString(), "");
}

}  // namespace
}  // namespace pellmark
