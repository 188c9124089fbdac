/*
 * Tests TlrConversion's Base64 encoding and decoding through three things: each call's return
 * code, Error(), and ResultString(). Error() always repeats the code of the last call. A call that
 * returns 0 replaces the result. An empty input returns 1 and clears the result. A rejected
 * character returns 2 and keeps the earlier result. When wrapping is asked for, encoding breaks
 * its output after every full 76 characters with CR LF.
 */
#include "amex/tlr_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmark {
namespace {

// `error` is the code each call must return. In the Encode cases, an empty `result` skips the text
// comparison.
struct Case {
  std::string input;
  bool wrap;
  std::string result;
  int error;
};

TEST(TlrConversionTest, Encode) {
  const std::string sixty(60, 'x');
  TlrConversion once;
  ASSERT_EQ(once.Base64EncodeString(sixty), 0);
  // 60 bytes are 20 groups of three, so they encode to 80 characters. The wrapped cases below are
  // built from this unwrapped text.
  const std::string plain80 = once.ResultString();
  ASSERT_EQ(plain80.size(), 80u);
  ASSERT_EQ(once.Base64EncodeString(std::string(114, 'y')), 0);
  const std::string plain152 = once.ResultString();

  const Case cases[] = {
      {"abc", false, "YWJj", 0},
      {"ab", false, "YWI=", 0},
      {"a", false, "YQ==", 0},
      {"\xFF\x00\x80", false, "/wCA", 0},
      {sixty, false, plain80, 0},
      {sixty, true, plain80.substr(0, 76) + "\r\n" + plain80.substr(76), 0},
      {std::string(57, 'z'), true, std::string(), 0},  // exactly 76: no break, checked below
      {std::string(114, 'y'), true, plain152.substr(0, 76) + "\r\n" + plain152.substr(76) + "\r\n", 0},
  };
  for (const Case& c : cases) {
    TlrConversion conv;
    EXPECT_EQ(conv.Base64EncodeString(c.input, c.wrap), c.error) << c.input;
    EXPECT_EQ(conv.Error(), c.error);
    if (!c.result.empty()) EXPECT_EQ(conv.ResultString(), c.result) << c.input;
    if (c.input.size() == 57) {
      EXPECT_EQ(conv.ResultString().size(), 76u);
      EXPECT_EQ(conv.ResultString().find('\r'), std::string::npos);
    }
  }
}

// "YWI" decodes without padding. "YWJjZ" returns 3 but still yields "abc" from its full groups.
// The CR LF in "YW\r\nJj" is skipped.
TEST(TlrConversionTest, Decode) {
  const Case cases[] = {
      {"YWJj", false, "abc", 0},
      {"YWI", false, "ab", 0},
      {"YWI=", false, "ab", 0},
      {"YQ==", false, "a", 0},
      {"YWJjZ", false, "abc", 3},
      {"YW:j", false, "abc", 0},  // ":" counts as "A": same bits as "YWAj"
      {"YW\r\nJj", false, "abc", 0},
      {"/wCA", false, std::string("\xFF\x00\x80", 3), 0},
  };
  for (const Case& c : cases) {
    TlrConversion conv;
    EXPECT_EQ(conv.Base64DecodeString(c.input), c.error) << c.input;
    EXPECT_EQ(conv.Error(), c.error);
    // The ":" case is compared with the decode of "YWAj" rather than with fixed text.
    if (c.input == "YW:j") {
      TlrConversion same;
      same.Base64DecodeString("YWAj");
      EXPECT_EQ(conv.ResultString(), same.ResultString());
    } else {
      EXPECT_EQ(conv.ResultString(), c.result) << c.input;
    }
  }
}

// 256 bytes encode to 344 characters, so the wrapped text holds breaks. The decode must skip them
// to give back every byte.
TEST(TlrConversionTest, RoundTripOfEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TlrConversion conv;
  ASSERT_EQ(conv.Base64EncodeString(all, true), 0);
  ASSERT_EQ(conv.Base64DecodeString(conv.ResultString()), 0);
  EXPECT_EQ(conv.ResultString(), all);
}

// A space, a bare LF, a high byte and "{" are each rejected, unlike the CR LF pair.
TEST(TlrConversionTest, FailuresKeepTheEarlierResult) {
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
