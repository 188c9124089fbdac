#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "platform/line_reader.h"
#include "settlement/indeterminate_batch.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/peak_memory.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using pellmark::testing::BuildBatchRecord;
using pellmark::testing::MarkVoided;
using pellmark::testing::PeakGrowthKiB;

constexpr char kCard[] = "371449635398431";

// Two header records, TAB sale 12.50, its TAA, TAB credit 2.50, a voided TAB
// sale, a TAB of another code, trailer and summary.
std::string PlainAmexBatch() {
  auto tab = [](const char* code, const char* cents) {
    return BuildBatchRecord("AMEX", {{"type", "TAB"}, {"card", kCard}, {"code", code}, {"amount", cents}});
  };
  return BuildBatchRecord("AMEX", {{"type", "TFH"}, {"seq", "000001"}}) +
         BuildBatchRecord("AMEX", {{"type", "TBH"}, {"seq", "000002"}}) + tab("05", "00001250") +
         BuildBatchRecord("AMEX", {{"type", "TAA"}, {"amount", "00099999"}, {"code", "05"}}) +
         tab("06", "00000250") + MarkVoided("AMEX", tab("05", "00009999")) + tab("07", "00000100") +
         BuildBatchRecord("AMEX", {{"type", "TBT"}, {"code", "05"}, {"amount", "00001250"}}) +
         BuildBatchRecord("AMEX", {{"type", "TFS"}, {"code", "05"}, {"amount", "00001250"}});
}

class AmexTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.IssueKeys());
    card_ = std::make_unique<CardData>();
    ASSERT_EQ(InitEncryption(*card_), "");
  }

  std::string Write(const std::string& contents) {
    return folder_.WriteProductFile("TID01.AMX", contents);
  }
  std::string Enciphered(const std::string& plain) {
    std::string path = Write("");
    EXPECT_TRUE(card_->WriteBatchFileEnciphered(path, plain));
    return folder_.ReadProductFile("TID01.AMX");
  }

  // Every file of the product folder: no ".tmp" left, no plain card number,
  // and the batch itself made only of enciphered lines.
  void ExpectAtRest() {
    for (const std::string& name : ListFolder(folder_.product_dir())) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      EXPECT_EQ(folder_.ReadProductFile(name).find(kCard), std::string::npos) << name;
    }
    if (!folder_.ProductFileExists("TID01.AMX")) return;
    for (const std::string& line : SplitLines(folder_.ReadProductFile("TID01.AMX"))) {
      EXPECT_EQ(line.substr(0, 2), "#E");
    }
  }

  testing::ProductFolder folder_;
  std::unique_ptr<CardData> card_;
};

TEST_F(AmexTotalsTest, EncipheredBatchIsCountedInMemoryAndLeftAsItWas) {
  std::string enciphered = Enciphered(PlainAmexBatch());
  TlrIndeterminateBatch batch(card_.get());
  batch.setProcessor("AMEX");
  ASSERT_TRUE(batch.GetIndBatchTotal(folder_.product_dir() + "TID01.AMX")) << batch.GetErrorDesc();
  EXPECT_EQ(batch.ItemCount(), "3");  // sale, credit and the code 07 TAB
  EXPECT_EQ(batch.Balance(), "10.00");
  EXPECT_EQ(folder_.ReadProductFile("TID01.AMX"), enciphered);
  ExpectAtRest();
}

TEST_F(AmexTotalsTest, PlainBatchOnDiskIsEncipheredAfterTheCount) {
  const std::string plain = PlainAmexBatch();
  std::string path = Write(plain);
  TlrIndeterminateBatch batch(card_.get());
  batch.setProcessor("AMEX");
  ASSERT_TRUE(batch.GetIndBatchTotal(path));
  EXPECT_EQ(batch.Balance(), "10.00");
  ExpectAtRest();
  std::string back;
  ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &back));
  EXPECT_EQ(back, plain);
}

