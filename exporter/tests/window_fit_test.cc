// Skelmet's windows on a desktop: captions and values show whole, the main
// window resizes around its tree, and the keys open what their menus say.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include "exporter/frm_about.h"
#include "exporter/frm_complete.h"
#include "exporter/frm_translate.h"
#include "exporter/tests/skelmet_window_fixture.h"
#include "testing/gui/fit_checks.h"

namespace pellmark {
namespace {

using testing::Find;

// The room a text box has for its text, as the style lays it out.
int TextRoom(QLineEdit* box) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
  const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  const QMargins margins = box->textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

class SkelmetFitTest : public testing::SkelmetWindowTest {};

TEST_F(SkelmetFitTest, MainWindowShowsEveryCaptionAndATenDigitTxnIdWhole) {
  EXPECT_EQ(testing::ClippedTexts(window_.get()), std::vector<std::string>{});
  for (const char* name : {"txtFilter(1)", "txtFilter(2)"}) {
    auto* box = Find<QLineEdit>(window_.get(), name);
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->fontMetrics().horizontalAdvance("8888888888"), TextRoom(box)) << name;
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << name;
  }
}

TEST_F(SkelmetFitTest, FilterListsShowExactlyOneRow) {
  AddTrans("1", "VISA", 1, "A");
  AddTrans("2", "NOVA", 2, "D");
  AddTrans("3", "AMEX", 3, "E");
  window_->show();
  OpenDatabase();
  for (const char* name : {"lstFilter(1)", "lstFilter(2)", "lstFilter(3)"}) {
    auto* list = Find<QListWidget>(window_.get(), name);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 2) << name;
    EXPECT_EQ(list->viewport()->height(), list->visualItemRect(list->item(0)).height()) << name;
  }
}

TEST_F(SkelmetFitTest, MainWindowGrowsAroundItsTree) {
  window_->show();
  QApplication::processEvents();
  const QSize designed = window_->size();
  auto* tree = Find<QWidget>(window_.get(), "tvList");
  auto* filter = Find<QWidget>(window_.get(), "fraQuery");
  const QRect tree_before = tree->geometry();
  const QRect filter_before = filter->geometry();
  window_->resize(designed + QSize(300, 150));
  QApplication::processEvents();
  EXPECT_EQ(tree->geometry(), tree_before.adjusted(0, 0, 300, 150));
  EXPECT_EQ(filter->geometry(), filter_before.translated(300, 0));
  // It never gets smaller than designed.
  window_->resize(designed - QSize(100, 100));
  QApplication::processEvents();
  EXPECT_EQ(window_->size(), designed);
}

TEST_F(SkelmetFitTest, AltTOpensTools) {
  EXPECT_EQ(testing::AccessKeyClashes(window_.get()), std::vector<std::string>{});
  window_->show();
  QApplication::setActiveWindow(window_.get());
  auto* box = Find<QLineEdit>(window_.get(), "txtFilter(1)");
  auto* tools = window_->findChild<QMenu*>("mnuTools");
  ASSERT_NE(tools, nullptr);
  QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_TRUE(tools->isVisible());
  EXPECT_FALSE(box->hasFocus());
  tools->hide();
}

TEST_F(SkelmetFitTest, DialogsShowTheirTextsWhole) {
  frmAbout about(window_.get());
  about.Form_Load();
  EXPECT_EQ(testing::ClippedTexts(&about), std::vector<std::string>{});
  EXPECT_TRUE(testing::KeptOnOneLine(Find<QLabel>(&about, "lblDescription"), "Quenvale Systems"));
  frmTranslate options(*system_, window_.get());
  EXPECT_EQ(testing::ClippedTexts(&options), std::vector<std::string>{});

  frmComplete results(window_.get());
  EXPECT_EQ(testing::ClippedTexts(&results), std::vector<std::string>{});
  EXPECT_EQ(testing::TextsNotFitting(Find<QLabel>(&results, "lblTotal(2)"),
                                     {"$-922337203685477.58", "$922337203685477.58"}),
            std::vector<std::string>{});
  EXPECT_EQ(testing::TextsNotFitting(Find<QLabel>(&results, "lblCount(2)"), {"-2147483648", "2147483647"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace pellmark
