/*
 * Drives the merchant-number picker over a run state with three terminals. Its processor and
 * merchant tables keep an empty entry at index 0, so terminal n sits at index n and at list row n
 * − 1. Tests call Form_Load before showing the dialog. They then check what the list, the
 * SettleTID label, the chosen terminal and the shared credit setup hold after a click, key, OK,
 * Cancel or close. Tests that take several passes build a fresh dialog each time so that no
 * earlier result carries over.
 */
#include "amex/slist.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using testing::Click;
using testing::LabelText;

// Three terminals in the tables; a fourth may be counted without an entry.
class SlistTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    folder_.WriteSettings();
    state_.ProductPath = folder_.product_dir();
    state_.TerminalCount = 3;
    // Index 0 is left empty so that terminal numbers index the tables directly.
    state_.ProcessorIDs = {"", "VISA", "AMEX", "FTMS"};
    state_.MerchantNumbers = {"", "4445550001", "9100", "7700"};
    dialog_ = std::make_unique<Slist>(state_);
  }
  QListWidget* List() { return testing::Find<QListWidget>(dialog_.get(), "TIDList"); }
  void Open() {
    dialog_->Form_Load();
    dialog_->show();
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<Slist> dialog_;
};

TEST_F(SlistTest, LoadListsMerchantNumbersAndPreselectsTheChosenTerminal) {
  // terminal_count and selected set the state; row is the selected list row, or −1 for none; label
  // is the expected SettleTID text; rows is the list length.
  struct Case {
    int32_t terminal_count, selected;
    int row;
    const char* label;
    size_t rows;
  };
  // The row is selected − 1: terminal 2 selects row 1 and shows "9100", while 0 and 4 fall outside
  // 1 to 3 and select nothing.
  const Case cases[] = {
      {3, 2, 1, "9100", 3},
      {3, 0, -1, "", 3},
      {3, 4, -1, "", 3},
      // The terminal file grew since start-up: the tables cap the rows.
      {5, 3, 2, "7700", 3},
      // A terminal beyond the listed rows shows its number but selects nothing.
      {2, 3, -1, "7700", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    state_.TerminalCount = c.terminal_count;
    state_.SelectedTerminal = c.selected;
    Open();
    // Rows are capped by both the terminal count and the tables, so a count of 5 gives 3 rows and
    // a count of 2 gives 2.
    EXPECT_EQ(List()->count(), static_cast<int>(c.rows));
    EXPECT_EQ(List()->item(0)->text(), "4445550001");
    const QList<QListWidgetItem*> selected = List()->selectedItems();
    EXPECT_EQ(selected.isEmpty() ? -1 : List()->row(selected.first()), c.row);
    EXPECT_EQ(LabelText(dialog_.get(), "SettleTID"), c.label);
  }
  // A single tab, whose data holds its name without the accelerator ampersand.
  auto* tabs = testing::Find<QTabBar>(dialog_.get(), "TabStrip1");
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0), "&Credit");
  EXPECT_EQ(tabs->tabData(0).toString(), "Credit");
  EXPECT_EQ(dialog_->windowTitle(), "Select Merchant Number");
}

TEST_F(SlistTest, ClickingARowShowsItsMerchantNumber) {
  Open();
  // Making a row current updates the label only. The chosen terminal stays 0 until OK.
  List()->setCurrentRow(2);
  EXPECT_EQ(LabelText(dialog_.get(), "SettleTID"), "7700");
  EXPECT_EQ(state_.SelectedTerminal, 0);
}

TEST_F(SlistTest, OkWithoutARowAsksForOneAndHasAlreadyReplacedTheSharedSetup) {
  // A known shared setup lets the test see it replaced, even though OK then fails.
  state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
  const TlrCreditSetup* before = state_.gCreditSetup.get();
  Open();
  Answer(MessageBox::Ok);
  Click(dialog_.get(), "ListOk");
  EXPECT_TRUE(testing::OneBox(TakeShown(), "Error", "Must Select Number to Process", MessageBox::Icon::None,
                              MessageBox::Ok));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(state_.SelectedTerminal, 0);
  ASSERT_NE(state_.gCreditSetup, nullptr);
  EXPECT_NE(state_.gCreditSetup.get(), before);
}

// Tab into the list makes its first row current without selecting it: OK and
// Enter must still find no terminal chosen.
TEST_F(SlistTest, RowMadeCurrentByTabWithoutSelectionIsNoChoice) {
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter);
    dialog_ = std::make_unique<Slist>(state_);
    Open();
    QApplication::setActiveWindow(dialog_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    // Tabs at most eight times until the list has focus, starting from whichever widget has it.
    for (int i = 0; i < 8 && QApplication::focusWidget() != List(); ++i) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog_.get(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), List());
    // Row 0 is current but nothing is selected, the state that OK and Enter must treat as no
    // choice.
    ASSERT_EQ(List()->currentRow(), 0);
    ASSERT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_EQ(LabelText(dialog_.get(), "SettleTID"), "");

    Answer(MessageBox::Ok);
    if (enter) {
      QTest::keyClick(List(), Qt::Key_Return);
    } else {
      Click(dialog_.get(), "ListOk");
    }
    auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Must Select Number to Process");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(state_.SelectedTerminal, 0);
    EXPECT_EQ(LabelText(dialog_.get(), "SettleTID"), "");
  }
}

TEST_F(SlistTest, OkEnterAndDoubleClickTakeTheRowAndLoadItsSetup) {
  enum How { kOk, kEnter, kDoubleClick };
  for (How how : {kOk, kEnter, kDoubleClick}) {
    SCOPED_TRACE(how);
    state_.SelectedTerminal = 0;
    state_.gCreditSetup.reset();
    dialog_ = std::make_unique<Slist>(state_);
    Open();
    // Row 1 is terminal 2.
    List()->setCurrentRow(1);
    switch (how) {
      case kOk: Click(dialog_.get(), "ListOk"); break;
      case kEnter: QTest::keyClick(List(), Qt::Key_Return); break;
      // Emitting the signal directly runs the double-click handler without mouse events.
      case kDoubleClick: emit List()->itemDoubleClicked(List()->item(1)); break;
    }
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(state_.SelectedTerminal, 2);
    ASSERT_NE(state_.gCreditSetup, nullptr);
    EXPECT_EQ(state_.gCreditSetup->Index(), 2);
    // Load overlays the terminal tables on the record read.
    EXPECT_EQ(state_.gCreditSetup->Processor(), "AMEX");
  }
}

TEST_F(SlistTest, OtherKeysDoNothing) {
  Open();
  List()->setCurrentRow(0);
  // A key other than Enter is passed straight to the handler.
  dialog_->TIDList_KeyPress('a');
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(state_.SelectedTerminal, 0);
}

TEST_F(SlistTest, CancelAndTheCloseBoxLeaveNoTerminal) {
  for (bool close_box : {false, true}) {
    // Starting from 2 shows that both Cancel and the close box reset the chosen terminal to 0.
    state_.SelectedTerminal = 2;
    dialog_ = std::make_unique<Slist>(state_);
    Open();
    if (close_box) {
      dialog_->close();
    } else {
      Click(dialog_.get(), "ListCancel");
    }
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(state_.SelectedTerminal, 0);
  }
}

}  // namespace
}  // namespace pellmark
