/*
 * Drives the batch editor window against a real product folder. Each test starts from a keyed
 * install, a settlement setup saved with count 10 and total 5000, a product database holding
 * transactions 11 to 15, and an enciphered batch file of five detail items. The fixture helpers
 * click rows and answer the void question. They then read back the three stores a void touches:
 * the deciphered void marks in the file, the Status column in the database, and the reloaded
 * setup. Tests that read the grid call Open first, since it fills and shows the window.
 */
#include "amex/frm_edit_amex_batch.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/db_lock_holder.h"
#include "testing/gui/fit_checks.h"
#include "testing/gui/gui_test.h"
#include "testing/memory_scan.h"
#include "testing/product_db_builder.h"
#include "testing/keyed_install.h"
#include "testing/product_folder.h"
#include "ui/grid_row_marks_adapter.h"

namespace pellmark {
namespace {

using Strings = std::vector<std::string>;
using testing::DbCell;
using testing::LabelText;

class EditAmexBatchTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Every later step needs the keyed card data, so a failed install stops the test here. The
    // setup is saved with index 1 so that Settle() has that record to reload.
    ASSERT_TRUE(testing::InstallKeyed(folder_, state_, 1, testing::KeyedStart::kCardData));
    state_.ProductPath = folder_.product_dir();
    state_.SelectedTerminal = 1;
    TlrAmexSettleSetup settle(state_);
    settle.setIndex(1);
    settle.setTransCount(10);
    settle.setTotalTransAmt(5000);
    ASSERT_TRUE(settle.Save());
    testing::ProductDbBuilder db(folder_.product_dir() + "tlrw.mdb");
    // Each batch item has a matching Trans row so that a void can set its Status. Status() reads
    // that column back, and a cell never set reads as std::monostate.
    for (const char* number : {"11", "12", "13", "14", "15"}) db.AddTransaction("Trans", number, int64_t{1});
    ASSERT_TRUE(db.ok()) << db.error();
    // Sale 12.50, sale 3.00, credit 2.00, a voided sale and a code of neither kind.
    path_ = folder_.WriteProductFile("AMEX1.AMX", testing::BuildSampleBatch("AMEX", {{"05", "1250", "11"},
                                                                                     {"05", "300", "12"},
                                                                                     {"06", "200", "13"},
                                                                                     {"05", "700", "14", true},
                                                                                     {"09", "400", "15"}}));
    // The batch is enciphered before the window exists, so every test starts from the file as it
    // lies at rest. EncipheredAtRest() checks it is still so after edits.
    ASSERT_TRUE(state_.card_data().EncryptBatchFile(path_));
    window_ = std::make_unique<frmEditAmexBatch>(state_);
  }
  QTableWidget* Grid() { return testing::Find<QTableWidget>(window_.get(), "BatchGrid"); }
  // Returns one text per grid row, top to bottom; an empty grid gives an empty vector.
  Strings Column(int col) {
    Strings texts;
    for (int row = 0; row < Grid()->rowCount(); ++row) texts.push_back(Grid()->item(row, col)->text().toStdString());
    return texts;
  }
  // First the transaction count label, then the total amount label, both as shown text.
  std::pair<std::string, std::string> Labels() {
    return {LabelText(window_.get(), "lblTxnCntBox"), LabelText(window_.get(), "lblTotalTransAmtBox")};
  }
  // Clicks the centre of the row's column-1 cell in the viewport. With Qt::ShiftModifier this
  // extends the selection from the last clicked row, which is how tests mark a range.
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers,
                      Grid()->visualItemRect(Grid()->item(row, 1)).center());
  }
  // The Yes answer is queued before the click because the question box is shown from inside the
  // click handler. The check then expects exactly that one question box.
  void Void() {
    Answer(MessageBox::Yes);
    testing::Click(window_.get(), "cmdVoid");
    EXPECT_TRUE(testing::OneBox(TakeShown(), "Batch Update", "Are you sure you want to Void the selected item(s)?",
                                MessageBox::Icon::Question));
  }
  // A fresh setup object reloads record 1 from disk, so the pair shows what was saved rather than
  // what the window holds.
  std::pair<int32_t, int32_t> Settle() {
    TlrAmexSettleSetup settle(state_);
    settle.setIndex(1);
    EXPECT_TRUE(settle.Load());
    return {settle.TransCount(), settle.TotalTransAmt()};
  }
  // The void marks of the batch's records, read deciphered.
  Strings VoidMarks() {
    std::string plain;
    EXPECT_TRUE(state_.card_data().ReadBatchFileDeciphered(path_, &plain));
    Strings marks;
    // Records are 200 bytes and the mark is the three bytes at offset 30. The at + 200 <= size
    // bound skips any trailing part shorter than a record. The sample batch has nine records, with
    // its items at records 3 to 7.
    for (size_t at = 0; at + 200 <= plain.size(); at += 200) marks.push_back(plain.substr(at + 30, 3));
    return marks;
  }
  bool EncipheredAtRest() {
    const std::string bytes = folder_.ReadProductFile("AMEX1.AMX");
    // Enciphered files start with "#E"; the plain detail marker "TAB" anywhere in the bytes would
    // mean record text was left readable.
    return bytes.substr(0, 2) == "#E" && bytes.find("TAB") == std::string::npos;
  }
  std::vector<DbCell> Status(const char* number) {
    return testing::ProductDbBuilder::ReadValues(folder_.product_dir() + "tlrw.mdb", "Trans", "Status", number);
  }
  void Open() {
    // An ASSERT inside a helper only returns from the helper, so after a failed fill the caller
    // goes on and its own checks fail instead.
    ASSERT_TRUE(window_->FillBatchData("AMEX1.AMX"));
    window_->show();
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::string path_;
  std::unique_ptr<frmEditAmexBatch> window_;
};

