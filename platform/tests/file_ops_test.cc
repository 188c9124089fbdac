/*
 * Builds files in a fresh TempDir for each case and checks the helpers' results against what is
 * then on disk. Deletion returns numeric error codes and blocks while a FileLock holder keeps the
 * file. Name resolution falls back from an exact match to a case-insensitive one, and then to the
 * spelling given. Atomic replacement is run once normally and once with its rename forced to fail
 * through a global seam, which must be restored afterwards. Line splitting and folder lookup from
 * environment variables close the file.
 */
#include "platform/file_ops.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/line_reader.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using testing::TempDir;

TEST(DeleteFileTest, ReportsVbErrorNumbers) {
  TempDir dir;
  dir.Write("x.enc", "data");
  EXPECT_EQ(DeleteFile(dir.File("x.enc")), 0);
  EXPECT_FALSE(dir.Exists("x.enc"));
  // Deleting again after success gives 53, the same code as a path whose folder does not exist at
  // all, so the code alone does not tell the two cases apart.
  EXPECT_EQ(DeleteFile(dir.File("x.enc")), 53);
  EXPECT_EQ(DeleteFile(dir.File("nofolder/x.enc")), 53);
  ::mkdir(dir.File("sub").c_str(), 0700);
  // A folder is not deleted as a file: it yields 75 and stays in place.
  EXPECT_EQ(DeleteFile(dir.File("sub")), 75);
  EXPECT_TRUE(dir.Exists("sub"));
}

TEST(DeleteFileTest, KeepsReadOnlyFile) {
  TempDir dir;
  std::string path = dir.Write("VISA1.ENC", "data");
  ::chmod(path.c_str(), 0444);
  // Mode 0444 makes DeleteFile refuse with 75 and keep the content, even though the folder itself
  // is writable.
  EXPECT_EQ(DeleteFile(path), 75);
  EXPECT_EQ(dir.Read("VISA1.ENC"), "data");
}

TEST(DeleteFileTest, WaitsWhileAnotherProgramHoldsTheFile) {
  TempDir dir;
  std::string path = dir.Write("VISA1.ENC", "data");
  FileLock holder;
  ASSERT_EQ(holder.Acquire(path), 0);
  bool existed_while_held = false;
  // The helper checks existence after 150 ms, before it releases the lock, which shows that
  // DeleteFile on the main thread had not yet removed the file while the lock was held.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    existed_while_held = dir.Exists("VISA1.ENC");
    holder.Release();
  });
  EXPECT_EQ(DeleteFile(path), 0);
  release.join();
  EXPECT_TRUE(existed_while_held);
  EXPECT_FALSE(dir.Exists("VISA1.ENC"));
}

TEST(ResolveInFolderTest, ExactThenCaseInsensitiveThenGivenSpelling) {
  TempDir dir;
  dir.Write("tid.tlr", "t");
  dir.Write("Credit.TLR", "c");
  // An exact name wins, otherwise a case-insensitive match on disk, so TID.TLR finds tid.tlr. A
  // trailing slash on the folder is not doubled. With no match, the given spelling is joined to
  // the folder even though nothing exists there.
  EXPECT_EQ(ResolveInFolder(dir.path(), "TID.TLR"), dir.File("tid.tlr"));
  EXPECT_EQ(ResolveInFolder(dir.path() + "/", "Credit.TLR"), dir.File("Credit.TLR"));
  EXPECT_EQ(ResolveInFolder(dir.path(), "User1.oux"), dir.File("User1.oux"));
}

// A NUL ends the name as the system reads it, so "..\0x" would name the
// parent folder.
TEST(IsBaseNameTest, RefusesWhatCouldNameAnotherFolder) {
  using namespace std::string_view_literals;
  // Each of these must be refused, including names whose NUL hides a slash or a dot-dot, and a
  // name with a trailing NUL. The size is printed because the name may hold a NUL.
  for (std::string_view name : {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "/x"sv, "..\0"sv, "x\0/y"sv, "A.AMX\0"sv}) {
    EXPECT_FALSE(IsBaseName(name)) << name.size();
  }
  // Dots are refused only as the whole name: three dots, inner dots and a leading dot are ordinary
  // base names.
  for (std::string_view name : {"A.AMX"sv, "..."sv, "a..b"sv, ".hidden"sv}) EXPECT_TRUE(IsBaseName(name)) << name;
}

TEST(ReplaceFileAtomicallyTest, ReplacesOrLeavesOriginal) {
  TempDir dir;
  std::string path = dir.Write("f.txt", "old");
  ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
  EXPECT_EQ(dir.Read("f.txt"), "new");

  // The seam returns its previous setting, and that setting is put back at once so later cases see
  // real renames.
  bool old = SetRenameFailureForTesting(true);
  EXPECT_FALSE(ReplaceFileAtomically(path, "newer"));
  SetRenameFailureForTesting(old);
  EXPECT_EQ(dir.Read("f.txt"), "new");
  // A failed rename must also remove the temporary file it wrote, leaving only f.txt.
  EXPECT_EQ(ListFolder(dir.path()).size(), 1u) << "temporary file left behind";
}

TEST(ReadWholeFileTest, NeverCreates) {
  TempDir dir;
  std::string out;
  EXPECT_FALSE(ReadWholeFile(dir.File("none"), &out));
  // A missing file gives false and is not created by the attempt to read it.
  EXPECT_FALSE(dir.Exists("none"));
}

TEST(LineReaderTest, SplitsOnAnyTerminator) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A terminator at the end closes the last line without starting another: "a\r\n\r\n" gives "a"
  // and one empty line, not two.
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(FoldersTest, WindowsDirectoryFollowsEnvironment) {
  ::setenv("WINDIR", "/tmp/win/", 1);
  // The trailing slash on WINDIR is dropped, and the system folder is built beneath it.
  EXPECT_EQ(WindowsDirectory(), "/tmp/win");
  EXPECT_EQ(SystemDirectory(), "/tmp/win/system32");
  ::unsetenv("WINDIR");
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  // With WINDIR unset, the folder falls back to a subfolder of XDG_CONFIG_HOME.
  EXPECT_EQ(WindowsDirectory(), "/tmp/cfg/Quenvale");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  // Repeated trailing slashes collapse to one.
  EXPECT_EQ(WithTrailingSlash("/a//"), "/a/");
  EXPECT_FALSE(ProgramFolder().empty());
}

}  // namespace
}  // namespace pellmark
