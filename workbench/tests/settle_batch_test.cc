/*
 * Calls SettleIndeterminateBatch directly, without the window, and checks what it returns against
 * the database and the batch file. Each test writes settings, then builds tlrw.mdb with Trans and
 * Debit rows and three SettleManager rows. It also writes BATCH1.TLQ in the layout of one
 * processor. The returned SettleBatchResult reports an outcome of settled, no records or failed,
 * the mark counts, the error and the delete result. The tests show that records are marked one by
 * one before the history row is settled and the file deleted. They also show that a failure at any
 * of these steps keeps the batch file.
 */
#include "workbench/settle_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using testing::BuildBatchFile;
using testing::BuildBatchRecord;
using testing::DbCell;
using testing::MarkVoided;
using testing::ProductDbBuilder;
using Outcome = SettleBatchResult::Outcome;

// kSettled is the mark written on each record; kNull is a row left untouched.
const DbCell kSettled = std::string("S");
const DbCell kNull;

class SettleBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.WriteSettings(); }
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }
  std::string batch_path() const { return folder_.product_dir() + "BATCH1.TLQ"; }

  // Trans holds 101, 102 and an unrelated 900; Debit holds 103. The history
  // has the batch's row, a row of the same name in another folder and one
  // without a file name.
  void WriteDatabase() {
    ProductDbBuilder db(db_path());
    for (const char* number : {"101", "102", "900"}) db.AddTransaction("Trans", number, int64_t{1});
    db.AddTransaction("Debit", "103", int64_t{1});
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"Status", std::string("Open")},
                                {"SettleFileName", batch_path()}});
    db.Insert("SettleManager", {{"Number", std::string("2")}, {"Status", std::string("Open")},
                                {"SettleFileName", std::string("/elsewhere/BATCH1.TLQ")}});
    // A row with no file name must never match the batch.
    db.Insert("SettleManager", {{"Number", std::string("3")}, {"Status", std::string("Open")}});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  // Records of 101, 102 (voided) and 103, then a partial record.
  void WriteBatch(const std::string& processor) {
    // 102 is voided and is still expected to be marked settled.
    const std::string voided = MarkVoided(processor, BuildBatchRecord(processor, {{"number", "102"}}));
    // The trailing "tail" is shorter than a record and is skipped, which is why three records are
    // marked and not four.
    folder_.WriteProductFile("BATCH1.TLQ", BuildBatchRecord(processor, {{"number", "101"}}) + voided +
                                               BuildBatchRecord(processor, {{"number", "103"}}) + "tail");
  }
  std::vector<DbCell> Status(const char* table, const char* number) const {
    return ProductDbBuilder::ReadValues(db_path(), table, "Status", number);
  }
  std::vector<DbCell> HistoryStatus(const char* number) const {
    return ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Status", number);
  }
  bool BatchExists() const { return std::filesystem::exists(batch_path()); }

  testing::ProductFolder folder_;
};

TEST_F(SettleBatchTest, MarksEveryRecordOfEachLayoutAndSettlesItsHistoryRow) {
  // Every layout except AMEX, which has no number field and is covered by the next test.
  for (const std::string& processor : testing::LayoutProcessors()) {
    if (processor == "AMEX") continue;
    SCOPED_TRACE(processor);
    // Connections are closed before the file is removed, so each processor starts on a new, unheld
    // database.
    Database::CloseIdleConnections();
    std::filesystem::remove(db_path());
    WriteDatabase();
    WriteBatch(processor);

    const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), processor);
    EXPECT_EQ(result.outcome, Outcome::kSettled);
    EXPECT_EQ(result.records_marked, 3);
    EXPECT_EQ(result.mark_failures, 0);
    EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Trans", "102"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Debit", "103"), std::vector<DbCell>{kSettled});
    // 900 is not in the batch and stays unmarked.
    EXPECT_EQ(Status("Trans", "900"), std::vector<DbCell>{kNull});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
    // Row 2 has the same file name in another folder: the match is on the full path.
    EXPECT_EQ(HistoryStatus("2"), std::vector<DbCell>{std::string("Open")});
    EXPECT_EQ(HistoryStatus("3"), std::vector<DbCell>{std::string("Open")});
    EXPECT_EQ(result.history_rows, 1);
    // A delete_result of 0 goes with the file being gone.
    EXPECT_EQ(result.delete_result, 0);
    EXPECT_FALSE(BatchExists());
  }
}

