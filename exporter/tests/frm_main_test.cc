// The main window over a real product database: opening, the tree and its
// checks, the filters, the details and the export.
#include <QAction>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <sstream>
#include <string>
#include <vector>

#include "exporter/frm_complete.h"
#include "exporter/frm_main.h"
#include "exporter/tests/skelmet_window_fixture.h"
#include "platform/file_replace.h"

namespace pellmark::testing {
namespace {

// Runs `handle` on the first modal dialog of class T to come up, passing
// over any other (checked again on every turn of the event loop).
template <typename T>
void OnModal(std::function<void(T*)> handle, int tries = 500) {
  // Each attempt runs from a zero-delay timer, that is, on the next turn of the event loop, where
  // a dialog opened by the code under test may already be modal. After `tries` misses the test
  // fails instead of waiting forever.
  QTimer::singleShot(0, [handle = std::move(handle), tries] {
    // qobject_cast gives nullptr when there is no modal widget or it is of another class, so such
    // dialogs are passed over and checked again later.
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
      handle(modal);
    } else if (tries > 0) {
      OnModal(handle, tries - 1);
    } else {
      ADD_FAILURE() << "no such modal dialog came up";
    }
  });
}

class MainWindowTest : public SkelmetWindowTest {
 protected:
  // Three Trans rows of two processors, and a Debit row that never shows.
  void AddThreeRows() {
    AddTrans("1001", "VISA", 1, "A", "100");
    AddTrans("1002", "MC", 2, "D", "100");
    AddTrans("1003", "VISA", 1, "A", "100");
    // The Debit row is in another table. The opening test shows only Trans rows reach the tree,
    // and the filter lists leave out AMEX.
    AddRow({{"Number", std::string("2001")}, {"TxnID", std::string("100")}, {"Date", std::string("2026-12-10")},
            {"Action", int64_t{1}}, {"Processor", std::string("AMEX")}},
           "Debit");
  }
  // Panel 1 holds the match count and panel 2 the outcome of the last export.
  std::string PanelText(int n) { return static_cast<QLabel*>(window_->StatusPanel(n))->text().toStdString(); }
  QListWidgetItem* FilterItem(int list, const char* text) {
    QList<QListWidgetItem*> found = window_->lstFilter(list)->findItems(text, Qt::MatchExactly);
    // nullptr when the list has no item with exactly this text.
    return found.isEmpty() ? nullptr : found.front();
  }
  std::vector<bool> Ticks() {
    std::vector<bool> ticks;
    // The table node comes first, then its rows in tree order.
    for (const TreeNode& node : window_->TreeNodes().Nodes()) ticks.push_back(node.checked);
    return ticks;
  }
  void LoseFocus(QLineEdit* box) {
    // A focus-out event is sent straight to the box, so its leave handling runs without real focus
    // moving to another widget.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
};

// After opening, each filter list holds its distinct values in first-seen order: VISA before MC.
// The count text ends in a space. The first recent entry reads "&1", two spaces and the path, and
// only that entry and the separator before it are visible.
TEST_F(MainWindowTest, OpeningFillsTreeFiltersCountSaveAndRecentMenu) {
  AddThreeRows();
  OpenDatabase();
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "1001", "1002", "1003"}));
  EXPECT_EQ(ListLines(window_.get(), "lstFilter(1)"), (std::vector<std::string>{"VISA", "MC"}));
  EXPECT_EQ(ListLines(window_.get(), "lstFilter(2)"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ListLines(window_.get(), "lstFilter(3)"), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(PanelText(1), "3 Matching Transactions ");
  EXPECT_TRUE(window_->findChild<QAction*>("mnuSave")->isEnabled());
  EXPECT_TRUE(window_->findChild<QAction*>("mnuSep(1)")->isVisible());
  EXPECT_TRUE(window_->mnuRecent(1)->isVisible());
  EXPECT_EQ(window_->mnuRecent(1)->text().toStdString(), "&1  " + db_path_);
  EXPECT_FALSE(window_->mnuRecent(2)->isVisible());
}

// A missing file brings up Retry and Cancel, and the case answers Cancel. A file that is not a
// database gives a single Ok box. Either way the tree stays empty, the count reads 0 and Save
// stays disabled.
TEST_F(MainWindowTest, OpeningAMissingOrBrokenFileTellsTheUser) {
  app_.Write("broken.mdb", "not a database");
  struct Case {
    std::string chosen;
    std::string message;
    MessageBox::Buttons buttons;
    MessageBox::Button answer;
  };
  const std::vector<Case> cases = {
      {app_.File("gone.mdb"), "The Selected File Can Not Be Found", MessageBox::Retry | MessageBox::Cancel,
       MessageBox::Cancel},
      {app_.File("broken.mdb"), "Failed To Open Selected Database", MessageBox::Ok, MessageBox::Ok},
  };
  for (const Case& c : cases) {
    FileDialog::setNextAnswer(QString::fromStdString(c.chosen));
    // The answer is set before the menu command, because the box comes up modally inside it.
    Answer(c.answer);
    window_->mnuOpen_Click();
    EXPECT_TRUE(testing::OneBox(TakeShown(), "Tillora Error", QString::fromStdString(c.message), MessageBox::Icon::None,
                                c.buttons)) << c.chosen;
    EXPECT_TRUE(TreeTexts().empty());
    EXPECT_EQ(PanelText(1), "0 Matching Transactions ");
    EXPECT_FALSE(window_->findChild<QAction*>("mnuSave")->isEnabled());
  }
}

// A tick reruns the query, but the lists are not rebuilt from the narrowed rows: MC stays listed
// and checked. Ticks in different lists must all match. MC with A leaves nothing, because 1002 has
// D. Unticking MC leaves A alone, which gives 1001 and 1003.
TEST_F(MainWindowTest, TickingFilterItemsRequeriesAndKeepsTheLists) {
  AddThreeRows();
  OpenDatabase();
  FilterItem(1, "MC")->setCheckState(Qt::Checked);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "1002"}));
  EXPECT_EQ(PanelText(1), "1 Matching Transactions ");
  EXPECT_EQ(ListLines(window_.get(), "lstFilter(1)"), (std::vector<std::string>{"VISA", "MC"}));
  EXPECT_EQ(FilterItem(1, "MC")->checkState(), Qt::Checked);

  FilterItem(3, "A")->setCheckState(Qt::Checked);  // MC and A: nothing matches both
  EXPECT_TRUE(TreeTexts().empty());
  FilterItem(1, "MC")->setCheckState(Qt::Unchecked);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "1001", "1003"}));
}

