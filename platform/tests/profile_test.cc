#include "platform/profile.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using testing::TempDir;

TEST(ProfileTest, ReadsWithWindowsRules) {
  TempDir dir;
  std::string path = dir.Write("a.ini",
                               "; comment\r\n[Other]\r\nPath=wrong\r\n[riradedazi]\r\n"
                               "  PATH =  /srv/tillora/  \r\nQuoted=\"  x  \"\r\n");
  struct Case { const char* section; const char* key; const char* value; } cases[] = {
      {"RiraDedazi", "Path", "/srv/tillora/"},
      {"RIRADEDAZI", "path", "/srv/tillora/"},
      {"Other", "Path", "wrong"},
      {"RiraDedazi", "Quoted", "  x  "},
      {"RiraDedazi", "Missing", "dflt"},
      {"Nope", "Path", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", path), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", dir.File("missing.ini")), "dflt");
}

TEST(ProfileTest, CutsToBuffer) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[S]\nK=" + std::string(300, 'v') + "\n");
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", path, 255), std::string(254, 'v'));
}

TEST(ProfileTest, WriteCreatesFileSectionAndKey) {
  TempDir dir;
  std::string path = dir.File("new.ini");
  ASSERT_TRUE(WritePrivateProfileString("RiraDedazi", "Path", "/a/", path));
  EXPECT_EQ(dir.Read("new.ini"), "[RiraDedazi]\r\nPath=/a/\r\n");
  ASSERT_TRUE(WritePrivateProfileString("RiraDedazi", "Other", "1", path));
  ASSERT_TRUE(WritePrivateProfileString("Second", "K", "v", path));
  EXPECT_EQ(dir.Read("new.ini"), "[RiraDedazi]\r\nPath=/a/\r\nOther=1\r\n[Second]\r\nK=v\r\n");
}

TEST(ProfileTest, WriteKeepsOtherLinesByteForByte) {
  TempDir dir;
  std::string before = "; keep me  \n[A]\nx = 1\n\n[RiraDedazi]\npath=/old/\nz=2\n\n[B]\ny=3";
  std::string path = dir.Write("a.ini", before);
  ASSERT_TRUE(WritePrivateProfileString("riradedazi", "Path", "/new/", path));
  ASSERT_TRUE(WritePrivateProfileString("A", "w", "4", path));
  EXPECT_EQ(dir.Read("a.ini"),
            "; keep me  \n[A]\nx = 1\nw=4\n\n[RiraDedazi]\nPath=/new/\nz=2\n\n[B]\ny=3");
}

TEST(ProfileTest, RefusesLineBreaksAndFailedRenameKeepsFile) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[S]\nK=old\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\r\nInjected=1", path));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\nb", path));
  EXPECT_EQ(dir.Read("a.ini"), "[S]\nK=old\n");
}

}  // namespace
}  // namespace pellmark
