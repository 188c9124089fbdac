#include "settlement/settings.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "settlement/shared_procedures.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("WINDIR", (dir_.path() + "/win").c_str(), 1); }
  void TearDown() override { ::unsetenv("WINDIR"); }
  testing::TempDir dir_;
};

TEST_F(SettingsTest, MissingFileGivesEmptyAndWriteCreatesIt) {
  EXPECT_EQ(GetIniSetting("Path"), "");
  EXPECT_FALSE(dir_.Exists("win/Pellmark.ini"));
  ASSERT_TRUE(WriteIniSetting("Path", "/opt/tillora/"));
  EXPECT_EQ(dir_.Read("win/Pellmark.ini"), "[RiraDedazi]\r\nPath=/opt/tillora/\r\n");
  EXPECT_EQ(GetIniSetting("Path"), "/opt/tillora/");
}

TEST_F(SettingsTest, ValuesAreTrimmedAndCut) {
  dir_.Write("win/pellmark.INI", "[RiraDedazi]\r\nPath=   /a b/   \r\nLong=" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(GetIniSetting("Path"), "/a b/");
  EXPECT_EQ(GetIniSetting("Long"), std::string(254, 'x'));
  // The file found case-insensitively is the one written back.
  ASSERT_TRUE(WriteIniSetting("Path", "/b/"));
  EXPECT_FALSE(dir_.Exists("win/Pellmark.ini"));
  EXPECT_EQ(GetIniSetting("Path"), "/b/");
}

TEST(SharedTextTest, StripNullQTrimRemoveSpaces) {
  EXPECT_EQ(StripNull("abc"), "abc");
  EXPECT_EQ(StripNull(std::string("\0abc", 4)), "");
  EXPECT_EQ(StripNull(std::string("ab\0c", 4)), "ab");
  EXPECT_EQ(QTrim("  x y  "), "x y");
  EXPECT_EQ(RemoveSpaces(" a b c "), "abc");
  EXPECT_EQ(RemoveSpaces("abc"), "abc");
}

}  // namespace
}  // namespace pellmark