TEST_F(MainWindowTest, ADateChangeRequeriesAndKeepsTheTicks) {
  AddThreeRows();
  OpenDatabase();
  FilterItem(1, "VISA")->setCheckState(Qt::Checked);
  // The end date is moved to 12/05/2026, after which none of the rows matches.
  window_->dtFilter(2)->setDate(QDate(2026, 12, 5));
  // The value is stored and the query rerun on the close-up call, and the date is stored with a
  // four-digit year. The VISA tick survives the requery.
  window_->dtFilter_CloseUp(2);
  EXPECT_EQ(system_->EndDate(), "12/05/2026");
  EXPECT_TRUE(TreeTexts().empty());
  EXPECT_EQ(PanelText(1), "0 Matching Transactions ");
  EXPECT_EQ(FilterItem(1, "VISA")->checkState(), Qt::Checked);
}

TEST_F(MainWindowTest, DatePickersHandTheQueryFourDigitYears) {
  // This row is dated 2030, so it is outside the range the window opens with, and the tree is
  // empty at first.
  AddRow({{"Number", std::string("3001")}, {"TxnID", std::string("100")}, {"Date", std::string("2030-01-01")},
          {"Action", int64_t{1}}, {"Processor", std::string("VISA")}});
  OpenDatabase();
  EXPECT_TRUE(TreeTexts().empty());
  window_->dtFilter(2)->setDate(QDate(2030, 1, 1));
  window_->dtFilter_CloseUp(2);
  // Once the end date reaches the row's date, the row matches. The stored end date keeps its
  // four-digit year.
  EXPECT_EQ(system_->EndDate(), "01/01/2030");
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "3001"}));
}