// Ways out without a formed total: the file is never left deciphered and
// nothing is created. A plain file that is not whole records stays as it was
// found: enciphered, its partial record would read as a whole one.
TEST_F(AmexTotalsTest, EveryFailureLeavesTheBatchAtRest) {
  const std::string plain = PlainAmexBatch();
  struct Case {
    const char* name;
    std::string contents;  // "-" for no file
    bool with_card_data;
    int32_t code;          // 0: any read-failure code (positive)
    bool unchanged;
    bool at_rest;
  } cases[] = {
      {"missing file", "-", true, kIndBatchNoTransactions, true, true},
      {"plain partial record", plain.substr(0, 150) + "\r\n", true, kIndBatchNoTransactions, true, false},
      {"enciphered, no card data", Enciphered(plain), false, 0, true, true},
      {"undecipherable line", Enciphered(plain) + "#E00003ZZZZ\r\n", true, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFile(folder_.product_dir() + "TID01.AMX");
    std::string path = folder_.product_dir() + "TID01.AMX";
    if (c.contents != "-") Write(c.contents);
    TlrIndeterminateBatch batch(c.with_card_data ? card_.get() : nullptr);
    batch.setProcessor("AMEX");
    EXPECT_FALSE(batch.GetIndBatchTotal(path));
    if (c.code != 0) {
      EXPECT_EQ(batch.GetErrorCode(), c.code);
    } else {
      EXPECT_GT(batch.GetErrorCode(), 0);
    }
    EXPECT_EQ(batch.ItemCount(), "");
    EXPECT_EQ(folder_.ProductFileExists("TID01.AMX"), c.contents != "-");
    if (c.unchanged && c.contents != "-") {
      EXPECT_EQ(folder_.ReadProductFile("TID01.AMX"), c.contents);
    }
    if (c.at_rest) ExpectAtRest();
  }
}

// 2 GiB of zero bytes hold no line any record could make: the count fails
// at the first 16 KiB, in memory that does not grow with the file, and the
// file stays as it was.
TEST_F(AmexTotalsTest, TwoGibibytesOfZeroBytesFailAtOnce) {
  const std::string path = Write("");
  const off_t size = off_t{1} << 31;
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  TlrIndeterminateBatch batch(card_.get());
  batch.setProcessor("AMEX");
  EXPECT_FALSE(batch.GetIndBatchTotal(path));
  EXPECT_EQ(batch.GetErrorCode(), kVbPathFileAccess);
  const int64_t growth = PeakGrowthKiB([&] {
    TlrIndeterminateBatch again(card_.get());
    again.setProcessor("AMEX");
    again.GetIndBatchTotal(path);
  });
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 32 * 1024);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  EXPECT_EQ(ListFolder(folder_.product_dir()), std::vector<std::string>{"TID01.AMX"});
}

// A failed write-back leaves the file as it was found and no temporary file.
TEST_F(AmexTotalsTest, FailedWriteBackLeavesNoTemporaryFile) {
  const std::string plain = PlainAmexBatch();
  std::string path = Write(plain);
  bool old = SetRenameFailureForTesting(true);
  TlrIndeterminateBatch batch(card_.get());
  batch.setProcessor("AMEX");
  EXPECT_TRUE(batch.GetIndBatchTotal(path));
  SetRenameFailureForTesting(old);
  EXPECT_EQ(folder_.ReadProductFile("TID01.AMX"), plain);
  for (const std::string& name : ListFolder(folder_.product_dir())) EXPECT_EQ(name, "TID01.AMX");
}

// Records are counted as the plain file lays them out: 200 bytes each, the
// line end being the last field; an enciphered file holds one record a line.
TEST_F(AmexTotalsTest, CountsTheRecordsTheFileHolds) {
  const std::string tab = BuildBatchRecord("AMEX", {{"type", "TAB"}, {"code", "05"}, {"amount", "00000100"}});
  const std::string lf_only = tab.substr(0, 199) + "\n";
  struct Case {
    const char* name;
    std::string contents;
    bool formed;
    const char* items;
    const char* balance;
  } cases[] = {
      {"199 bytes, no line end", tab.substr(0, 199), false, "", ""},
      {"198-byte TAB, no line end", tab.substr(0, 198), false, "", ""},
      {"three records ending in LF", lf_only + lf_only + lf_only, true, "3", "3.00"},
      {"two records without line ends", tab.substr(0, 198) + "  " + tab.substr(0, 198) + "  ", true, "2", "2.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.contents);
    // The first count reads the plain file; a formed one counts the same
    // again from the file put to rest.
    for (int pass = 0; pass < (c.formed ? 2 : 1); ++pass) {
      SCOPED_TRACE(pass);
      TlrIndeterminateBatch batch(card_.get());
      batch.setProcessor("AMEX");
      EXPECT_EQ(batch.GetIndBatchTotal(path), c.formed);
      EXPECT_EQ(batch.GetErrorCode(), c.formed ? 0 : kIndBatchNoTransactions);
      EXPECT_EQ(batch.ItemCount(), c.items);
      EXPECT_EQ(batch.Balance(), c.balance);
    }
  }
}

}  // namespace
}  // namespace pellmark
