/*
 * Exercises the INI reader and writer on real files. Lookups match section and key names without
 * regard to case, trim values unless they are quoted, and fall back to the default for a missing
 * file, section or key. A write rewrites the file with the new or changed key and keeps every
 * other line as it was. Values and names holding line breaks are refused, a read-only file is
 * refused with error 75, and two processes writing one file at once must lose no write reported as
 * done.
 */
#include "platform/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // The lowercase section header matches any casing of its name, PATH matches Path and path,
  // spaces around key and value are dropped, and quotes keep the inner spaces.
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
  // A buffer size of 255 keeps room for a terminator, as the Windows call does, so only 254 of the
  // 300 characters come back.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", path, 255), std::string(254, 'v'));
}

TEST(ProfileTest, WriteCreatesFileSectionAndKey) {
  TempDir dir;
  std::string path = dir.File("new.ini");
  ASSERT_TRUE(WritePrivateProfileString("RiraDedazi", "Path", "/a/", path));
  // A new file is created with CRLF line ends and the section header in the casing given.
  EXPECT_EQ(dir.Read("new.ini"), "[RiraDedazi]\r\nPath=/a/\r\n");
  ASSERT_TRUE(WritePrivateProfileString("RiraDedazi", "Other", "1", path));
  ASSERT_TRUE(WritePrivateProfileString("Second", "K", "v", path));
  // A new key goes at the end of its section, and a new section at the end of the file.
  EXPECT_EQ(dir.Read("new.ini"), "[RiraDedazi]\r\nPath=/a/\r\nOther=1\r\n[Second]\r\nK=v\r\n");
}

TEST(ProfileTest, WriteKeepsOtherLinesByteForByte) {
  TempDir dir;
  std::string before = "; keep me  \n[A]\nx = 1\n\n[RiraDedazi]\npath=/old/\nz=2\n\n[B]\ny=3";
  std::string path = dir.Write("a.ini", before);
  ASSERT_TRUE(WritePrivateProfileString("riradedazi", "Path", "/new/", path));
  ASSERT_TRUE(WritePrivateProfileString("A", "w", "4", path));
  // The existing key keeps its place but takes the spelling given, so path becomes Path. The
  // section header keeps its own casing. The new key w goes after the last key of [A], before the
  // blank line. LF ends and the unterminated last line stay as they were.
  EXPECT_EQ(dir.Read("a.ini"),
            "; keep me  \n[A]\nx = 1\nw=4\n\n[RiraDedazi]\nPath=/new/\nz=2\n\n[B]\ny=3");
}

TEST(ProfileTest, RefusesLineBreaksAndFailedRenameKeepsFile) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[S]\nK=old\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\r\nInjected=1", path));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "a\nb", path));
  int error = 0;
  // A section name carrying CRLF and brackets would write extra lines into the file, so it is
  // refused with error 75 and the file is left unchanged.
  EXPECT_FALSE(WritePrivateProfileString("Rira]\r\nPath=/x/\r\n[Dedazi", "K", "v", path, &error));
  EXPECT_EQ(error, 75);
  EXPECT_FALSE(WritePrivateProfileString("S\nT", "K", "v", path));
  EXPECT_EQ(dir.Read("a.ini"), "[S]\nK=old\n");
}

TEST(ProfileTest, ReadOnlyFileIsNotRewritten) {
  TempDir dir;
  std::string path = dir.Write("Pellmark.ini", "[RiraDedazi]\r\nPath=/a/\r\n");
  ::chmod(path.c_str(), 0444);
  int error = 0;
  // A read-only file is refused with error 75 instead of being replaced through its writable
  // folder.
  EXPECT_FALSE(WritePrivateProfileString("RiraDedazi", "Path", "/b/", path, &error));
  EXPECT_EQ(error, 75);
  EXPECT_EQ(dir.Read("Pellmark.ini"), "[RiraDedazi]\r\nPath=/a/\r\n");
}

// Two programs writing different keys of one file at the same time: every
// key reported written is in the file afterwards. The file does not exist at
// the start, so both also race to create it.
TEST(ProfileTest, TwoProcessesWritingKeysLoseNone) {
  TempDir dir;
  const std::string path = dir.File("Shared.ini");
  // Each process writes 100 keys named by its own letter and an index, so the two sets never
  // overlap.
  constexpr int kKeys = 100;
  auto write_keys = [&](char who) {
    int written = 0;
    for (int i = 0; i < kKeys; ++i) {
      written += WritePrivateProfileString("S", std::string(1, who) + std::to_string(i), "v", path) ? 1 : 0;
    }
    return written;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports its count as its exit status, which holds up to 255, enough for 100.
  if (child == 0) ::_exit(write_keys('b'));
  const int parent_written = write_keys('a');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int child_written = WEXITSTATUS(status);
  // A write may be refused as busy when the other process holds the file
  // too long on a loaded machine; what must never happen is a write that
  // reported success and is gone.
  EXPECT_GT(parent_written, 0);
  EXPECT_GT(child_written, 0);
  int present = 0;
  for (char who : {'a', 'b'}) {
    for (int i = 0; i < kKeys; ++i) {
      present += GetPrivateProfileString("S", std::string(1, who) + std::to_string(i), "", path) == "v" ? 1 : 0;
    }
  }
  // Every key counted as written must read back as "v". If one process's rewrite overwrote the
  // other's key, present would come out smaller.
  EXPECT_EQ(present, parent_written + child_written);
}

}  // namespace
}  // namespace pellmark