// A click on a calendar day sets the start date with no close-up call. The end date keeps the
// value it already had, still in two-digit form.
TEST_F(MainWindowTest, ChoosingADayInTheCalendarSetsTheDateFilter) {
  QCalendarWidget* calendar = window_->dtFilter(1)->calendarWidget();
  calendar->setSelectedDate(QDate(2026, 10, 7));
  emit calendar->clicked(QDate(2026, 10, 7));
  // Any queued handling of the click runs before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(system_->StartDate(), "10/07/2026");
  EXPECT_EQ(system_->EndDate(), "12/31/26");
}

TEST_F(MainWindowTest, LeavingATxnIDBoxRequeriesOnlyWhenItsTrimmedTextChanged) {
  struct Case {
    const char* typed;
    bool requery;
  };
  for (const Case& c : {Case{"0", false}, Case{"  0 ", false}, Case{"1", true}}) {
    // Each case gets a fresh database, so a row added by one case is not seen by the next.
    TempDir fresh;  // each case on a database of its own
    db_path_ = fresh.File("tlrw.mdb");
    {
      ProductDbBuilder db(db_path_);
      ASSERT_TRUE(db.Insert("System", {{"KeyNum", int64_t{3}}}));
    }
    AddTrans("1001", "VISA", 1);
    system_->setTxnidMin("0");
    OpenDatabase();
    // A row added behind the window's back shows only when the query runs again.
    AddTrans("1004", "VISA", 1, "A", "150");
    window_->txtFilter(1)->setText(c.typed);
    LoseFocus(window_->txtFilter(1));
    EXPECT_EQ(TreeTexts().size(), c.requery ? 3u : 2u) << c.typed;
    EXPECT_EQ(system_->TxnidMin(), c.requery ? "1" : "0") << c.typed;
  }
}

TEST_F(MainWindowTest, EnteringATxnIDBoxSelectsItsWholeText) {
  QLineEdit* box = window_->txtFilter(2);
  box->setText("9999999999");
  box->deselect();
  // Focus-in selects the whole text, so whatever is typed next replaces it.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(box, &in);
  // Any queued work from the focus event finishes before the selection is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(box->selectedText(), "9999999999");
}

// A path and file are set but no database is open. Leaving the box and closing the picker then
// only store the trimmed maximum and the start date. No query runs, so the tree stays empty and
// panel 1 stays blank instead of showing a zero count.
TEST_F(MainWindowTest, FilterChangesBeforeAnyDatabaseOnlyStoreTheValues) {
  AddThreeRows();
  system_->setDataBasePath(app_.path() + "/");
  system_->setDatabaseFile("tlrw.mdb");
  window_->txtFilter(2)->setText(" 500 ");
  LoseFocus(window_->txtFilter(2));
  window_->dtFilter(1)->setDate(QDate(2026, 11, 3));
  window_->dtFilter_CloseUp(1);
  EXPECT_EQ(system_->TxnidMax(), "500");
  EXPECT_EQ(system_->StartDate(), "11/03/2026");
  EXPECT_TRUE(TreeTexts().empty());
  EXPECT_EQ(PanelText(1), "");
}

// A click on the table node leaves every detail label blank. A click on the row fills labels 1 to
// 10. The card number shows only its first and last four digits, with dots in between. The detail
// for the fields empty in this row is blank.
TEST_F(MainWindowTest, ClickingARowShowsItsDetailsAndATableNodeChangesNothing) {
  AddRow({{"Number", std::string("1001")}, {"TxnID", std::string("100")}, {"Date", std::string("2026-12-10")},
          {"Time", std::string("10:15")}, {"Action", int64_t{1}}, {"Processor", std::string("VISA")},
          {"TID", std::string("T7")}, {"Result", std::string("A")},
          {"EncryptedCard", Encipher("4111111111111111")}});
  OpenDatabase();
  // The window is shown and expanded before clicking, so visualRect gives real positions for the
  // nodes.
  window_->show();
  auto click = [this](const QModelIndex& node) {
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(node).center());
  };
  Tree()->expandAll();
  click(TableNode());
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(1)"), "");
  click(RowNode(0));
  // Label i shows expected[i - 1]; label 3, the date, is checked only as non-empty.
  const std::vector<std::string> expected = {"1001", "100", "", "1", "10:15", "4111........1111", "VISA", "", "T7", "A"};
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "lblTranData(" + std::to_string(i) + ")";
    if (i == 3) {
      EXPECT_FALSE(LabelText(window_.get(), name.c_str()).empty()) << name;  // the date, as the database gives it
    } else {
      EXPECT_EQ(LabelText(window_.get(), name.c_str()), expected[static_cast<size_t>(i - 1)]) << name;
    }
  }
}

