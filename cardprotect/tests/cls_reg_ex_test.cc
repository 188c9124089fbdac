/*
 * Checks clsRegEx's Test, Match, Tokenize and Replace against script-style patterns. It covers the
 * option flags, the count each list result carries in element 0, and replacement tokens. It also
 * covers empty matches, texts of many megabytes, and runaway or invalid patterns, which are
 * expected to throw std::regex_error to the caller.
 */
#include "cardprotect/cls_reg_ex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace pellmark {
namespace {

using ::testing::ElementsAre;

// Element 0 counts the group texts that follow. A pattern with no groups gives "0" even when it
// matches. The groups of every match are gathered only when the fourth and sixth flags are both
// set; either flag alone keeps to the first match.
TEST(ClsRegExTest, TokenizeCollectsCaptureGroups) {
  clsRegEx re;
  const std::string two = "a=1;b=2;";
  const std::string pair = "(\\w)=(\\d)";
  EXPECT_THAT(re.Tokenize("xyz", pair), ElementsAre("0"));
  EXPECT_THAT(re.Tokenize(two, "\\w=\\d"), ElementsAre("0"));  // no groups
  EXPECT_THAT(re.Tokenize(two, pair, false, true), ElementsAre("2", "a", "1"));
  EXPECT_THAT(re.Tokenize(two, pair, false, true, false, true),
              ElementsAre("4", "a", "1", "b", "2"));
  EXPECT_THAT(re.Tokenize(two, pair, false, false, false, true), ElementsAre("2", "a", "1"));
  // A group that takes no part gives an empty text.
  EXPECT_THAT(re.Tokenize("ac", "(a)(b)?(c)"), ElementsAre("3", "a", "", "c"));
}

// The third flag makes the comparison ignore case, and the fifth lets ^ and $ match at line
// breaks.
TEST(ClsRegExTest, OptionsDefaultToFalse) {
  clsRegEx re;
  EXPECT_FALSE(re.Test("VANTOREL", "vantorel"));
  EXPECT_TRUE(re.Test("VANTOREL", "vantorel", true));
  EXPECT_FALSE(re.Test("one\ntwo", "^two$"));
  EXPECT_TRUE(re.Test("one\ntwo", "^two$", false, false, true));
  EXPECT_FALSE(re.Test("a\nb", "a.b"));  // the dot never takes a line break
  EXPECT_TRUE(re.Test("C:/dir/", "/$"));
}

TEST(ClsRegExTest, MatchAndReplace) {
  clsRegEx re;
  EXPECT_THAT(re.Match("a1 b2 c3", "[a-z]\\d"), ElementsAre("1", "a1"));
  EXPECT_THAT(re.Match("a1 b2 c3", "[a-z]\\d", false, true), ElementsAre("3", "a1", "b2", "c3"));
  EXPECT_THAT(re.Match("none", "\\d", false, true), ElementsAre("0"));
  EXPECT_EQ(re.Replace("a1 b2", "<$&>", "\\d"), "a<1> b2");
  EXPECT_EQ(re.Replace("a1 b2", "#", "\\d", false, true), "a# b#");
  EXPECT_EQ(re.Replace("A1 a2", "$1", "(a)\\d", true, true), "A a");
}

TEST(ClsRegExTest, FollowsTheScriptSyntax) {
  clsRegEx re;
  EXPECT_FALSE(re.Test("ab\n", "b$"));  // without multi-line, $ is the very end only
  // With multi-line on, $ also matches before a carriage return.
  EXPECT_TRUE(re.Test("a\r\nb", "a$", false, false, true));
  EXPECT_FALSE(re.Test("a\rb", "a.b"));
  EXPECT_TRUE(re.Test("A", "\\x41"));
  EXPECT_TRUE(re.Test("A", "\\u0041"));
  EXPECT_TRUE(re.Test("CAF\xC9", "\\u00c9$"));
  EXPECT_TRUE(re.Test("x", "[^]"));
  EXPECT_FALSE(re.Test("x", "[]"));
  EXPECT_THAT(re.Tokenize("b", "(a)?\\1b"), ElementsAre("1", ""));  // unset group: empty
  // Empty matches: each position once, then on past it.
  EXPECT_EQ(re.Replace("abc", "-", "x*", false, true), "-a-b-c-");
  EXPECT_THAT(re.Match("ab", "a*", false, true), ElementsAre("3", "a", "", ""));
  // $` gives the text before the match, $' the text after it and $$ one dollar sign; $9 with only
  // one group, and a lone $, stay as written.
  EXPECT_EQ(re.Replace("a1b", "[$`|$'|$$|$9|$]", "(\\d)"), "a[a|b|$|$9|$]b");
  // With eleven groups, $11 is read as group 11, not as group 1 followed by a 1.
  EXPECT_EQ(re.Replace("abcdefghijk", "$11$10", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), "kj");
}

TEST(ClsRegExTest, LongTextsWork) {
  clsRegEx re;
  // 10 << 20 is 10485760 characters. That length is 10240 blocks of 1024, so the global replace of
  // p{1024} below leaves nothing.
  const std::string big(10 << 20, 'p');
  const std::string block = "7C|" + big + "|" + big.substr(1000) + "|00001";
  EXPECT_THAT(re.Tokenize(block, "^(.*)[|](.*)[|](.*)[|](.*)$", true, true, true, false),
              ElementsAre("4", "7C", big, big.substr(1000), "00001"));
  EXPECT_TRUE(re.Test(big + "/", "/$"));
  EXPECT_FALSE(re.Test(big, "q"));
  EXPECT_EQ(re.Replace(big, "", "p{1024}", false, true), "");
  EXPECT_EQ(re.Match(big + "\n" + big, "^p+$", false, true, true).front(), "2");
}

TEST(ClsRegExTest, ARunawayPatternIsTheCallsError) {
  clsRegEx re;
  const std::string text = std::string(40, 'a') + "!";
  // Forty a's followed by ! make these patterns fail only after a vast number of retries; the test
  // expects std::regex_error instead of a call that runs on.
  EXPECT_THROW(re.Test(text, "(a+)+$"), std::regex_error);
  EXPECT_THROW(re.Tokenize(text, "^(\\w+\\s?)*$"), std::regex_error);
  EXPECT_THROW(re.Replace(text, "", "(a|aa)+$", false, true), std::regex_error);
}

TEST(ClsRegExTest, AnInvalidPatternReachesTheCaller) {
  clsRegEx re;
  EXPECT_THROW(re.Test("x", "(unclosed"), std::regex_error);
  EXPECT_THROW(re.Tokenize("x", "[z-a]"), std::regex_error);
}

}  // namespace
}  // namespace pellmark
