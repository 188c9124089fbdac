/*
 * Checks clsUtil's stateless services against worked cases, and round-trips one key through a
 * settings file in a temporary folder.
 */
#include "exporter/core/cls_util.h"

#include <gtest/gtest.h>

#include "platform/veve32.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

// " VISA" keeps its leading blank as an element, so no trimmed value can match it; an empty list
// matches nothing.
TEST(ClsUtilTest, InArrayTrimsTheValueButNotTheElements) {
  const std::vector<std::string> items = {" VISA", "MC"};
  EXPECT_FALSE(clsUtil::InArray(items, "  visa "));
  EXPECT_TRUE(clsUtil::InArray({"Visa"}, " VISA"));
  EXPECT_TRUE(clsUtil::InArray(items, " mc"));
  EXPECT_FALSE(clsUtil::InArray({}, "MC"));
}

// "Account" is only a prefix of a column name, and a prefix does not count.
TEST(ClsUtilTest, FieldExistsComparesTrimmedNamesWithoutCase) {
  Recordset rs({"Number", "Account Number"}, {});
  EXPECT_TRUE(clsUtil::FieldExists(rs, "  account number "));
  EXPECT_TRUE(clsUtil::FieldExists(rs, "NUMBER"));
  EXPECT_FALSE(clsUtil::FieldExists(rs, "Account"));
}

// Blanks are removed before the transform, so the spaced number scrambles exactly as the bare one
// does under Encrypt2, and a second pass with the same key restores it.
TEST(ClsUtilTest, Encrypt2TextDropsEveryBlankAndTurnsBack) {
  EXPECT_EQ(clsUtil::Encrypt2Text("    ", "key"), "");
  std::string without = "4111111111111111";
  Encrypt2(without, "key");
  const std::string scrambled = clsUtil::Encrypt2Text(" 4111 1111 1111 1111 ", "key");
  EXPECT_EQ(scrambled, without);
  EXPECT_NE(scrambled, "4111111111111111");
  EXPECT_EQ(clsUtil::Encrypt2Text(scrambled, "key"), "4111111111111111");
}

// Codes are trimmed but neither case-folded nor read as numbers: "Zi" and "zi", "R0" and "r0", and
// "5" and "05" each fall in different classes.
TEST(ClsUtilTest, ActionClassesFollowTheTable) {
  const struct {
    const char* code;
    int expected;
  } cases[] = {
      {" 5 ", 0}, {"05", -1}, {"17", 0},  {"18", 4},  {"19", 0},  {"R0", 0},  {"RO", 4},
      {"OJ", 1},  {"0J", -1}, {"0I", 4},  {"OK", 1},  {"ZI", 6},  {"Zi", 6},  {"zi", -1},
      {"Zm", 6},  {"ZM", 6},  {"95", 2},  {"75", 3},  {"84", 7},  {"39", 8},  {"M1", 9},
      {"90", 9},  {"", -1},   {"32", -1}, {"35", -1}, {"40", -1}, {"45", -1}, {"47", -1},
      {"55", -1}, {"76", -1}, {"85", -1}, {"91", -1}, {"99", -1}, {"r0", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clsUtil::GetActionClass(c.code), c.expected) << "code '" << c.code << "'";
  }
}

TEST(ClsUtilTest, CenterOverFormPutsTheCentresTogetherRoundingHalvesToEven) {
  const WindowRect parent{1200, 900, 9000, 6000};
  WindowRect child = clsUtil::CenterOverForm(parent, {0, 0, 3001, 2001});
  // Parent centre 5700, 3900; half of 3001 is 1500.5, so 4199.5 goes to 4200.
  EXPECT_EQ(child.left, 4200);
  EXPECT_EQ(child.top, 2900);  // 3900 - 1000.5 = 2899.5, to the even 2900
  EXPECT_EQ(child.width, 3001);
  // A parent past the 16-bit range is placed without overflow.
  child = clsUtil::CenterOverForm({40000, 0, 9000, 6000}, {0, 0, 3000, 2000});
  // That is the parent centre 44500 minus half the child's 3000.
  EXPECT_EQ(child.left, 43000);  // centre 44500
  // (15000 - 1000) / 2 = 7000 and (10000 - 500) / 2 = 4750.
  WindowRect centred = clsUtil::CenterForm({5, 5, 1000, 500}, 15000, 10000);
  EXPECT_EQ(centred.left, 7000);
  EXPECT_EQ(centred.top, 4750);
}

// The key is read back with different case, the stored value has lost its blanks, and a
// 300-character value comes back cut to 254.
TEST(ClsUtilTest, SettingsKeysRoundTripTrimmedAndCut) {
  testing::TempDir dir;
  clsUtil util(dir.path() + "/");
  EXPECT_EQ(util.ReadSetting("Processor"), "");  // no file
  ASSERT_TRUE(util.WriteSetting("Processor", "  VISA  "));
  EXPECT_EQ(util.ReadSetting("processor"), "VISA");
  EXPECT_NE(dir.Read("Skelform.ini").find("[Skelmet]"), std::string::npos);
  ASSERT_TRUE(util.WriteSetting("User", std::string(300, 'u')));
  EXPECT_EQ(util.ReadSetting("User"), std::string(254, 'u'));
}

}  // namespace
}  // namespace pellmark
