/*
 * Runs the main window's Update Database command against a database file and an indeterminate
 * batch in the product folder. The fixture writes a VISA .TLQ batch of transactions 101 and 102.
 * WriteDatabase adds matching Trans rows and an Open SettleManager row naming the batch.
 * StartOnIndeterminate lists the .TLQ files, and UpdateAnsweringYes confirms and returns the
 * outcome box. Checks read the Status columns back, test whether the batch file still exists, and
 * look at the buttons and labels. The failure cases block the update in three ways: a trigger, a
 * lock held by another connection, and a file lock held by a forked process. Each then expects
 * nothing to have changed and a second update to settle the batch. TearDown drops the window and
 * idle connections so no file stays held between tests.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dao.h"
#include "platform/file_replace.h"
#include "testing/batch_builder.h"
#include "testing/db_lock_holder.h"
#include "testing/gui/gui_test.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::Click;
using testing::DbCell;
using testing::IsEnabled;
using testing::LabelText;
using testing::ProductDbBuilder;

// kNull is the Status of a transaction not yet marked; kSettled is the mark that settling writes.
const DbCell kNull;
const DbCell kSettled = std::string("S");

// The main window with an indeterminate VISA batch of transactions 101 and
// 102 listed and selected, and a history row for it.
class UpdateDatabaseTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(folder_.Install());
    // batch_ keeps the full path, which must equal SettleFileName for the history row to match and
    // is later used to check deletion.
    batch_ = folder_.WriteProductFile(
        "VISA1.TLQ", testing::BuildSampleBatch("VISA", {{"54", "1.25", "101"}, {"54", "2.00", "102"}}));
  }
  // Kept out of SetUp so that one test can run with no database at all.
  void WriteDatabase() {
    ProductDbBuilder db(db_path());
    db.AddTransaction("Trans", "101", int64_t{1});
    db.AddTransaction("Trans", "102", int64_t{1});
    db.Insert("SettleManager",
              {{"Number", std::string("1")}, {"Status", std::string("Open")}, {"SettleFileName", batch_}});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  void StartOnIndeterminate() {
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
    // Update is enabled only for the indeterminate listing, and a count of 2 confirms both records
    // were read, so later failures are not due to setup.
    Click(window_.get(), "cmdIndeterminate");
    ASSERT_TRUE(IsEnabled(window_.get(), "cmdUpdate"));
    ASSERT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "2");
  }
  // Answers Yes to the question and returns the box that tells the outcome.
  MessageBox::Shown UpdateAnsweringYes() {
    // Answers are queued in order: Yes to the question, then OK to the outcome box.
    Answer(MessageBox::Yes);
    Answer(MessageBox::Ok);
    Click(window_.get(), "cmdUpdate");
    auto shown = TakeShown();
    EXPECT_EQ(shown.size(), 2u);
    // When the box count is wrong, an empty Shown is returned so the caller's checks fail instead
    // of indexing past the end.
    return shown.size() == 2 ? shown[1] : MessageBox::Shown{};
  }
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }
  std::vector<DbCell> Status(const char* number) const {
    return ProductDbBuilder::ReadValues(db_path(), "Trans", "Status", number);
  }
  void TearDown() override {
    // The window goes first so that connections it held are idle when CloseIdleConnections runs.
    window_.reset();
    Database::CloseIdleConnections();
    GuiTest::TearDown();
  }

  testing::ProductFolder folder_;
  std::string batch_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
};

TEST_F(UpdateDatabaseTest, AnsweringNoChangesNothing) {
  WriteDatabase();
  StartOnIndeterminate();
  Answer(MessageBox::No);
  Click(window_.get(), "cmdUpdate");
  // No leaves the status, the file and the command exactly as they were.
  EXPECT_TRUE(testing::OneBox(
      TakeShown(), "Database Update",
      "Do you wish to update the database?\nYou may wish to contact Technical Support before proceeding.",
      MessageBox::Icon::Question, MessageBox::Yes | MessageBox::No));
  EXPECT_EQ(Status("101"), std::vector<DbCell>{kNull});
  EXPECT_TRUE(std::filesystem::exists(batch_));
  EXPECT_TRUE(IsEnabled(window_.get(), "cmdUpdate"));
}

TEST_F(UpdateDatabaseTest, SettlingSwitchesUpdateAndReportOffAndEmptiesTheLabels) {
  WriteDatabase();
  StartOnIndeterminate();
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  EXPECT_EQ(outcome.title, "Corvane");
  EXPECT_EQ(outcome.text, "Batch transactions have been updated as 'Settled' in the database.");
  EXPECT_EQ(outcome.icon, MessageBox::Icon::None);
  EXPECT_EQ(outcome.buttons, MessageBox::Ok);

  EXPECT_EQ(Status("101"), std::vector<DbCell>{kSettled});
  EXPECT_EQ(Status("102"), std::vector<DbCell>{kSettled});
  EXPECT_EQ(ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Status", "1"),
            std::vector<DbCell>{std::string("Settled")});
  EXPECT_FALSE(std::filesystem::exists(batch_));
  // CurrentBatchFile still names the deleted file.
  EXPECT_EQ(state_.CurrentBatchFile, batch_);

  EXPECT_FALSE(IsEnabled(window_.get(), "cmdUpdate"));
  EXPECT_FALSE(IsEnabled(window_.get(), "cmdReport"));
  EXPECT_TRUE(IsEnabled(window_.get(), "cmdDisplay"));
  EXPECT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "");
  EXPECT_EQ(LabelText(window_.get(), "lblTotalTransAmtBox"), "");
  // The labels are emptied, but the list is not refreshed and still shows the deleted file.
  EXPECT_EQ(testing::ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"VISA1.TLQ"});
}

TEST_F(UpdateDatabaseTest, AMissingDatabaseIsReportedAndKeepsTheBatch) {
  // WriteDatabase is skipped, so tlrw.mdb does not exist.
  StartOnIndeterminate();
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  EXPECT_EQ(outcome.title, "Database Error");
  EXPECT_EQ(outcome.icon, MessageBox::Icon::Critical);
  // Only the number and prefix are fixed; the description after the newline comes from the
  // database layer, and the next check requires it to be non-empty.
  EXPECT_TRUE(outcome.text.startsWith("Error #3024has occurred.\n")) << outcome.text.toStdString();
  EXPECT_GT(outcome.text.size(), QString("Error #3024has occurred.\n").size());
  EXPECT_TRUE(std::filesystem::exists(batch_));
  EXPECT_TRUE(IsEnabled(window_.get(), "cmdUpdate"));
}

// Whatever stops the update, the database and the batch stay as they were,
// the box names the cause, and the next Update Database settles the batch.
class UpdateDatabaseFailureTest : public UpdateDatabaseTest {
 protected:
  void ExpectUnchanged() {
    EXPECT_EQ(Status("101"), std::vector<DbCell>{kNull});
    EXPECT_EQ(Status("102"), std::vector<DbCell>{kNull});
    EXPECT_EQ(ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Status", "1"),
              std::vector<DbCell>{std::string("Open")});
    EXPECT_TRUE(std::filesystem::exists(batch_));
    EXPECT_TRUE(IsEnabled(window_.get(), "cmdUpdate"));
  }
  void ExpectSettledByTheNextUpdate() {
    const MessageBox::Shown outcome = UpdateAnsweringYes();
    EXPECT_EQ(outcome.text, "Batch transactions have been updated as 'Settled' in the database.");
    EXPECT_EQ(Status("101"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(Status("102"), std::vector<DbCell>{kSettled});
    EXPECT_EQ(ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Status", "1"),
              std::vector<DbCell>{std::string("Settled")});
    EXPECT_FALSE(std::filesystem::exists(batch_));
  }
};

TEST_F(UpdateDatabaseFailureTest, AMarkTheDatabaseRefuses) {
  WriteDatabase();
  // The trigger aborts only 102's update, so 101 still being NULL afterwards shows the marks are
  // undone together.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON \"Trans\" WHEN NEW.\"Number\" = '102' "
      "BEGIN SELECT RAISE(ABORT, 'Transaction 102 is on hold'); END"));
  StartOnIndeterminate();
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  EXPECT_EQ(outcome.title, "Database Error");
  EXPECT_EQ(outcome.icon, MessageBox::Icon::Critical);
  EXPECT_EQ(outcome.text, "Error #3000has occurred.\nTransaction 102 is on hold");
  ExpectUnchanged();

  // Once the trigger is dropped, the retry goes through unchanged.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TRIGGER refuse"));
  ExpectSettledByTheNextUpdate();
}

TEST_F(UpdateDatabaseFailureTest, ADatabaseAnotherProgramKeepsLocked) {
  WriteDatabase();
  StartOnIndeterminate();
  // Holds tlrw.mdb locked from a separate connection while the window tries to update.
  testing::DbLockHolder other(db_path(), 0);
  ASSERT_TRUE(other.locked()) << other.error();
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  EXPECT_EQ(outcome.title, "Database Error");
  EXPECT_EQ(outcome.text, "Error #3218has occurred.\nCould not update; currently locked.");
  // Released before the reads, so ExpectUnchanged is not blocked by the lock.
  other.Release();
  ExpectUnchanged();
  ExpectSettledByTheNextUpdate();
}

// A second instance voiding the batch holds its lock: settling waits a
// little, then leaves both the database and the batch alone.
TEST_F(UpdateDatabaseFailureTest, AVoidUnderWayElsewhereKeepsTheSettleOut) {
  WriteDatabase();
  StartOnIndeterminate();
  // ready carries the child's lock result to the parent; go lets the child exit, so the lock is
  // held for exactly the span of the update.
  int go[2];
  int ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  // The child takes a FileLock on the batch, reports 'y' or 'n', then waits; _exit ends it without
  // running the parent's exit handlers or static destructors.
  if (other == 0) {
    FileLock lock;
    const char locked = lock.Acquire(batch_) == 0 ? 'y' : 'n';
    char done = 0;
    if (::write(ready[1], &locked, 1) != 1 || ::read(go[0], &done, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  // The child is released and reaped before the checks, so the next update finds the batch
  // unlocked.
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::waitpid(other, nullptr, 0);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
  EXPECT_EQ(outcome.title, "Database Error");
  EXPECT_EQ(outcome.text, "Error #55has occurred.\nFile already open by another program; try again in a moment");
  ExpectUnchanged();
  ExpectSettledByTheNextUpdate();
}

// The batch is settled but its file stays: the box says so and names it,
// so that it is not settled a second time.
TEST_F(UpdateDatabaseTest, ABatchFileThatCannotBeDeletedIsNamed) {
  WriteDatabase();
  StartOnIndeterminate();
  // The read-only mode makes the delete fail, while the settle itself still goes through.
  ASSERT_EQ(::chmod(batch_.c_str(), 0444), 0);
  const MessageBox::Shown outcome = UpdateAnsweringYes();
  EXPECT_EQ(outcome.title, "Corvane");
  EXPECT_EQ(outcome.text.toStdString(),
            "Batch transactions have been updated as 'Settled' in the database.\nThe batch file " + batch_ +
                " could not be deleted: File is read-only. It is settled; do not settle it again.");
  EXPECT_EQ(Status("101"), std::vector<DbCell>{kSettled});
  // The file stays and is named in the box, even though its rows are settled.
  EXPECT_TRUE(std::filesystem::exists(batch_));
}

}  // namespace
}  // namespace pellmark
