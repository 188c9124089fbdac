/*
 * Tests for SettleIndeterminateBatch, which marks the transactions named in a batch file's records
 * with Status "S", sets the batch's SettleManager history row to "Settled" and then removes the
 * file. Each test builds a product folder: SetUp writes the settings, then the test writes the
 * database (Trans and Debit rows plus history rows) and a batch file in a processor's layout.
 * SettleBatchFailureTest breaks one step at a time, with triggers, a renamed table, locks, a
 * read-only file or a killed child. It checks that the database and file are left as they were,
 * and that a second settle then finishes the whole job.
 */
#include "workbench/core/settle_batch.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "settlement/dbio.h"
#include "testing/batch_builder.h"
#include "testing/db_lock_holder.h"
#include "testing/fifo.h"
#include "testing/peak_memory.h"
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

// kSettled is the Status a marked transaction gets; kNull, a default DbCell, is what an untouched
// row's Status reads as.
const DbCell kSettled = std::string("S");
const DbCell kNull;

class SettleBatchTest : public ::testing::Test {
 protected:
  // Only settings are written here, so a test can leave out the database or the batch file to
  // check the failure that follows.
  void SetUp() override { folder_.WriteSettings(); }
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }
  std::string batch_path() const { return folder_.product_dir() + "BATCH1.TLQ"; }

  // Trans holds 101, 102 and an unrelated 900; Debit holds 103. The history
  // has the batch's row, a row of the same name in another folder and one
  // without a file name.
  void WriteDatabase() {
    ProductDbBuilder db(db_path());
    // Number 900 is in no batch record; it must stay unmarked, which shows that only the batch's
    // numbers are touched.
    for (const char* number : {"101", "102", "900"}) db.AddTransaction("Trans", number, int64_t{1});
    db.AddTransaction("Debit", "103", int64_t{1});
    // Rows 1 and 2 share the file name BATCH1.TLQ but only row 1 has this folder's full path, and
    // row 3 has none: only row 1 may become Settled, so the match is on the whole path.
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"Status", std::string("Open")},
                                {"SettleFileName", batch_path()}});
    db.Insert("SettleManager", {{"Number", std::string("2")}, {"Status", std::string("Open")},
                                {"SettleFileName", std::string("/elsewhere/BATCH1.TLQ")}});
    db.Insert("SettleManager", {{"Number", std::string("3")}, {"Status", std::string("Open")}});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  // Records of 101, 102 (voided) and 103, then a partial record.
  void WriteBatch(const std::string& processor) {
    // Record 102 is written in its voided form, yet the tests still expect it marked "S": voided
    // records are settled like the others.
    const std::string voided = MarkVoided(processor, BuildBatchRecord(processor, {{"number", "102"}}));
    // "tail" is shorter than a record; the expected count of 3 marks shows that a trailing partial
    // record is skipped.
    folder_.WriteProductFile("BATCH1.TLQ", BuildBatchRecord(processor, {{"number", "101"}}) + voided +
                                               BuildBatchRecord(processor, {{"number", "103"}}) + "tail");
  }
  // ReadValues returns one cell per row with that number, so a number stored twice gives two
  // cells.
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
  for (const std::string& processor : testing::LayoutProcessors()) {
    // AMEX is left out because its layout has no number field; the next test checks that case.
    if (processor == "AMEX") continue;
    SCOPED_TRACE(processor);
    // Kept connections are closed before the file is removed, so each layout starts with a newly
    // built database and no open handle to the old one.
    Database::CloseIdleConnections();
    std::filesystem::remove(db_path());
    WriteDatabase();
    WriteBatch(processor);

    const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), processor);
    EXPECT_EQ(result.outcome, Outcome::kSettled);
    // The three marks are 101, 102 (voided) and 103; the partial tail adds none.
    EXPECT_EQ(result.records_marked, 3);
    EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Trans", "102"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Debit", "103"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Trans", "900"), std::vector<DbCell>{kNull});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
    EXPECT_EQ(HistoryStatus("2"), std::vector<DbCell>{std::string("Open")});
    EXPECT_EQ(HistoryStatus("3"), std::vector<DbCell>{std::string("Open")});
    EXPECT_EQ(result.history_rows, 1);
    EXPECT_EQ(result.delete_result, 0);
    EXPECT_FALSE(BatchExists());
  }
}

