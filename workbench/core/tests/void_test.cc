#include "workbench/core/void_transactions.h"



#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "testing/batch_builder.h"
#include "testing/file_size_limit.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

using testing::BatchFields;
using testing::BuildBatchRecord;
using testing::DbCell;
using testing::MarkVoided;
using testing::ProductDbBuilder;

const DbCell kVoided = std::string("V");
const DbCell kNull;

class VoidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Install();
    card_data_ = std::make_unique<CardData>();
    install_.Key(*card_data_);
  }
  BatchVoider Voider(const std::string& name, std::string_view processor) {
    return BatchVoider(card_data_.get(), install_.product_dir(), install_.product_dir() + name, processor);
  }
  static BatchFields Live(const std::string& processor, const std::string& number) {
    BatchFields fields = {{"number", number}, {"amount", processor == "AMEX" ? "00000125" : "1.25"},
                          {"approval", "A" + number}};
    // Every byte of the record carries something, so a stray write shows.
    if (processor == "AMEX") {
      fields["type"] = "TAB";
    } else {
      fields["card"] = std::string(120, 'C');
      fields["date"] = "0412";
    }
    return fields;
  }
  std::string ReadPlain(const std::string& name) {
    std::string plain;
    EXPECT_TRUE(card_data_->ReadBatchFileDeciphered(install_.product_dir() + name, &plain));
    return plain;
  }

  testing::DetailsInstall install_;
  std::unique_ptr<CardData> card_data_;
};

// The marked record differs from the one before by exactly the layout's void
// mark; every other byte of the file stays, a partial tail included.
TEST_F(VoidTest, WritesTheVoidMarkOfEveryLayoutInPlace) {
  install_.WriteDatabase({"101", "102", "103"});
  for (const std::string& processor : testing::LayoutProcessors()) {
    SCOPED_TRACE(processor);
    const std::vector<std::string> records = {BuildBatchRecord(processor, Live(processor, "101")),
                                              BuildBatchRecord(processor, Live(processor, "102")),
                                              BuildBatchRecord(processor, Live(processor, "103"))};
    const std::string name = processor == "AMEX" ? "AMEX7.AMX" : processor + "7.ENC";
    const std::string tail = processor == "AMEX" ? "" : "partial";
    const std::string before = records[0] + records[1] + records[2] + tail;
    const std::string expected = records[0] + MarkVoided(processor, records[1]) + records[2] + tail;
    if (processor == "AMEX") {
      ASSERT_TRUE(card_data_->WriteBatchFileEnciphered(install_.product_dir() + name, before));
    } else {
      install_.folder().WriteProductFile(name, before);
    }

    BatchVoider voider = Voider(name, processor);
    EXPECT_EQ(voider.VoidBatchRecords({"102"})[0].outcome, VoidOutcome::kVoided);
    if (processor == "AMEX") {
      EXPECT_TRUE(install_.EncipheredAtRest(name));
      EXPECT_EQ(ReadPlain(name), expected);
    } else {
      EXPECT_EQ(install_.folder().ReadProductFile(name), expected);
    }
    EXPECT_EQ(install_.Status("102"), std::vector<DbCell>{kVoided});
    EXPECT_EQ(install_.Status("101"), std::vector<DbCell>{kNull});
    // Reset for the next layout.
    ProductDbBuilder(install_.db_path()).Exec("UPDATE Trans SET Status = NULL");
  }
}

TEST_F(VoidTest, UnmatchedAndDuplicateNumbers) {
  install_.WriteDatabase({"200", "300"});
  const std::string first = BuildBatchRecord("VISA", Live("VISA", "200"));
  const std::string second = first;
  const std::string other = BuildBatchRecord("VISA", Live("VISA", "300"));
  install_.folder().WriteProductFile("VISA1.ENC", first + other + second);

  BatchVoider voider = Voider("VISA1.ENC", "VISA");
  // A Number no record holds writes nothing and leaves the database alone.
  EXPECT_EQ(voider.VoidBatchRecords({"999"})[0].outcome, VoidOutcome::kNotFound);
  EXPECT_EQ(voider.VoidBatchRecords({""})[0].outcome, VoidOutcome::kNotFound);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), first + other + second);

  // Both rows of a doubled Number find the first record; the second stays live.
  const std::vector<VoidResult> both = voider.VoidBatchRecords({"200", "999", "200"});
  EXPECT_EQ(both[0].outcome, VoidOutcome::kVoided);
  EXPECT_EQ(both[1].outcome, VoidOutcome::kNotFound);
  EXPECT_EQ(both[2].outcome, VoidOutcome::kVoided);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), MarkVoided("VISA", first) + other + second);
  EXPECT_EQ(install_.Status("200"), std::vector<DbCell>{kVoided});
  EXPECT_EQ(install_.Status("300"), std::vector<DbCell>{kNull});
}

