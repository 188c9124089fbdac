// Corvane's windows on a desktop: every caption and value shows whole in the
// font in use, grid windows resize, and keys do what their captions say.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "amex/frm_amex_archive.h"
#include "amex/frm_amex_settle_setup.h"
#include "amex/frm_edit_amex_batch.h"
#include "amex/frm_status.h"
#include "amex/slist.h"
#include "platform/dao.h"
#include "settlement/init_encryption.h"
#include "settlement/settings.h"
#include "settlement/credit_setup.h"
#include "testing/demo/demo_installation.h"
#include "testing/gui/fit_checks.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "ui/file_dialog.h"
#include "workbench/frm_about.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_batch_history.h"
#include "workbench/frm_directory.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::Find;

// The widest texts each value format can give: counts of a 32-bit range,
// currency amounts to the ends of the currency range.
const QStringList kCounts = {"-2147483648", "2147483647", "0"};
// Both signs are listed, so the minus sign's width is checked along with the digits, and the small
// amounts check the ordinary case.
const QStringList kAmounts = {"-922337203685477.58", "922337203685477.58", "181500.00", "0.00"};

// Each test gets a freshly installed product folder, and state_ points its ProductPath there, so
// every window built on state_ reads that folder.
class CorvaneFitTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(folder_.Install());
    state_.ProductPath = folder_.product_dir();
  }
  // Runs Form_Load before returning, so tests see the main window as it is once loaded rather than
  // only constructed; the caller owns the window.
  std::unique_ptr<frmFile> MainWindow() {
    auto window = std::make_unique<frmFile>(state_);
    window->Form_Load();
    return window;
  }

  testing::ProductFolder folder_;
  RunState state_;
};

// Each check compares against an empty list, so on failure gtest prints the very captions that
// were clipped.
TEST_F(CorvaneFitTest, EveryCaptionShowsWhole) {
  std::unique_ptr<frmFile> main = MainWindow();
  EXPECT_EQ(testing::ClippedTexts(main.get()), std::vector<std::string>{});
  frmBatchDetails details(state_);
  EXPECT_EQ(testing::ClippedTexts(&details), std::vector<std::string>{});
  frmBatchHistory history(state_);
  EXPECT_EQ(testing::ClippedTexts(&history), std::vector<std::string>{});
  frmDirectory directory(state_);
  EXPECT_EQ(testing::ClippedTexts(&directory), std::vector<std::string>{});
  corvane::frmAbout about;
  about.Form_Load();
  EXPECT_EQ(testing::ClippedTexts(&about), std::vector<std::string>{});
  // The publisher's name is one line of its own, never split.
  EXPECT_TRUE(testing::KeptOnOneLine(Find<QLabel>(&about, "lblInformation"), "Quenvale Systems"));
}

TEST_F(CorvaneFitTest, ValueBoxesHoldTheWidestValueOfTheirFormat) {
  std::unique_ptr<frmFile> main = MainWindow();
  frmBatchDetails details(state_);
  // Pairs each value box with the value list for its format; values refers to the file-level lists
  // rather than holding copies.
  const struct {
    QWidget* window;
    const char* box;
    const QStringList& values;
  } boxes[] = {
      {main.get(), "lblTxnCntBox", kCounts},   {main.get(), "lblTotalTransAmtBox", kAmounts},
      {&details, "lblTxnCntBox", kCounts},     {&details, "lblTotalTransAmtBox", kAmounts},
  };
  // Each value is set in turn and measured on its own, so the box must hold the widest one in each
  // case, not just the last one set.
  for (const auto& b : boxes) {
    auto* box = Find<QLabel>(b.window, b.box);
    ASSERT_NE(box, nullptr);
    for (const QString& value : b.values) {
      box->setText(value);
      EXPECT_EQ(testing::TextsNotFitting(box, {box->text()}), std::vector<std::string>{})
          << b.window->objectName().toStdString();
    }
    // The box still lies inside what holds it.
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << b.box;
  }
}

// A window's designed size is its minimum, and its maximum width is larger, so it can only grow
// from where it opens.
TEST_F(CorvaneFitTest, GridWindowsGrowWithTheirGridFromTheirDesignedSize) {
  frmBatchDetails details(state_);
  frmBatchHistory history(state_);
  const struct {
    QWidget* window;
    const char* grid;
    const char* button;
  } windows[] = {{&details, "BatchGrid", "cmdCancel"}, {&history, "flxSettle", "cmdClose"}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.grid);
    const QSize designed = w.window->size();
    EXPECT_EQ(w.window->minimumSize(), designed);
    EXPECT_GT(w.window->maximumWidth(), designed.width());
    auto* grid = Find<QWidget>(w.window, w.grid);
    auto* button = Find<QWidget>(w.window, w.button);
    const QRect grid_before = grid->geometry();
    const QRect button_before = button->geometry();
    // The window is shown before the resize, and processEvents lets the resize reach the layout
    // before geometries are read.
    w.window->show();
    w.window->resize(designed + QSize(240, 120));
    QApplication::processEvents();
    // With a 240 by 120 growth, the grid takes both amounts in full, while the button only moves
    // 240 right and stays at its height, so it keeps to the right edge.
    EXPECT_EQ(grid->geometry(), grid_before.adjusted(0, 0, 240, 120));
    EXPECT_EQ(button->geometry(), button_before.translated(240, 0));
    w.window->hide();
  }
}