TEST_F(SettleBatchTest, CodesWithoutANumberFieldSettleTheHistoryOnly) {
  // An AMEX code, an unknown code and an empty code all find no number field in the VISA-layout
  // file. No transaction is marked, but the history row is still settled and the file removed.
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
  // Surrounding blanks are trimmed, but the lookup is case-sensitive: "fdc" finds no layout.
  EXPECT_EQ(SettleLayoutFor(" FDC "), SettleLayoutFor("FDC"));
  EXPECT_NE(SettleLayoutFor("FDC"), nullptr);
  EXPECT_EQ(SettleLayoutFor("fdc"), nullptr);
}

TEST_F(SettleBatchTest, AFileWithoutAWholeRecordChangesNothing) {
  WriteDatabase();
  // "short" holds no whole record, so the outcome is kNoRecords and nothing is written or deleted.
  folder_.WriteProductFile("BATCH1.TLQ", "short");
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA");
  EXPECT_EQ(result.outcome, Outcome::kNoRecords);
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
  EXPECT_TRUE(BatchExists());
}

TEST_F(SettleBatchTest, AMissingBatchFileFailsBeforeTheHistory) {
  WriteDatabase();
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA");
  // With no file, the error is number 53, "File not found", and the check happens before the
  // history row is touched.
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, 53);
  EXPECT_EQ(result.error.description, "File not found");
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
}

TEST_F(SettleBatchTest, AFifoInTheBatchFilesPlaceFailsWithoutWaiting) {
  WriteDatabase();
  // A blocking open of a FIFO for reading waits for a writer. The settle must return anyway, fail
  // with error 75 and leave the FIFO in place.
  ASSERT_TRUE(testing::MakeFifo(batch_path()));
  SettleBatchResult result;
  EXPECT_TRUE(testing::ReturnsWithoutBlocking(
      batch_path(), [&] { result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA"); }));
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, 75);
  EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kNull});
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
  EXPECT_TRUE(std::filesystem::is_fifo(batch_path()));
}

// The batch is read record by record while its transactions are marked:
// memory does not grow with the file (here 512 MiB of zero bytes, a sparse
// file, whose records name no transaction; a list of their numbers alone
// would take some 30 MiB).
TEST_F(SettleBatchTest, AHugeBatchIsSettledInMemoryThatDoesNotGrowWithIt) {
  WriteDatabase();
  folder_.WriteProductFile("BATCH1.TLQ", "");
  // Extending the empty file to 512 << 20 = 536,870,912 bytes makes it sparse; the limit below is
  // 20 * 1024 KiB, that is 20 MiB of peak growth.
  ASSERT_EQ(::truncate(batch_path().c_str(), off_t{512} << 20), 0);
  const int64_t growth = testing::PeakGrowthKiB(
      [&] { SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA"); });
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 20 * 1024);
  // The child settled it: the history says so and the file is gone.
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
  EXPECT_FALSE(BatchExists());
}

TEST_F(SettleBatchTest, AMissingDatabaseFailsAndKeepsTheFile) {
  WriteBatch("NOVA");
  const SettleBatchResult result = SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "NOVA");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  // With the database missing the settle fails with kDbFileNotFound, keeps the batch file and, as
  // the next check shows, does not create a database.
  EXPECT_EQ(result.error.number, kDbFileNotFound);
  EXPECT_TRUE(BatchExists());
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

// The marks and the history row are one change: whatever fails, the
// database is as it was, the batch file stays, and settling once more does
// the whole job.
class SettleBatchFailureTest : public SettleBatchTest {
 protected:
  // Every failure case starts from the same folder: settings, the full database and a VISA batch
  // of 101, 102 (voided), 103 and a tail.
  void SetUp() override {
    SettleBatchTest::SetUp();
    WriteDatabase();
    WriteBatch("VISA");
  }
  SettleBatchResult Settle() { return SettleIndeterminateBatch(folder_.product_dir(), batch_path(), "VISA"); }
  void ExpectUnchanged() {
    EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kNull});
    EXPECT_EQ(Status("Trans", "102"), std::vector<DbCell>{kNull});
    EXPECT_EQ(Status("Debit", "103"), std::vector<DbCell>{kNull});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
    EXPECT_TRUE(BatchExists());
  }
  void ExpectSettled() {
    EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Trans", "102"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("Debit", "103"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
    EXPECT_FALSE(BatchExists());
  }
  void ExpectSettledOnceMore() {
    const SettleBatchResult again = Settle();
    // The error number and description are printed if the retry does not settle, so a leftover
    // fault shows its cause.
    EXPECT_EQ(again.outcome, Outcome::kSettled) << again.error.number << " " << again.error.description;
    ExpectSettled();
  }
};