TEST_F(SettleBatchTest, CodesWithoutANumberFieldSettleTheHistoryOnly) {
  // AMEX, the unknown ZZZ and an empty code mark nothing, since the batch is read by the code's
  // layout, yet the history row is still settled and the file deleted.
  for (const char* processor : {"AMEX", "ZZZ", ""}) {
    SCOPED_TRACE(processor);
    Database::CloseIdleConnections();
    std::filesystem::remove(db_path());
    WriteDatabase();
    WriteBatch("VISA");
    const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), processor);
    EXPECT_EQ(result.outcome, Outcome::kSettled);
    EXPECT_EQ(result.records_marked, 0);
    EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kNull});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
    EXPECT_FALSE(BatchExists());
  }
}

TEST_F(SettleBatchTest, BlanksAroundTheCodeAreIgnored) {
  // Blanks are trimmed, but the match is case-sensitive, so "fdc" finds no layout.
  EXPECT_EQ(SettleLayoutFor(" FDC "), SettleLayoutFor("FDC"));
  EXPECT_NE(SettleLayoutFor("FDC"), nullptr);
  EXPECT_EQ(SettleLayoutFor("fdc"), nullptr);
}

TEST_F(SettleBatchTest, AFileWithoutAWholeRecordChangesNothing) {
  WriteDatabase();
  // Five bytes make no whole record: nothing is marked, the history stays Open and the file is
  // kept.
  folder_.WriteProductFile("BATCH1.TLQ", "short");
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA");
  EXPECT_EQ(result.outcome, Outcome::kNoRecords);
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
  EXPECT_TRUE(BatchExists());
}

TEST_F(SettleBatchTest, AMissingBatchFileFailsBeforeTheHistory) {
  WriteDatabase();
  // No batch was written, so the read fails before the history is touched.
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, 53);
  EXPECT_EQ(result.error.description, "File not found");
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
}

// The marks are separate statements: without a database each one fails
// quietly, and the failure to open it for the history keeps the batch file.
TEST_F(SettleBatchTest, AMissingDatabaseFailsAndKeepsTheFile) {
  WriteBatch("NOVA");
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "NOVA");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, kDbFileNotFound);
  // All three records are attempted and all three marks fail without stopping the run; only the
  // history step, which cannot open the database, sets the outcome.
  EXPECT_EQ(result.records_marked, 3);
  EXPECT_EQ(result.mark_failures, 3);
  EXPECT_TRUE(BatchExists());
}

TEST_F(SettleBatchTest, AHistoryWithoutItsTableFailsAfterTheMarks) {
  WriteDatabase();
  WriteBatch("VISA");
  // Dropping the table makes the history step fail after the marks.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TABLE SettleManager"));
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, kDbTableNotFound);
  // The marks already written stay, while the file is kept.
  EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kSettled});
  EXPECT_TRUE(BatchExists());
}

// A path is a value, never part of the statement: an apostrophe in a folder
// name matches its own row and no other.
TEST_F(SettleBatchTest, APathWithAnApostropheMatchesOnlyItsRow) {
  const std::string folder = folder_.product_dir() + "it's/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "VISA1.TLQ";
  {
    ProductDbBuilder db(db_path());
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"Status", std::string("Open")},
                                {"SettleFileName", path}});
    db.Insert("SettleManager", {{"Number", std::string("2")}, {"Status", std::string("Open")},
                                {"SettleFileName", folder_.product_dir() + "it"}});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  folder_.dir().Write("product/it's/VISA1.TLQ", BuildBatchFile("VISA", {{{"number", "7"}}}));
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), path, "VISA");
  EXPECT_EQ(result.outcome, Outcome::kSettled);
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
  // Only the row with the exact path is settled.
  EXPECT_EQ(HistoryStatus("2"), std::vector<DbCell>{std::string("Open")});
}

}  // namespace
}  // namespace pellmark