TEST_F(EditAmexBatchTest, ListsTheLiveTransactionsWithCountAndTotal) {
  Open();
  EXPECT_EQ(window_->windowTitle(), "Amex Batch Editor");
  // Item 14 was written already voided, so only four of the five items are listed.
  EXPECT_EQ(Column(0), (Strings{"11", "12", "13", "15"}));
  EXPECT_EQ(Column(1), Strings(4, "03/15/24"));
  EXPECT_EQ(Column(3), Strings(4, "2712"));
  EXPECT_EQ(Column(4)[0], "A00001");
  // Amounts are shown unsigned. The total below is 12.50 + 3.00 − 2.00 = 13.50, with the credit
  // taken off.
  EXPECT_EQ(Column(5), (Strings{"12.50", "3.00", "2.00", "4.00"}));
  // The vertical header shows the item's record number in the file; the first item is record 3.
  EXPECT_EQ(Grid()->verticalHeaderItem(0)->text(), "3");
  EXPECT_EQ(Grid()->horizontalHeaderItem(5)->text(), " Amount ");
  // The card number is masked: its first four and last four digits stay, and the digits between do
  // not appear.
  const std::string card = Column(2)[0];
  EXPECT_EQ(card.substr(0, 4), "3710");
  EXPECT_EQ(card.substr(card.size() - 4), "0001");
  EXPECT_EQ(card.find("100000000"), std::string::npos);
  // The item of neither kind counts but adds nothing.
  EXPECT_EQ(Labels(), std::make_pair(std::string("4"), std::string("13.50")));
  EXPECT_TRUE(EncipheredAtRest());
}

// CTest runs this once more on a wide screen at 1.5 scale and with 144-dpi
// fonts in unscaled pixels.
TEST_F(EditAmexBatchTest, WindowGeometryOpensWithEveryColumnWhole) {
  Open();
  // The fit checks below measure the laid-out window, so they wait until it is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Marked rows are drawn bold.
  ClickRow(0);
  // Shift-clicking the last row marks every row, so the widths below are measured with all texts
  // at their widest.
  ClickRow(Grid()->rowCount() - 1, Qt::ShiftModifier);
  EXPECT_EQ(testing::CutGridTexts(Grid()), Strings{});
  EXPECT_EQ(testing::HiddenColumnPixels(Grid()), 0);
  EXPECT_TRUE(testing::FitsItsScreen(window_.get())) << window_->frameGeometry().width();
}

// One void: the grid row clicked, the item's number, the count and total labels expected after,
// the setup's expected total in cents, and the item's record in the file.
struct VoidCase {
  int row;
  const char* number;
  std::pair<std::string, std::string> labels;
  int32_t total_trans_amt;
  size_t record;  // 1-based
};

class EditAmexBatchVoidTest : public EditAmexBatchTest, public ::testing::WithParamInterface<VoidCase> {};