TEST_F(SettleBatchFailureTest, AMarkTheDatabaseRefusesUndoesEveryMark) {
  // The trigger aborts any Debit update with its own message. That message becomes the result's
  // description, and the Trans marks made in the same change are undone too, as ExpectUnchanged
  // checks.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON \"Debit\" "
      "BEGIN SELECT RAISE(ABORT, 'Debit rows are closed'); END"));
  const SettleBatchResult result = Settle();
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.description, "Debit rows are closed");
  ExpectUnchanged();

  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TRIGGER refuse"));
  ExpectSettledOnceMore();
}

// A trigger may skip a row's update without an error: a transaction the
// database did not mark fails the settle as a refusal would, whichever table
// holds it, also one whose other rows were marked.
TEST_F(SettleBatchFailureTest, AnUpdateATriggerSkipsUndoesEveryMark) {
  struct Case {
    const char* name;
    const char* trigger;
    // refused is the number the error message must name for that case.
    const char* refused;
  } cases[] = {
      {"Trans", "CREATE TRIGGER skip BEFORE UPDATE ON \"Trans\" WHEN OLD.Number = '102' "
                "BEGIN SELECT RAISE(IGNORE); END", "102"},
      {"Debit", "CREATE TRIGGER skip BEFORE UPDATE ON \"Debit\" BEGIN SELECT RAISE(IGNORE); END", "103"},
      {"one of two rows", "CREATE TRIGGER skip BEFORE UPDATE ON \"Trans\" WHEN OLD.Action = 2 "
                          "BEGIN SELECT RAISE(IGNORE); END", "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ProductDbBuilder db(db_path());
      // A second Trans row 101 with Action 2 is added for each case, which is why Status("Trans",
      // "101") reads two cells below.
      db.AddTransaction("Trans", "101", int64_t{2});
      ASSERT_TRUE(db.ok()) << db.error();
    }
    // RAISE(IGNORE) skips the row's update without an error, so the settle has to notice the
    // unmarked row itself. In the "one of two rows" case, only the Action 2 copy of 101 is
    // skipped.
    ASSERT_TRUE(ProductDbBuilder(db_path()).Exec(c.trigger));
    const SettleBatchResult result = Settle();
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.error.number, kDbEngineError);
    EXPECT_EQ(result.error.description, std::string("The database refused transaction ") + c.refused + ".");
    EXPECT_EQ(Status("Trans", "101"), (std::vector<DbCell>{kNull, kNull}));
    EXPECT_EQ(Status("Trans", "102"), std::vector<DbCell>{kNull});
    EXPECT_EQ(Status("Debit", "103"), std::vector<DbCell>{kNull});
    EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Open")});
    EXPECT_TRUE(BatchExists());
    // Dropping the trigger and the extra 101 row restores the starting state for the next case and
    // for the final retry.
    ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TRIGGER skip; DELETE FROM Trans WHERE Action = 2"));
  }
  ExpectSettledOnceMore();
}