// Each row's record is known from the grid: that record is voided when it
// still holds the row's Number, so two rows of one Number void one record
// each; a place holding another Number, or none, is never written there
// and the Number is searched for instead.
TEST_F(VoidTest, KnownPlacesAreCheckedBeforeTheyAreWritten) {
  install_.WriteDatabase({"200", "300", "400"});
  const std::string first = BuildBatchRecord("VISA", Live("VISA", "200"));
  const std::string other = BuildBatchRecord("VISA", Live("VISA", "300"));
  const std::string last = BuildBatchRecord("VISA", Live("VISA", "400"));
  install_.folder().WriteProductFile("VISA1.ENC", first + other + first + last);

  const std::vector<VoidResult> results =
      Voider("VISA1.ENC", "VISA").VoidBatchRecords({"400", "200", "300", "200"}, {9, 3, 1, 1});
  for (const VoidResult& result : results) EXPECT_EQ(result.outcome, VoidOutcome::kVoided);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"),
            MarkVoided("VISA", first) + MarkVoided("VISA", other) + MarkVoided("VISA", first) + MarkVoided("VISA", last));
  for (const char* number : {"200", "300", "400"}) {
    EXPECT_EQ(install_.Status(number), std::vector<DbCell>{kVoided}) << number;
  }
}

TEST_F(VoidTest, FileSideOutcomes) {
  install_.WriteDatabase({"1"});
  install_.folder().WriteProductFile("VISA2.ENC", "");
  install_.folder().WriteProductFile("XXXX1.ENC", BuildBatchRecord("VISA", Live("VISA", "1")));
  struct Case {
    const char* name;
    const char* processor;
    VoidOutcome outcome;
    int file_error;
  };
  for (const Case& c : {Case{"VISA2.ENC", "VISA", VoidOutcome::kNoRecords, 0},
                        Case{"GONE1.ENC", "VISA", VoidOutcome::kFileFailed, kVbFileNotFound},
                        Case{"XXXX1.ENC", "XXXX", VoidOutcome::kNoLayout, 0},
                        Case{"visa1.ENC", "visa", VoidOutcome::kNoLayout, 0}}) {
    SCOPED_TRACE(c.name);
    const VoidResult result = Voider(c.name, c.processor).VoidBatchRecords({"1"})[0];
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.file_error, c.file_error);
  }
  EXPECT_FALSE(install_.folder().ProductFileExists("GONE1.ENC"));
  EXPECT_EQ(install_.Status("1"), std::vector<DbCell>{kNull});
}

// Another instance holding the batch's lock keeps the void out: after a
// short wait the file is reported busy and nothing is written anywhere.
TEST_F(VoidTest, ABatchLockedElsewhereIsReportedBusy) {
  install_.WriteDatabase({"1"});
  const std::string record = BuildBatchRecord("VISA", Live("VISA", "1"));
  install_.folder().WriteProductFile("VISA1.ENC", record);
  FileLock other;
  ASSERT_EQ(other.Acquire(install_.product_dir() + "VISA1.ENC"), 0);
  const VoidResult result = Voider("VISA1.ENC", "VISA").VoidBatchRecords({"1"})[0];
  EXPECT_EQ(result.outcome, VoidOutcome::kFileFailed);
  EXPECT_EQ(result.file_error, kVbFileAlreadyOpen);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), record);
  EXPECT_EQ(install_.Status("1"), std::vector<DbCell>{kNull});
}

// The database has taken the marks when the file is written: when a write
// fails, the marks already written are put back and the database is rolled
// back. The write runs into a file size limit the database's files stay under.
TEST_F(VoidTest, AFileWriteThatFailsLeavesTheDatabaseUnchanged) {
  install_.WriteDatabase({"1", "150"});
  std::string batch;
  for (int k = 1; k <= 200; ++k) batch += BuildBatchRecord("VISA", Live("VISA", std::to_string(k)));
  install_.folder().WriteProductFile("VISA1.ENC", batch);
  ASSERT_GT(batch.size(), 96u * 1024u);

  std::vector<VoidResult> results;
  {
    testing::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    results = Voider("VISA1.ENC", "VISA").VoidBatchRecords({"150", "1"});
  }

  for (const VoidResult& result : results) {
    EXPECT_EQ(result.outcome, VoidOutcome::kFileFailed);
    EXPECT_EQ(result.file_error, kBatchIoError);
  }
  EXPECT_EQ(install_.Status("1"), std::vector<DbCell>{kNull});
  EXPECT_EQ(install_.Status("150"), std::vector<DbCell>{kNull});
  // The nearby record went out before the write that failed, and was put back.
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), batch);
}

