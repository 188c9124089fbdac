// Skelmet's windows on a desktop: captions and values show whole, the main
// window resizes around its tree, and the keys open what their menus say.
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "exporter/frm_about.h"
#include "exporter/frm_complete.h"
#include "exporter/frm_eula.h"
#include "exporter/frm_translate.h"
#include "exporter/tests/skelmet_window_fixture.h"
#include "testing/gui/fit_checks.h"

namespace pellmark {
namespace {

using testing::Find;

// Each test gets the fixture's fresh key store, product database, engine and main window.
class SkelmetFitTest : public testing::SkelmetWindowTest {};

TEST_F(SkelmetFitTest, MainWindowShowsEveryCaptionAndATenDigitTxnIdWhole) {
  // An empty list means no caption or value in the main window is cut off.
  EXPECT_EQ(testing::ClippedTexts(window_.get()), std::vector<std::string>{});
  for (const char* name : {"txtFilter(1)", "txtFilter(2)"}) {
    auto* box = Find<QLineEdit>(window_.get(), name);
    ASSERT_NE(box, nullptr);
    // The ten-digit string has to fit inside the box's room for text.
    EXPECT_LE(box->fontMetrics().horizontalAdvance("8888888888"), testing::TextBoxRoom(box)) << name;
    // The box must also lie wholly inside its parent, so that no edge of it is hidden.
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << name;
  }
}

TEST_F(SkelmetFitTest, FilterListsShowExactlyOneRow) {
  // The three rows differ in processor, action and result, so each filter list should get at least
  // two entries to scroll through.
  AddTrans("1", "VISA", 1, "A");
  AddTrans("2", "NOVA", 2, "D");
  AddTrans("3", "AMEX", 3, "E");
  // The window is shown before the database opens, so that the lists have real geometry to
  // measure.
  window_->show();
  OpenDatabase();
  for (const char* name : {"lstFilter(1)", "lstFilter(2)", "lstFilter(3)"}) {
    auto* list = Find<QListWidget>(window_.get(), name);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 2) << name;
    // The viewport is exactly one item high, so the list shows one row at a time.
    EXPECT_EQ(list->viewport()->height(), list->visualItemRect(list->item(0)).height()) << name;
  }
}

TEST_F(SkelmetFitTest, MainWindowGrowsAroundItsTree) {
  window_->show();
  // Handles the events queued by show, so the designed size and geometries below are the laid-out
  // ones.
  QApplication::processEvents();
  const QSize designed = window_->size();
  auto* tree = Find<QWidget>(window_.get(), "tvList");
  auto* filter = Find<QWidget>(window_.get(), "fraQuery");
  const QRect tree_before = tree->geometry();
  const QRect filter_before = filter->geometry();
  window_->resize(designed + QSize(300, 150));
  QApplication::processEvents();
  // The tree takes all of the added width and height.
  EXPECT_EQ(tree->geometry(), tree_before.adjusted(0, 0, 300, 150));
  // The filter frame keeps its size and height and only moves right by the added width.
  EXPECT_EQ(filter->geometry(), filter_before.translated(300, 0));
  // It never gets smaller than designed.
  window_->resize(designed - QSize(100, 100));
  QApplication::processEvents();
  // Shrinking by 100 pixels each way leaves the window at its designed size.
  EXPECT_EQ(window_->size(), designed);
}

TEST_F(SkelmetFitTest, AltTOpensTools) {
  // No two captions share an access key, so Alt+T has a single target.
  EXPECT_EQ(testing::AccessKeyClashes(window_.get()), std::vector<std::string>{});
  window_->show();
  // Key clicks go to the active window, so this one is made active first.
  QApplication::setActiveWindow(window_.get());
  auto* box = Find<QLineEdit>(window_.get(), "txtFilter(1)");
  auto* tools = window_->findChild<QMenu*>("mnuTools");
  ASSERT_NE(tools, nullptr);
  QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_TRUE(tools->isVisible());
  // The filter box not taking focus shows that Alt+T went to the menu and not to a control.
  EXPECT_FALSE(box->hasFocus());
  // Closes the popup the key opened before the fixture destroys the window.
  tools->hide();
}

TEST_F(SkelmetFitTest, DialogsShowTheirTextsWhole) {
  frmAbout about(window_.get());
  about.Form_Load();
  EXPECT_EQ(testing::ClippedTexts(&about), std::vector<std::string>{});
  // The description label must keep this name on a single line.
  EXPECT_TRUE(testing::KeptOnOneLine(Find<QLabel>(&about, "lblDescription"), "Quenvale Systems"));
  frmTranslate options(*system_, window_.get());
  EXPECT_EQ(testing::ClippedTexts(&options), std::vector<std::string>{});

  frmComplete results(window_.get());
  EXPECT_EQ(testing::ClippedTexts(&results), std::vector<std::string>{});
  // Both total labels are checked against their longest negative and positive texts; an empty list
  // means each one fits.
  EXPECT_EQ(testing::TextsNotFitting(Find<QLabel>(&results, "lblTotal(2)"),
                                     {"$-922337203685477.58", "$922337203685477.58"}),
            std::vector<std::string>{});
  // The count labels must fit the ends of the 32-bit int range.
  EXPECT_EQ(testing::TextsNotFitting(Find<QLabel>(&results, "lblCount(2)"), {"-2147483648", "2147483647"}),
            std::vector<std::string>{});
}

// Every window of the program as the user meets it: the terms, the main
// window with a database open and a transaction shown, and the dialogs over
// it. CTest runs this once more at 1.5 scale, with 144-dpi fonts in unscaled
// pixels and on a small screen at 1.5.
TEST_F(SkelmetFitTest, EveryWindowFits) {
  // The first row carries a ten-digit TxnID, so its text is as long as the filter boxes are sized
  // for.
  AddTrans("1", "VISA", 1, "A", "4294967295");
  AddTrans("2", "AMEX", 2, "D");
  // Each entry pairs a name with a function that builds the window in its filled-in state; every
  // dialog except the terms gets the main window as parent.
  const std::vector<testing::WindowToFit> windows = {
      {"terms",
       [] {
         auto* terms = new frmEula;
         terms->Form_Load();
         return terms;
       }},
      {"main window",
       [&] {
         window_->show();
         OpenDatabase();
         // Filter dates inside the rows' date, with "0" and a ten-digit bound, fill the filter
         // boxes as widely as the first test measures.
         window_->dtFilter(1)->setDate(QDate(2026, 12, 10));
         window_->dtFilter(2)->setDate(QDate(2026, 12, 28));
         window_->txtFilter(1)->setText("0");
         window_->txtFilter(2)->setText("9999999999");
         // Clicks the first row node under the first table node, so a transaction's details are
         // shown too.
         window_->tvList_NodeClick(RowNode(0));
         return window_.get();
       }},
      {"options",
       [&] {
         auto* options = new frmTranslate(*system_, window_.get());
         options->Form_Load();
         return options;
       }},
      {"about box",
       [&] {
         auto* about = new frmAbout(window_.get());
         about->Form_Load();
         return about;
       }},
      {"export results",
       [&] {
         auto* results = new frmComplete(window_.get());
         // The largest count and a long negative total give the results dialog its widest values.
         results->Form_Load("2147483647", "-922337203685477.58");
         return results;
       }},
  };
  testing::ExpectEveryWindowFits(windows, window_.get());
}

}  // namespace
}  // namespace pellmark