// A crash after the commit leaves the settled batch's file behind, and the
// list shows it again. Settling it once more keeps one history row, changes
// no transaction's status a second time, and removes the file.
TEST_F(SettleBatchFailureTest, ACrashBetweenTheCommitAndTheFilesRemovalIsSettledOnlyOnce) {
  // Changes gets a row only when a Trans Status really changes value. The first settle adds two
  // (101 and 102; 103 is in Debit), and a settle that rewrote them with the same value would add
  // none.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec(
      "CREATE TABLE Changes (Number TEXT, Status TEXT);"
      "CREATE TRIGGER note AFTER UPDATE OF Status ON Trans WHEN OLD.Status IS NOT NEW.Status "
      "BEGIN INSERT INTO Changes VALUES (NEW.Number, NEW.Status); END"));
  Database::CloseIdleConnections();  // a child must not share a connection
  const pid_t child = ::fork();
  if (child == 0) {
    // The hook runs after the commit; killing the child there leaves a settled history row with
    // the batch file still present.
    SetSettleCommittedHookForTesting([] { ::raise(SIGKILL); });
    Settle();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by SIGKILL proves the hook was reached, so the commit had happened before the file could
  // be removed.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(BatchExists());
  EXPECT_EQ(HistoryStatus("1"), std::vector<DbCell>{std::string("Settled")});
  ASSERT_EQ(ProductDbBuilder::CountRows(db_path(), "Changes"), 2);

  ExpectSettledOnceMore();
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path(), "Changes"), 2);
  // Still three history rows and three Trans rows: the second settle added no row of either kind.
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path(), "SettleManager"), 3);
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path(), "Trans"), 3);
}

TEST_F(SettleBatchFailureTest, AHistoryWithoutItsTableUndoesTheMarks) {
  // With the history table renamed, the history update fails with kDbTableNotFound after the
  // marks, and the marks must be rolled back.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("ALTER TABLE SettleManager RENAME TO Kept"));
  const SettleBatchResult result = Settle();
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, kDbTableNotFound);
  EXPECT_EQ(Status("Trans", "101"), std::vector<DbCell>{kNull});
  EXPECT_TRUE(BatchExists());

  // (The builder has made an empty one meanwhile.)
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TABLE SettleManager; ALTER TABLE Kept RENAME TO SettleManager"));
  ExpectSettledOnceMore();
}

TEST_F(SettleBatchFailureTest, ALockHeldThroughoutChangesNothing) {
  // This lock stays held until Release, so the settle fails with kDbLocked; the state is checked
  // only after the lock is released.
  testing::DbLockHolder other(db_path(), 0);
  ASSERT_TRUE(other.locked()) << other.error();
  const SettleBatchResult result = Settle();
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, kDbLocked);
  EXPECT_EQ(result.error.description, "Could not update; currently locked.");
  other.Release();
  ExpectUnchanged();
  ExpectSettledOnceMore();
}

// The product holds the database for a moment now and then: settling waits
// for it rather than leaving some transactions unmarked.
TEST_F(SettleBatchFailureTest, ALockHeldBrieflyIsWaitedFor) {
  // The lock is held for a third of kTransactionBusyMs, shorter than the settle's wait, so the
  // settle gets the database and finishes.
  testing::DbLockHolder other(db_path(), Database::kTransactionBusyMs / 3);
  ASSERT_TRUE(other.locked()) << other.error();
  const SettleBatchResult result = Settle();
  EXPECT_EQ(result.outcome, Outcome::kSettled) << result.error.number << " " << result.error.description;
  ExpectSettled();
}

TEST_F(SettleBatchFailureTest, AReadOnlyDatabaseIsNotWritten) {
  // A read first leaves a connection kept; it must not be used to write.
  EXPECT_EQ(FindTransactionTable(folder_.product_dir(), "101"), kTableTrans);
  // After the read above has left a connection open, the file is made read-only. The settle must
  // fail with 3027 instead of writing through that connection, and mode 0644 is restored before
  // the retry.
  ASSERT_EQ(::chmod(db_path().c_str(), 0444), 0);
  const SettleBatchResult result = Settle();
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.error.number, 3027);
  ExpectUnchanged();

  ASSERT_EQ(::chmod(db_path().c_str(), 0644), 0);
  ExpectSettledOnceMore();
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
  EXPECT_EQ(HistoryStatus("2"), std::vector<DbCell>{std::string("Open")});
}

}  // namespace
}  // namespace pellmark
