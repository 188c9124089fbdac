// The Amex windows on a desktop: values and captions show whole, grid windows
// resize, and the keyboard works where the user is.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "amex/frm_amex_archive.h"
#include "amex/frm_edit_amex_batch.h"
#include "amex/frm_status.h"
#include "amex/slist.h"
#include "testing/gui/fit_checks.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using testing::Find;

// Counts are the 32-bit signed limits. Each list holds the texts a box must show whole.
const QStringList kCounts = {"-2147483648", "2147483647"};
const QStringList kAmounts = {"-922337203685477.58", "922337203685477.58"};
const QStringList kDates = {"12/31/99", "Unknown"};

class AmexFitTest : public testing::GuiTest {
 protected:
  // The settings are written before ProductPath names the folder, so that every window built in a
  // test reads them.
  void SetUp() override {
    GuiTest::SetUp();
    folder_.WriteSettings();
    state_.ProductPath = folder_.product_dir();
  }

  testing::ProductFolder folder_;
  RunState state_;
};

// Each value box must fit every text in its list and lie inside its parent. Each window must show
// no clipped text and no clashing access keys.
TEST_F(AmexFitTest, ValuesAndCaptionsShowWhole) {
  frmAmexArchive archive(state_, {});
  frmEditAmexBatch editor(state_);
  Slist chooser(state_);
  const struct {
    QWidget* window;
    const char* box;
    const QStringList& values;
  } boxes[] = {
      {&archive, "lblDateCreatedBox", kDates}, {&archive, "lblSettledDateBox", kDates},
      {&archive, "lblTxnCntBox", kCounts},     {&archive, "lblTotalTransAmtBox", kAmounts},
      {&editor, "lblTxnCntBox", kCounts},      {&editor, "lblTotalTransAmtBox", kAmounts},
  };
  for (const auto& b : boxes) {
    auto* box = Find<QLabel>(b.window, b.box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testing::TextsNotFitting(box, b.values), std::vector<std::string>{});
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << b.box;
  }
  for (QWidget* window : std::initializer_list<QWidget*>{&archive, &editor, &chooser}) {
    EXPECT_EQ(testing::ClippedTexts(window), std::vector<std::string>{}) << window->objectName().toStdString();
    EXPECT_EQ(testing::AccessKeyClashes(window), std::vector<std::string>{}) << window->objectName().toStdString();
  }
}

// Each window's minimum is its designed size. Growing it by 210 by 90 must grow the grid by
// exactly that. The archive's button only moves down 90, and the editor's only moves right 210.
TEST_F(AmexFitTest, GridWindowsGrowWithTheirGridFromTheirDesignedSize) {
  frmAmexArchive archive(state_, {});
  frmEditAmexBatch editor(state_);
  const struct {
    QWidget* window;
    const char* grid;
    const char* button;
    QPoint moves;
  } windows[] = {{&archive, "lstBatchArchive", "cmdCancel", {0, 90}}, {&editor, "BatchGrid", "cmdCancel", {210, 0}}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.grid);
    const QSize designed = w.window->size();
    EXPECT_EQ(w.window->minimumSize(), designed);
    auto* grid = Find<QWidget>(w.window, w.grid);
    auto* button = Find<QWidget>(w.window, w.button);
    const QRect grid_before = grid->geometry();
    const QRect button_before = button->geometry();
    w.window->show();
    w.window->resize(designed + QSize(210, 90));
    // This lets the layout apply the resize before the geometries are read.
    QApplication::processEvents();
    EXPECT_EQ(grid->geometry(), grid_before.adjusted(0, 0, 210, 90));
    EXPECT_EQ(button->geometry(), button_before.translated(w.moves));
    w.window->hide();
  }
}

TEST_F(AmexFitTest, ChooserOpensWithTheListFocused) {
  state_.TerminalCount = 2;
  // Entry 0 of each list is blank, so terminals 1 and 2 carry the two merchant numbers.
  state_.ProcessorIDs = {"", "VISA", "AMEX"};
  state_.MerchantNumbers = {"", "4445550001", "9100012345"};
  Slist chooser(state_);
  chooser.Form_Load();
  chooser.show();
  QApplication::setActiveWindow(&chooser);
  auto* list = Find<QListWidget>(&chooser, "TIDList");
  EXPECT_EQ(chooser.focusWidget(), list);
  const int before = list->currentRow();
  QTest::keyClick(chooser.focusWidget(), Qt::Key_Down);
  ASSERT_EQ(list->currentRow(), before + 1);
  // If no row was current, Down selects the first terminal. Otherwise it selects the second, whose
  // merchant number SettleTID must show.
  EXPECT_EQ(testing::LabelText(&chooser, "SettleTID"), before < 0 ? "4445550001" : "9100012345");
}

// A fresh window is loaded for each key. While the Close button is disabled the key must not close
// it, and once the button is enabled it must.
TEST_F(AmexFitTest, StatusWindowAnswersEnterAndEscapeOnceItsResultIsShown) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    frmStatus* status = frmStatus::Load(nullptr);
    status->show();
    status->cmdClose()->setEnabled(false);
    QTest::keyClick(status, key);
    EXPECT_FALSE(status->Closed()) << "still waiting";
    status->cmdClose()->setEnabled(true);
    QTest::keyClick(status, key);
    EXPECT_TRUE(status->Closed());
    // This carries out any deletion the closed window posted before the next window is loaded.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace pellmark
