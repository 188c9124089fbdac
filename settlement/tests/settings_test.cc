/*
 * Checks that GetIniSetting and WriteIniSetting keep Pellmark.ini under the WINDIR folder. A
 * missing file reads as empty and is created on write, and values are trimmed and cut to 254
 * characters. A differently cased file is found and written back, and the folder chain under HOME
 * is created when WINDIR is unset. A read-only file gives error 75. It also covers the StripNull,
 * QTrim and RemoveSpaces text helpers.
 */
#include "settlement/settings.h"

#include <sys/stat.h>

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
  // The 300-character value is read back as 254 characters.
  dir_.Write("win/pellmark.INI", "[RiraDedazi]\r\nPath=   /a b/   \r\nLong=" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(GetIniSetting("Path"), "/a b/");
  EXPECT_EQ(GetIniSetting("Long"), std::string(254, 'x'));
  // The file found case-insensitively is the one written back.
  ASSERT_TRUE(WriteIniSetting("Path", "/b/"));
  // Writing goes to the lowercase-named file already there, so no second file appears.
  EXPECT_FALSE(dir_.Exists("win/Pellmark.ini"));
  EXPECT_EQ(GetIniSetting("Path"), "/b/");
}

// With WINDIR and XDG_CONFIG_HOME unset, the file lands in the config folder under HOME, and every
// missing folder on the way is created. HOME is restored afterwards.
TEST_F(SettingsTest, FreshAccountGetsTheWholeFolderChain) {
  ::unsetenv("WINDIR");
  const char* home = std::getenv("HOME");
  const std::string saved_home = home == nullptr ? "" : home;
  ::setenv("HOME", (dir_.path() + "/home/clerk").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_TRUE(WriteIniSetting("Path", "/opt/tillora/"));
  EXPECT_EQ(dir_.Read("home/clerk/.config/Quenvale/Pellmark.ini"), "[RiraDedazi]\r\nPath=/opt/tillora/\r\n");
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(SettingsTest, ReportsWhyNothingWasStored) {
  dir_.Write("win/Pellmark.ini", "[RiraDedazi]\r\nPath=/a/\r\n");
  ::chmod(dir_.File("win/Pellmark.ini").c_str(), 0444);
  int error = 0;
  EXPECT_FALSE(WriteIniSetting("Path", "/b/", &error));
  EXPECT_EQ(error, 75);
  EXPECT_EQ(GetIniSetting("Path"), "/a/");
}

TEST(SharedTextTest, StripNullQTrimRemoveSpaces) {
  EXPECT_EQ(StripNull("abc"), "abc");
  // StripNull keeps only what comes before the first NUL, so a leading NUL leaves nothing.
  EXPECT_EQ(StripNull(std::string("\0abc", 4)), "");
  EXPECT_EQ(StripNull(std::string("ab\0c", 4)), "ab");
  EXPECT_EQ(QTrim("  x y  "), "x y");
  EXPECT_EQ(RemoveSpaces(" a b c "), "abc");
  EXPECT_EQ(RemoveSpaces("abc"), "abc");
}

}  // namespace
}  // namespace pellmark