// Moving the current node with the keys updates the details as clicks do. Key_End jumps to the
// last row, 1003.
TEST_F(MainWindowTest, MovingThroughTheTreeWithTheKeysShowsTheCurrentRow) {
  AddThreeRows();
  OpenDatabase();
  window_->show();
  Tree()->expandAll();
  Tree()->setFocus();
  Tree()->setCurrentIndex(TableNode());
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(1)"), "");
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(1)"), "1001");
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(1)"), "1002");
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(7)"), "MC");
  QTest::keyClick(Tree(), Qt::Key_End);
  EXPECT_EQ(LabelText(window_.get(), "lblTranData(1)"), "1003");
}

// A tick on the table node sets or clears every row. Unticking one row leaves the table node
// ticked, so row changes do not pass up.
TEST_F(MainWindowTest, TheTableNodesTickPassesToItsRowsOnly) {
  AddThreeRows();
  OpenDatabase();
  Tick(TableNode(), true);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true, true}));
  Tick(RowNode(1), false);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false, true}));
  Tick(TableNode(), false);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false, false}));
}

// Only the ticked rows, 1001 and 1003, are written. The results dialog shows the count and the
// dollar total, and panel 2 reports the count written.
TEST_F(MainWindowTest, SaveWritesTheTickedRowsAndShowsTheResults) {
  AddThreeRows();
  OpenDatabase();
  Tick(TableNode(), true);
  Tick(RowNode(1), false);

  FileDialog::setNextAnswer(QString::fromStdString(app_.File("export.wxl")));
  std::string count_shown;
  std::string total_shown;
  OnNextModal([&](QWidget* dialog) {
    count_shown = LabelText(dialog, "lblCount(2)");
    total_shown = LabelText(dialog, "lblTotal(2)");
    // The results dialog is closed so that the save can return.
    Click(dialog, "cmdClose");
  });
  window_->findChild<QAction*>("mnuSave")->trigger();

  EXPECT_EQ(count_shown, "2");
  EXPECT_EQ(total_shown, "$25.00");
  EXPECT_EQ(PanelText(2), "2 Records Written To File.");
  ASSERT_TRUE(app_.Exists("export.wxl"));
  std::istringstream in(app_.Read("export.wxl"));
  std::vector<std::string> plain;
  for (std::string line; std::getline(in, line);) {
    // Each line begins with "#E" and still ends in the carriage return, since getline strips only
    // the line feed.
    ASSERT_EQ(line.substr(0, 2), "#E");
    ASSERT_EQ(line.back(), '\r');
    // The ciphertext starts after the first seven characters and stops before the carriage return.
    // It is deciphered with key 3.
    plain.push_back(card_->DecryptData(line.substr(7, line.size() - 8), 3));
  }
  ASSERT_EQ(plain.size(), 2u);
  // The sequence numbers count the rows written, from 1, so the skipped row 1002 leaves no gap.
  EXPECT_EQ(plain[0].rfind("[WXLSequence]1[Processor]VISA", 0), 0u) << plain[0];
  EXPECT_EQ(plain[1].rfind("[WXLSequence]2[Processor]VISA", 0), 0u) << plain[1];
}