// A database that cannot be opened leaves the file alone, and the caller
// learns why; a Number the database does not hold is no failure; a folder
// without any database voids the file alone, and says so.
TEST_F(VoidTest, DatabaseSideOutcomes) {
  const std::string record = BuildBatchRecord("VISA", Live("VISA", "42"));
  install_.folder().WriteProductFile("VISA1.ENC", record);
  install_.folder().WriteProductFile("tlrw.mdb", "not a database");
  VoidResult result = Voider("VISA1.ENC", "VISA").VoidBatchRecords({"42"})[0];
  EXPECT_EQ(result.outcome, VoidOutcome::kDatabaseFailed);
  EXPECT_EQ(result.db_error.number, kDbNotADatabase);
  EXPECT_EQ(result.file_error, 0);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), record);
  ASSERT_EQ(DeleteFile(install_.db_path()), 0);

  result = Voider("VISA1.ENC", "VISA").VoidBatchRecords({"42"})[0];
  EXPECT_EQ(result.outcome, VoidOutcome::kVoided);
  EXPECT_TRUE(result.no_database);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), MarkVoided("VISA", record));
  EXPECT_FALSE(FileExists(install_.db_path()));
  install_.folder().WriteProductFile("VISA1.ENC", record);

  install_.WriteDatabase({"7"});
  EXPECT_EQ(Voider("VISA1.ENC", "VISA").VoidBatchRecords({"42"})[0].outcome, VoidOutcome::kVoided);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), MarkVoided("VISA", record));
  EXPECT_EQ(install_.Status("7"), std::vector<DbCell>{kNull});
}

TEST_F(VoidTest, AmexStaysEncipheredOnEveryPath) {
  install_.WriteDatabase({"501", "502"});
  const std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1250", "501"}, {"06", "50", "502"}});
  const std::string path = install_.product_dir() + "AMEX1.AMX";

  // Nothing matched, but a file found plain goes back enciphered. Header
  // records with a blank Number never count as a match.
  install_.folder().WriteProductFile("AMEX1.AMX", plain);
  EXPECT_EQ(Voider("AMEX1.AMX", "AMEX").VoidBatchRecords({""})[0].outcome, VoidOutcome::kNotFound);
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
  EXPECT_EQ(ReadPlain("AMEX1.AMX"), plain);

  // The enciphered file cannot be put in place: nothing is voided anywhere
  // and the file on disk is the enciphered one it was.
  const std::string enciphered = install_.folder().ReadProductFile("AMEX1.AMX");
  SetRenameFailureForTesting(true);
  const VoidResult failed = Voider("AMEX1.AMX", "AMEX").VoidBatchRecords({"501"})[0];
  SetRenameFailureForTesting(false);
  EXPECT_EQ(failed.outcome, VoidOutcome::kFileFailed);
  EXPECT_EQ(failed.file_error, kVbPathFileAccess);
  EXPECT_EQ(install_.folder().ReadProductFile("AMEX1.AMX"), enciphered);
  EXPECT_EQ(install_.Status("501"), std::vector<DbCell>{kNull});
  EXPECT_EQ(ReadPlain("AMEX1.AMX"), plain);

  // A file that cannot be deciphered is left as it is.
  const std::string garbled = "#E00001ZZZZ\r\n";
  install_.folder().WriteProductFile("AMEX2.AMX", garbled);
  EXPECT_EQ(Voider("AMEX2.AMX", "AMEX").VoidBatchRecords({"501"})[0].outcome, VoidOutcome::kDecipherFailed);
  EXPECT_EQ(install_.folder().ReadProductFile("AMEX2.AMX"), garbled);
  EXPECT_EQ(install_.Status("501"), std::vector<DbCell>{kNull});

  // A plain file ending in a partial record cannot go back enciphered
  // without that record reading as a whole one: it is left as found.
  const std::string partial = plain + plain.substr(0, 36) + "\r\n";
  install_.folder().WriteProductFile("AMEX3.AMX", partial);
  EXPECT_EQ(Voider("AMEX3.AMX", "AMEX").VoidBatchRecords({"501"})[0].outcome, VoidOutcome::kEncipherFailed);
  EXPECT_EQ(install_.folder().ReadProductFile("AMEX3.AMX"), partial);
  EXPECT_EQ(install_.Status("501"), std::vector<DbCell>{kNull});

  // No temporary copy was left behind.
  EXPECT_EQ(ListFolder(install_.product_dir()),
            (std::vector<std::string>{"AMEX1.AMX", "AMEX2.AMX", "AMEX3.AMX", "tlrw.mdb"}));
}

}  // namespace
}  // namespace pellmark