TEST_P(EditAmexBatchVoidTest, VoidTakesTheItemOutOfTheFileTheDatabaseAndTheSetup) {
  const VoidCase& c = GetParam();
  Open();
  ClickRow(c.row);
  Void();
  EXPECT_EQ(Labels(), c.labels);
  // Four rows less the voided one.
  EXPECT_EQ(Grid()->rowCount(), 3);
  // record − 1 turns the 1-based record number into an index. The void mark is V padded to three
  // bytes.
  EXPECT_EQ(VoidMarks()[c.record - 1], "V  ");
  EXPECT_EQ(Status(c.number), std::vector<DbCell>{std::string("V")});
  // The setup count drops from 10 to 9 whatever the item's kind.
  EXPECT_EQ(Settle(), std::make_pair(9, c.total_trans_amt));
  EXPECT_TRUE(EncipheredAtRest());
}

// A sale lowers the totals; a credit, and an item of neither kind, raise them.
INSTANTIATE_TEST_SUITE_P(Items, EditAmexBatchVoidTest,
                         ::testing::Values(VoidCase{0, "11", {"3", "1.00"}, 5000 - 1250, 3},
                                           VoidCase{2, "13", {"3", "15.50"}, 5000 + 200, 5},
                                           VoidCase{3, "15", {"3", "17.50"}, 5000 + 400, 7}));

TEST_F(EditAmexBatchTest, VoidingEveryRowDisablesVoidAndKeepsTheRecords) {
  Open();
  ClickRow(0);
  // Rows 0 to 3 are every listed row.
  ClickRow(3, Qt::ShiftModifier);
  Void();
  EXPECT_EQ(Grid()->rowCount(), 0);
  EXPECT_FALSE(testing::IsEnabled(window_.get(), "cmdVoid"));
  EXPECT_EQ(Labels(), std::make_pair(std::string(), std::string()));
  // All nine records are still in the file.
  EXPECT_EQ(VoidMarks().size(), 9u);
  // Four voids take the count from 10 to 6 and the total from 5000 to 4050: minus both sales, plus
  // the credit and the item of neither kind.
  EXPECT_EQ(Settle(), std::make_pair(6, 5000 - 1250 - 300 + 200 + 400));
}

TEST_F(EditAmexBatchTest, ARowWhoseNumberMatchesNoRecordJustLeaves) {
  Open();
  const Strings before = VoidMarks();
  // With its number changed, the row matches no record. It still leaves the grid, but the file
  // marks, the setup and the labels (4 and 13.50) stay as they were.
  Grid()->item(1, 0)->setText("999");
  ClickRow(1);
  Void();
  EXPECT_EQ(Column(0), (Strings{"11", "13", "15"}));
  EXPECT_EQ(VoidMarks(), before);
  EXPECT_EQ(Settle(), std::make_pair(10, 5000));
  EXPECT_EQ(Labels(), std::make_pair(std::string("4"), std::string("13.50")));
}

TEST_F(EditAmexBatchTest, AVoidThatCannotBeWrittenChangesNothingAndClearsTheGrid) {
  Open();
  ClickRow(0);
  // Forcing the rename to fail makes the file write fail. The checks below show that the database
  // and setup were left untouched as well.
  SetRenameFailureForTesting(true);
  Void();
  SetRenameFailureForTesting(false);
  // The three remaining rows are left with empty number cells.
  EXPECT_EQ(Column(0), Strings(3, ""));
  EXPECT_EQ(VoidMarks()[2], std::string(3, ' '));
  EXPECT_EQ(Status("11"), std::vector<DbCell>{std::monostate{}});
  EXPECT_EQ(Settle(), std::make_pair(10, 5000));
}