TEST_F(MainWindowTest, AFailedExportSaysWhyAloneEmptiesTheBarAndKeepsTheFolderThatWorked) {
  AddThreeRows();
  OpenDatabase();
  Tick(TableNode(), true);
  system_->setWexlowPath(AppFolder());
  const std::string failing = app_.File("unwritable") + "/";
  std::filesystem::create_directories(failing);
  // Any results dialog is noted and closed.
  int results_shown = 0;
  // A repeating zero-delay timer checks every turn of the event loop for a results dialog. Any
  // such dialog is counted and closed instead of blocking the test.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* results = qobject_cast<frmComplete*>(QApplication::activeModalWidget())) {
      ++results_shown;
      results->close();
    }
  });
  watch.start(0);

  FileDialog::setNextAnswer(QString::fromStdString(failing + "failed.wxl"));
  ExpectBox();
  // The earlier state of the write-failure hook is kept and restored right after the save, so
  // later saves write normally.
  const bool old_fault = SetWriteFailureForTesting(true);
  window_->findChild<QAction*>("mnuSave")->trigger();
  SetWriteFailureForTesting(old_fault);
  watch.stop();

  // A failed run shows no results dialog. It shows exactly one error box, which names the file and
  // the reason. It also returns the bar to its minimum and keeps WexlowPath at the folder set
  // before the run.
  EXPECT_EQ(results_shown, 0);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Tillora Error");
  EXPECT_EQ(shown[0].text.toStdString(),
            "The Wexlow File Could Not Be Written.\n" + failing + "failed.wxl: Disk full");
  EXPECT_EQ(window_->pbProgress()->value(), window_->pbProgress()->minimum());
  EXPECT_EQ(system_->WexlowPath(), AppFolder());
  EXPECT_FALSE(app_.Exists("unwritable/failed.wxl"));

  // The next Save starts in the folder that worked, with the name that went
  // with it.
  FileDialog::setNextAnswer("");
  // Only the place the save dialog started at is checked here.
  window_->mnuSave_Click();
  EXPECT_EQ(FileDialog::lastDirectory().toStdString(), AppFolder() + "Skelform.wxl");
}

// The name is typed without its extension. The dialog adds ".wxl" and, because that file exists,
// asks before replacing it. Answering Yes writes the export over it, and no file named "keep" is
// made.
TEST_F(MainWindowTest, TheSaveDialogAsksBeforeReplacingTheNameItWillWrite) {
  AddThreeRows();
  OpenDatabase();
  Tick(TableNode(), true);
  app_.Write("keep.wxl", "old export\r\n");
  system_->setWexlowPath(AppFolder());
  QString question;
  std::string count_shown;
  OnModal<QFileDialog>([&](QFileDialog* dialog) {
    // The message-box handler is registered from inside the file-dialog handler, because the
    // question only comes up after accept.
    OnModal<QMessageBox>([&](QMessageBox* box) {
      question = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    dialog->selectFile("keep");  // typed without its extension
    // DirectConnection calls accept at once, inside this handler.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  OnModal<frmComplete>([&](frmComplete* results) {
    count_shown = LabelText(results, "lblCount(2)");
    Click(results, "cmdClose");
  });
  window_->mnuSave_Click();
  EXPECT_TRUE(question.contains("keep.wxl")) << question.toStdString();
  EXPECT_EQ(count_shown, "3");
  EXPECT_FALSE(app_.Exists("keep"));
  EXPECT_EQ(app_.Read("keep.wxl").substr(0, 2), "#E");
}

TEST_F(MainWindowTest, TheWindowStaysOpenWhileAnExportRuns) {
  AddThreeRows();
  OpenDatabase();
  window_->show();
  Tick(TableNode(), true);
  int unloads = 0;
  // The hook counts the times the window asks whether it may close.
  window_->setQueryUnload([&unloads] {
    ++unloads;
    return true;
  });
  bool busy_at_close = false;
  bool open_after_close = false;
  // Runs inside the export, when it lets the window handle its events.
  QTimer::singleShot(0, [&] {
    busy_at_close = system_->Busy();
    window_->close();
    open_after_close = window_->isVisible();
  });
  FileDialog::setNextAnswer(QString::fromStdString(app_.File("export.wxl")));
  OnNextModal([](QWidget* dialog) { Click(dialog, "cmdClose"); });
  window_->mnuSave_Click();
  EXPECT_TRUE(busy_at_close);
  EXPECT_TRUE(open_after_close);
  EXPECT_EQ(unloads, 0);
  EXPECT_EQ(PanelText(2), "3 Records Written To File.");
  // Once the run is over, a close calls the hook exactly once and hides the window.
  window_->close();
  EXPECT_EQ(unloads, 1);
  EXPECT_FALSE(window_->isVisible());
}

// A dialog opened while the run yields would hold the run, and its read
// transaction on the database, until the dialog closed.
TEST_F(MainWindowTest, NoDialogOpensWhileAnExportRuns) {
  AddThreeRows();
  OpenDatabase();
  Tick(TableNode(), true);
  // Each command is issued in the middle of the run. The expected result is that neither dialog
  // opens and the export still writes all three rows.
  const std::vector<std::pair<QString, void (frmMain::*)()>> commands = {
      {"frmAbout", &frmMain::mnuAbout_Click}, {"frmTranslate", &frmMain::mnuOptions_Click}};
  std::vector<std::string> shown;
  QTimer::singleShot(0, [&] {
    for (const auto& [form, command] : commands) {
      // Closes the dialog should it come up, so the run can go on to tell.
      QTimer::singleShot(0, [&shown, form = form] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == form) {
          shown.push_back(form.toStdString());
          modal->close();
        }
      });
      (window_.get()->*command)();
    }
    // The closer for the results dialog is registered after the commands, ready for the end of the
    // run.
    OnNextModal([](QWidget* dialog) { Click(dialog, "cmdClose"); });
  });
  FileDialog::setNextAnswer(QString::fromStdString(app_.File("export.wxl")));
  window_->mnuSave_Click();
  EXPECT_EQ(shown, std::vector<std::string>{});
  EXPECT_EQ(PanelText(2), "3 Records Written To File.");
}

