// The grid windows at their opening size, measured from the widgets: every
// column shows whole without scrolling, on the screen, at any scale. CTest
// runs these once more on a 1600 x 900 screen scaled by 1.5 and once with
// 144-dpi fonts in unscaled pixels.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "testing/batch_builder.h"
#include "testing/gui/fit_checks.h"
#include "testing/gui/gui_test.h"
#include "testing/product_db_builder.h"
#include "ui/path_cell_delegate.h"
#include "ui/twips.h"
#include "ui/window_fit.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_batch_history.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

using Strings = std::vector<std::string>;

// What each designed layout leaves right of its rightmost control, in twips.
constexpr int kDetailsRightMargin = 9585 - 9495;
constexpr int kHistoryRightMargin = 9585 - 9375;

class WindowGeometryTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    install_.Install();
    install_.Key(state_.card_data());
    // Opened over a framed main window, as the program opens them.
    main_ = std::make_unique<QWidget>();
    main_->resize(200, 100);
    Show(main_.get());
  }
  void TearDown() override {
    Database::CloseIdleConnections();
    GuiTest::TearDown();
  }
  static void Show(QWidget* window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }

  testing::DetailsInstall install_;
  RunState state_;
  std::unique_ptr<QWidget> main_;
};

TEST_F(WindowGeometryTest, DetailsOpenWithEveryColumnWholeAndGiveTheGridTheSpareWidth) {
  // Amounts of five to nine digits; marked rows are drawn bold, so all are marked.
  const Strings amounts = {"123.45", "4567.89", "45678.90", "345678.90", "1234567.89"};
  std::vector<testing::SampleTxn> txns;
  Strings numbers;
  for (size_t i = 0; i < amounts.size(); ++i) {
    numbers.push_back(std::to_string(1001 + i));
    txns.push_back({"54", amounts[i], numbers.back()});
  }
  install_.folder().WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", txns));
  install_.WriteDatabase(numbers);

  frmBatchDetails window(state_, main_.get());
  ASSERT_TRUE(window.FillBatchData(install_.product_dir() + "VISA1.ENC"));
  Show(&window);
  auto* grid = testing::Find<QTableView>(&window, "BatchGrid");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 1)).center());

  EXPECT_EQ(testing::HiddenColumnPixels(grid), 0);
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  EXPECT_EQ(testing::CutGridTexts(grid), Strings{});
  EXPECT_TRUE(testing::FitsItsScreen(&window)) << window.frameGeometry().width();
  EXPECT_LE(testing::SpareRightOfControls(&window), TwipsToPixels(kDetailsRightMargin));

  // The grid takes whatever the window gains.
  const int opened = grid->width();
  window.resize(window.width() + 200, window.height());
  QApplication::processEvents();
  EXPECT_EQ(grid->width(), opened + 200);

  // At its narrowest the window holds the designed grid and the controls
  // beside it, and nothing more.
  window.resize(window.minimumSize());
  QApplication::processEvents();
  EXPECT_EQ(grid->width(), TwipsToPixels(7695));
  EXPECT_LE(testing::SpareRightOfControls(&window), TwipsToPixels(kDetailsRightMargin));
}

TEST_F(WindowGeometryTest, HistoryOpensWideEnoughForEveryColumnThatFitsTheScreen) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"a usual folder", "/srv/tillora/VISA12.TLQ"},
      {"a path wider than any screen", "/" + std::string(600, 'W') + "/VISA12.TLQ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFile(install_.db_path());
    testing::ProductDbBuilder db(install_.db_path());
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"SettleDate", std::string("2026-12-01")},
                                {"SettleTime", std::string("23:05:00")}, {"Processor", std::string("VISA")},
                                {"TID", std::string("4445550001")}, {"ItemCount", int64_t{12}},
                                {"Amount", 842.15}, {"Status", std::string("Indeterminate")},
                                {"SettleFileName", c.file}});
    ASSERT_TRUE(db.ok()) << db.error();
    state_.ProductPath = install_.product_dir();

    frmBatchHistory window(state_, main_.get());
    window.Form_Load();
    Show(&window);
    auto* grid = testing::Find<QTableView>(&window, "flxSettle");
    EXPECT_TRUE(testing::FitsItsScreen(&window)) << window.frameGeometry().width();
    // Every column shows. Where the screen is too narrow for the paths, the
    // window takes its whole width and a path is cut in its middle, so that
    // the batch's own name still shows; nothing else is cut.
    // Every column shows, or the window takes the screen's whole width. The
    // room it lacks comes off the settle file's path, which then gives up its
    // folders before the batch's own name; nothing else is cut.
    const Strings cut = testing::CutGridTexts(grid);
    if (cut.empty()) {
      EXPECT_EQ(testing::HiddenColumnPixels(grid), 0);
      EXPECT_LE(testing::SpareRightOfControls(&window), TwipsToPixels(kHistoryRightMargin));
    } else {
      EXPECT_EQ(window.frameGeometry().width(), window.screen()->availableGeometry().width());
      for (const std::string& text : cut) EXPECT_EQ(text.substr(text.find(','), 4), ",8: ") << text;
      ASSERT_NE(qobject_cast<PathCellDelegate*>(grid->itemDelegateForColumn(8)), nullptr);
      const QString shown = ElidePath(QString::fromStdString(c.file), grid->fontMetrics(),
                                      grid->columnWidth(8) - CellTextMargins(grid));
      EXPECT_TRUE(shown.endsWith(QChar(0x2026) + QString("/VISA12.TLQ"))) << shown.toStdString();
      // Columns beyond the window only where no folder is left to give up.
      if (testing::HiddenColumnPixels(grid) > 0) {
        EXPECT_EQ(shown, QChar(0x2026) + QString("/VISA12.TLQ"));
      }
    }
    // A usual history fits any screen a thousand pixels wide.
    if (c.file.size() < 100 && window.screen()->availableGeometry().width() >= 1000) {
      EXPECT_EQ(cut, Strings{});
    }
    window.close();
  }
}

}  // namespace
}  // namespace pellmark
