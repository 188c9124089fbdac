/*
 * Tests how a batch file's name gives its processor code, and which entries of a folder
 * ListBatchFiles offers, using files written into a temporary folder.
 */
#include "workbench/core/batch_file_names.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/fifo.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

TEST(ProcessorCodeTest, FromName) {
  // With no digit in the name, the first five characters are kept: "AB.ENC" gives "AB.EN". An
  // upper-case ".AMX" extension gives "AMEX".
  struct Case { const char* name; const char* code; } cases[] = {
      {"VISA1.ENC", "VISA"}, {"NB12.TLQ", "NB"},   {"AB.ENC", "AB.EN"}, {"1VISA.ENC", ""},
      {"FDCN00001.ENC", "FDCN"}, {"GSAR9.enc", "GSAR"}, {"TELMX.ENC", "TELMX"},
      {"AMEX1.AMX", "AMEX"}, {"VISA1.amx", "VISA"},   {"X.AMX", "AMEX"},   {"AB", "AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorCodeFromName(c.name), c.code) << c.name;
}

TEST(ListBatchFilesTest, StartUpNeedsADigitListCommandsDoNot) {
  testing::TempDir dir;
  for (const char* name : {"VISA1.ENC", "ab.enc", "nova2.Enc", "1VISA.ENC", "NB12.TLQ", "readme.txt", "ABCDE7.ENC"}) {
    dir.Write(name, "x");
  }
  // At start-up, names of the ".ENC" kind without a digit, and "ABCDE7.ENC", are left out.
  // candidates still counts all five ".ENC" files, whatever their case, and names are sorted
  // without regard to case.
  BatchFileListing startup = ListBatchFiles(dir.path(), ".ENC", true);
  EXPECT_EQ(startup.names, (std::vector<std::string>{"1VISA.ENC", "nova2.Enc", "VISA1.ENC"}));
  EXPECT_EQ(startup.candidates, 5u);

  BatchFileListing enc = ListBatchFiles(dir.path(), ".ENC", false);
  EXPECT_EQ(enc.names, (std::vector<std::string>{"1VISA.ENC", "ab.enc", "ABCDE7.ENC", "nova2.Enc", "VISA1.ENC"}));
  EXPECT_EQ(ListBatchFiles(dir.path(), ".TLQ", false).names, std::vector<std::string>{"NB12.TLQ"});
  EXPECT_TRUE(ListBatchFiles(dir.File("missing"), ".ENC", false).names.empty());
}

// Only regular files are batch files: a FIFO or a folder named like one is
// not offered, since selecting it could only fail.
TEST(ListBatchFilesTest, OnlyRegularFilesAreListed) {
  testing::TempDir dir;
  dir.Write("VISA1.ENC", "x");
  ASSERT_TRUE(testing::MakeFifo(dir.File("VISA2.ENC")));
  ASSERT_EQ(::mkdir(dir.File("VISA3.ENC").c_str(), 0700), 0);
  BatchFileListing listing = ListBatchFiles(dir.path(), ".ENC", true);
  EXPECT_EQ(listing.names, std::vector<std::string>{"VISA1.ENC"});
  // The FIFO and the folder are not counted as candidates either.
  EXPECT_EQ(listing.candidates, 1u);
}

}  // namespace
}  // namespace pellmark