TEST_F(MainWindowTest, TheProgressBarAlwaysFillsAsFarAsTheRunHasGone) {
  QProgressBar* bar = window_->pbProgress();
  // Both a small and a large row count are tried. At each row only the filled width is compared
  // with what the row count itself would fill. After the last row the value must equal the count
  // exactly, and 0 must empty the bar.
  for (const int rows : {7, 100000}) {
    window_->SetProgressRange(rows);
    window_->SetProgressValue(0);
    // The filled pixel width is value × width / rows in 64-bit arithmetic. For example, 7 rows on
    // a 140-pixel bar fill 60 pixels at row 3.
    const auto filled = [&](int64_t v) { return v * bar->width() / rows; };
    for (int row = 1; row <= rows; ++row) {
      window_->SetProgressValue(row);
      ASSERT_EQ(filled(bar->value()), filled(row)) << row << " of " << rows;
    }
    EXPECT_EQ(bar->value(), rows);
    window_->SetProgressValue(0);
    EXPECT_EQ(bar->value(), 0);
  }
}

TEST_F(MainWindowTest, ARecentEntryReopensItsDatabaseWithFreshFilterLists) {
  AddThreeRows();
  OpenDatabase();
  FilterItem(1, "MC")->setCheckState(Qt::Checked);
  window_->mnuRecent(1)->trigger();
  // The lists are rebuilt from the reloaded, still-narrowed rows, so they shrink to MC and its
  // tick is gone.
  EXPECT_EQ(ListLines(window_.get(), "lstFilter(1)"), (std::vector<std::string>{"MC"}));
  EXPECT_EQ(FilterItem(1, "MC")->checkState(), Qt::Unchecked);
  // The reload was still narrowed by the old tick; the refilled lists hold
  // none, so the next filter change sees every row again.
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "1002"}));
  // Ticking and unticking an item forces a requery with nothing ticked.
  FilterItem(2, "2")->setCheckState(Qt::Checked);
  FilterItem(2, "2")->setCheckState(Qt::Unchecked);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Trans", "1001", "1002", "1003"}));
}

}  // namespace
}  // namespace pellmark::testing