// The database refuses the transaction, or is kept locked by the payment
// product: the record stays live in the file and the setup keeps its count.
TEST_F(EditAmexBatchTest, AVoidTheDatabaseCannotTakeLeavesTheFileAlone) {
  const std::string db_path = folder_.product_dir() + "tlrw.mdb";
  // The trigger aborts any update to transaction 11, which gives the refused case. The locked case
  // voids 12 while a lock holder keeps the database busy.
  ASSERT_TRUE(testing::ProductDbBuilder(db_path).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON Trans WHEN OLD.Number = '11' BEGIN SELECT RAISE(ABORT, 'no'); END"));
  for (const char* cause : {"refused", "locked"}) {
    SCOPED_TRACE(cause);
    Open();
    ClickRow(cause == std::string("refused") ? 0 : 1);
    {
      // The holder lives only in this block, so the lock is released before the checks read the
      // database.
      std::unique_ptr<testing::DbLockHolder> product;
      if (cause == std::string("locked")) product = std::make_unique<testing::DbLockHolder>(db_path, 0);
      Void();
    }
    EXPECT_EQ(Column(0), Strings(3, ""));
    // Both items are checked on every pass: records 3 and 4 are items 11 and 12, and neither
    // carries a void mark.
    EXPECT_EQ(VoidMarks()[2], std::string(3, ' '));
    EXPECT_EQ(VoidMarks()[3], std::string(3, ' '));
    EXPECT_EQ(Status("11"), std::vector<DbCell>{std::monostate{}});
    EXPECT_EQ(Status("12"), std::vector<DbCell>{std::monostate{}});
    EXPECT_EQ(Settle(), std::make_pair(10, 5000));
    // Closing lets the next pass open the window afresh from the file.
    window_->close();
  }
}

// A CR inside a record is part of it: the batch is listed by its 200-byte
// records, and left as found since it could not lie enciphered as it reads.
TEST_F(EditAmexBatchTest, ABatchWithAStrayLineEndIsListedByItsRecordsAndLeftAsFound) {
  std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1250", "11"}, {"05", "300", "12"}});
  // 2 * 200 + 144 = 544, which is offset 144 of the third 200-byte record.
  plain[2 * 200 + 144] = '\r';  // inside the first detail record
  // Written plain, without enciphering.
  folder_.WriteProductFile("AMEX1.AMX", plain);
  Open();
  EXPECT_EQ(Column(0), (Strings{"11", "12"}));
  testing::Click(window_.get(), "cmdCancel");
  // Cancel writes nothing back, so the bytes, CR included, are unchanged.
  EXPECT_EQ(folder_.ReadProductFile("AMEX1.AMX"), plain);
}

TEST_F(EditAmexBatchTest, AFileNameWithAFolderIsRefused) {
  const std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1250", "11"}});
  // The file really exists one folder up, so the refusal comes from the name and not from a
  // missing file.
  folder_.WriteProductFile("../AMEX1.AMX", plain);
  Answer(MessageBox::Ok);
  EXPECT_FALSE(window_->FillBatchData("../AMEX1.AMX"));
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "File Name Error");
  EXPECT_EQ(folder_.ReadProductFile("../AMEX1.AMX"), plain);
}

// Listing, voiding and closing leave no copy of a card number behind.
TEST_F(EditAmexBatchTest, EditingLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "376680816376961";
  // Written by a child, the batch's plain text never lies in this process.
  ASSERT_TRUE(testing::RunInChild([this] {
    // The detail records are the ones starting with TAB. The card takes their 15 bytes from offset
    // 11.
    std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1250", "11"}, {"05", "300", "12"}});
    for (size_t at = 0; at < plain.size(); at += 200) {
      if (plain.compare(at, 3, "TAB") == 0) plain.replace(at + 11, 15, kCard);
    }
    // Enciphered in 200-byte records, the length the editor lists by.
    return state_.card_data().WriteBatchFileEnciphered(path_, plain, 200);
  }));
  testing::MemoryNeedle card(kCard);
  // The baseline must be zero, so that any copy found later came from the editor.
  ASSERT_EQ(card.CountCopies(), 0u);
  Open();
  ClickRow(0);
  Void();
  EXPECT_EQ(Column(0), (Strings{"12"}));
  testing::Click(window_.get(), "cmdCancel");
  // Checked after Cancel, so copies left by listing, voiding or closing all count.
  EXPECT_EQ(card.CountCopies(), 0u);
}

TEST_F(EditAmexBatchTest, NoWholeRecordShowsNothing) {
  // Neither an empty file nor a short line holds a whole 200-byte record.
  for (const std::string& bytes : {std::string(), std::string("TAB short line\r\n")}) {
    folder_.WriteProductFile("AMEX1.AMX", bytes);
    EXPECT_FALSE(window_->FillBatchData("AMEX1.AMX"));
    EXPECT_FALSE(window_->isVisible());
  }
}

TEST_F(EditAmexBatchTest, NoAnswerVoidsNothing) {
  Open();
  ClickRow(0);
  // No answer leaves all four rows and the setup at 10 and 5000.
  Answer(MessageBox::No);
  testing::Click(window_.get(), "cmdVoid");
  // Drains the recorded question box.
  TakeShown();
  EXPECT_EQ(Grid()->rowCount(), 4);
  EXPECT_EQ(Settle(), std::make_pair(10, 5000));
}

}  // namespace
}  // namespace pellmark