// AccessKeyClashes must find no two items sharing a key before the keys are pressed.
TEST_F(CorvaneFitTest, MenusKeepTheirAccessKeys) {
  std::unique_ptr<frmFile> main = MainWindow();
  EXPECT_EQ(testing::AccessKeyClashes(main.get()), std::vector<std::string>{});
  // Alt+E opens Help, Alt+I opens File.
  main->show();
  // The main window is made active so the Alt key clicks reach its menu bar.
  QApplication::setActiveWindow(main.get());
  const struct {
    Qt::Key key;
    const char* menu;
  } keys[] = {{Qt::Key_E, "MnHelp"}, {Qt::Key_I, "MnFile"}};
  for (const auto& k : keys) {
    auto* menu = main->findChild<QMenu*>(k.menu);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(main.get(), k.key, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible()) << k.menu;
    // Each menu is hidden again so the next key press opens its own menu from a closed state.
    menu->hide();
  }
}

TEST_F(CorvaneFitTest, EnterInTheFolderBoxMeansOkAndBrowseStartsThere) {
  frmDirectory dialog(state_);
  dialog.show();
  auto* box = Find<QLineEdit>(&dialog, "txtDirectory");
  // Queues the answer the browse dialog will give, so clicking Browse shows no real dialog, and
  // the test can then read which directory the dialog was opened at.
  FileDialog::setNextAnswer("");
  testing::Click(&dialog, "cmdBrowse");
  EXPECT_EQ(FileDialog::lastDirectory().toStdString(), folder_.product_dir());

  box->setFocus();
  box->setText("/srv/typed");
  // Two message boxes are expected for the Return press, and TakeShown at the end clears what they
  // recorded.
  ExpectBox();  // the folder does not exist
  ExpectBox();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(FileDialog::hasPendingAnswer());
  // The typed folder is saved with a trailing slash added, and the dialog closes as accepted, just
  // as OK would close it.
  EXPECT_EQ(GetIniSetting("Path"), "/srv/typed/");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TakeShown();
}

// Every window of the program, opened over the main window on the demo's
// installation as the clerk meets it. CTest runs this once more at 1.5
// scale, with 144-dpi fonts in unscaled pixels and on a small screen at 1.5.
class CorvaneWindowsFitTest : public testing::GuiTest {
 protected:
  // The order matters: settings and three keys come first, InitEncryption must return an empty
  // string, and the demo installation is written before the main window loads, so the window lists
  // the demo batches.
  void SetUp() override {
    GuiTest::SetUp();
    folder_.WriteSettings();
    ASSERT_TRUE(folder_.IssueKeys(3));
    ASSERT_EQ(InitEncryption(state_), "");
    ASSERT_TRUE(testing::WriteDemoInstallation(folder_.product_dir(), state_.card_data()));
    main_ = std::make_unique<frmFile>(state_);
    main_->Form_Load();
    product_ = folder_.product_dir();
  }
  // The main window is destroyed first, then idle database connections are closed, then the base
  // teardown runs.
  void TearDown() override {
    main_.reset();
    Database::CloseIdleConnections();
    GuiTest::TearDown();
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> main_;
  std::string product_;
};

TEST_F(CorvaneWindowsFitTest, EveryWindowFits) {
  // Each entry pairs a name with a factory; the windows are parented to the main window, and
  // EXPECT_TRUE inside a factory records a failure without stopping the others.
  const std::vector<testing::WindowToFit> windows = {
      {"main window", [&] { return main_.get(); }},
      {"details of a credit batch",
       [&] {
         auto* details = new frmBatchDetails(state_, main_.get());
         EXPECT_TRUE(details->FillBatchData(product_ + "VISA1.ENC"));
         return details;
       }},
      {"details of an Amex batch",
       [&] {
         auto* details = new frmBatchDetails(state_, main_.get());
         EXPECT_TRUE(details->FillBatchData(product_ + "AMEX1.AMX"));
         return details;
       }},
      {"batch history",
       [&] {
         auto* history = new frmBatchHistory(state_, main_.get());
         history->Form_Load();
         return history;
       }},
      {"folder setting", [&] { return new frmDirectory(state_, main_.get()); }},
      {"about box",
       [&] {
         auto* about = new corvane::frmAbout(main_.get());
         about->Form_Load();
         return about;
       }},
      {"terminal chooser",
       [&] {
         // Terminal 2 is selected before the chooser loads; the Amex batch editor below sets the
         // same terminal.
         state_.SelectedTerminal = 2;
         auto* chooser = new Slist(state_, main_.get());
         chooser->Form_Load();
         return chooser;
       }},
      {"Amex archive",
       [&] {
         auto* archive = new frmAmexArchive(state_, {}, main_.get());
         archive->Form_Load();
         return archive;
       }},
      {"Amex batch editor",
       [&] {
         state_.SelectedTerminal = 2;
         auto* editor = new frmEditAmexBatch(state_, main_.get());
         // The editor is given the bare file name, while the details windows above get a full path
         // under product_.
         EXPECT_TRUE(editor->FillBatchData("AMEX1.AMX"));
         return editor;
       }},
      {"Amex settings editor",
       [&] {
         // A fresh credit setup replaces any earlier one, with its Amex dial setup set to index 2
         // before the editor loads.
         state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
         state_.gCreditSetup->TlrAmexDialSetup()->setIndex(2);
         auto* editor = new frmAmexSettleSetup(state_, main_.get());
         editor->Form_Load();
         return editor;
       }},
      {"send status",
       [&] {
         frmStatus* status = frmStatus::Load(main_.get());
         // A long status line is set, so the status window is measured with real text in the
         // label.
         status->lblStatus()->setText("Unable to remove the earlier settlement results.");
         return status;
       }},
  };
  // The main window must be exposed on screen first, since every other window opens over it.
  main_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  testing::ExpectEveryWindowFits(windows, main_.get());
}

}  // namespace
}  // namespace pellmark
