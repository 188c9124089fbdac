/*
 * Checks GridRowMarksAdapter on a real QTableWidget shown on the offscreen screen, sending mouse
 * and key events through QTest and reading the marks back as cell formatting. Attach builds and
 * fills a fresh table and hangs an adapter on it, so every test calls Attach before any helper
 * that reads grid_. Click and Key aim events at the viewport and the table, and MarkedRows turns
 * CellIsMarked into row numbers. Other tests remove marked rows through RemoveMarkedRows and
 * TableRowMarkGrid, or change rows under the adapter and check that the next click starts from
 * what is left.
 */
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/gui/gui_test.h"
#include "ui/grid_row_marks_adapter.h"

namespace pellmark {
namespace {

constexpr int kRows = 8;
constexpr int kCols = 4;

// A filled table on the offscreen screen, tall enough to show every row.
class GridRowMarksWidgetTest : public ::testing::Test {
 protected:
  // A QApplication must exist before any widget in the test is made.
  void SetUp() override { testing::EnsureApplication(); }

  void Attach(GridRowMarksAdapter::Options options = {}) {
    // Replacing grid_ destroys any earlier table together with the adapter it owns.
    grid_ = std::make_unique<QTableWidget>(kRows, kCols);
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        grid_->setItem(row, col, new QTableWidgetItem(QString("%1.%2").arg(row).arg(col)));
      }
    }
    // Sixty pixels plus forty for each row leaves room for every row, so Center always points at a
    // visible cell.
    grid_->resize(420, 60 + kRows * 40);
    grid_->show();
    // Created after the items are filled in, so the adapter starts from a full table.
    adapter_ = new GridRowMarksAdapter(grid_.get(), options);
  }

  // visualRect is in viewport coordinates, which is why mouse events go to Viewport rather than to
  // the table.
  QPoint Center(int row, int col) const { return grid_->visualRect(grid_->model()->index(row, col)).center(); }
  QWidget* Viewport() const { return grid_->viewport(); }

  // Column 1 is still a data cell in the test that fixes column 0.
  void Click(int row, Qt::KeyboardModifiers modifiers = {}, int col = 1) {
    QTest::mouseClick(Viewport(), Qt::LeftButton, modifiers, Center(row, col));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(grid_.get(), key, modifiers); }

  // Rows whose cells carry the marked formatting from `first_col` on; a row
  // formatted in part fails the test.
  std::set<int> MarkedRows(int first_col = 0) const {
    std::set<int> rows;
    for (int row = 0; row < grid_->rowCount(); ++row) {
      int marked = 0;
      for (int col = first_col; col < grid_->columnCount(); ++col) marked += CellIsMarked(*grid_, row, col) ? 1 : 0;
      // MarkedRows(1) on four columns lists a row only when columns 1 to 3 are all marked.
      if (marked == grid_->columnCount() - first_col) rows.insert(row);
      else if (marked != 0) ADD_FAILURE() << "row " << row << " is marked in part";
    }
    return rows;
  }

  std::unique_ptr<QTableWidget> grid_;
  GridRowMarksAdapter* adapter_ = nullptr;  // owned by grid_
};

struct ClickCase {
  std::string name;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
  std::set<int> marked;
};

class GridRowMarksClickTest : public GridRowMarksWidgetTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(GridRowMarksClickTest, MarksRows) {
  Attach();
  for (const auto& [row, modifiers] : GetParam().clicks) Click(row, modifiers);
  EXPECT_EQ(MarkedRows(), GetParam().marked);
  EXPECT_TRUE(grid_->selectedItems().isEmpty()) << "the table's own selection must stay off";
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Same click rules as the model test, but row 0 is a data row here, so ShiftSpansUpwards reaches
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridRowMarksClickTest,
    ::testing::Values(ClickCase{"PlainReplaces", {{1, kNone}, {2, kCtrl}, {4, kNone}}, {4}},
                      ClickCase{"ShiftSpansFromAnchor", {{2, kNone}, {6, kShift}}, {2, 3, 4, 5, 6}},
                      ClickCase{"ShiftSpansUpwards", {{5, kNone}, {0, kShift}}, {0, 1, 2, 3, 4, 5}},
                      ClickCase{"CtrlToggles", {{1, kNone}, {3, kCtrl}, {5, kCtrl}, {3, kCtrl}}, {1, 5}},
                      ClickCase{"SameCellTwice", {{3, kNone}, {3, kNone}}, {3}},
                      ClickCase{"CtrlOnLastEndUnmarks", {{3, kNone}, {3, kCtrl}}, {}},
                      ClickCase{"ShiftCtrlIsPlain", {{2, kNone}, {6, kShift | kCtrl}}, {6}}),
    [](const auto& info) { return info.param.name; });

TEST_F(GridRowMarksWidgetTest, MarksAreTheCellsSelectionColoursAndBold) {
  Attach();
  // Row 2 is marked, row 5 is added, then row 2 is toggled off again, leaving only row 5.
  Click(2);
  Click(5, kCtrl);
  Click(2, kCtrl);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      SCOPED_TRACE(::testing::Message() << row << "," << col);
      const QTableWidgetItem* item = grid_->item(row, col);
      const bool marked = row == 5;
      EXPECT_EQ(CellIsMarked(*grid_, row, col), marked);
      EXPECT_EQ(item->font().bold(), marked);
      if (marked) {
        EXPECT_EQ(item->background().color(), BackColorSel(*grid_));
        EXPECT_EQ(item->foreground().color(), ForeColorSel(*grid_));
      } else if (row == 2) {  // unmarked again: the normal colours
        EXPECT_EQ(item->background().color(), BackColor(*grid_));
        EXPECT_EQ(item->foreground().color(), ForeColor(*grid_));
      }
    }
  }
  // The current cell stays on the last clicked row even though that row is now unmarked.
  EXPECT_EQ(grid_->currentRow(), 2);
}

TEST_F(GridRowMarksWidgetTest, WithoutBoldAndWithFixedColumnOnlyColoursDataCells) {
  // Column 0 is fixed and marks are coloured only, so marked rows are counted from column 1.
  Attach({.marks = {.fixed_rows = 0, .fixed_cols = 1}, .bold = false});
  Click(1);
  // The Shift click lands on column 2, yet the span still covers whole rows.
  Click(3, kShift, 2);
  EXPECT_EQ(MarkedRows(1), (std::set<int>{1, 2, 3}));
  for (int row = 0; row < kRows; ++row) {
    EXPECT_FALSE(CellIsMarked(*grid_, row, 0)) << row;
    EXPECT_FALSE(grid_->item(row, 1)->font().bold()) << row;
  }
  // A press on the fixed column does not move the selection.
  Click(6, kNone, 0);
  // As in the model test, a press on the fixed column keeps only the end row marked.
  EXPECT_EQ(MarkedRows(1), (std::set<int>{3}));
}

TEST_F(GridRowMarksWidgetTest, DragMovesTheSingleMark) {
  Attach();
  Click(0);
  QTest::mousePress(Viewport(), Qt::LeftButton, {}, Center(1, 1));
  // The drag changes column as well as row; only the row decides which row is marked.
  QTest::mouseMove(Viewport(), Center(3, 2));
  EXPECT_EQ(MarkedRows(), (std::set<int>{3}));
  QTest::mouseMove(Viewport(), Center(5, 0));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, Center(5, 0));
  EXPECT_EQ(MarkedRows(), (std::set<int>{5}));
  QTest::mouseMove(Viewport(), Center(7, 1));  // no button: no drag
  EXPECT_EQ(MarkedRows(), (std::set<int>{5}));
}

TEST_F(GridRowMarksWidgetTest, CtrlReleasedDuringDragUnmarksTheOthers) {
  Attach();
  Click(1);
  QTest::mousePress(Viewport(), Qt::LeftButton, kCtrl, Center(3, 1));
  EXPECT_EQ(MarkedRows(), (std::set<int>{1, 3}));
  // Letting go of Ctrl mid-drag turns the move into a plain one, which drops row 1 and moves the
  // single mark to row 4.
  QTest::keyRelease(grid_.get(), Qt::Key_Control);
  QTest::mouseMove(Viewport(), Center(4, 1));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, Center(4, 1));
  EXPECT_EQ(MarkedRows(), (std::set<int>{4}));
}

TEST_F(GridRowMarksWidgetTest, ArrowKeysMoveAndShiftArrowsExtend) {
  Attach();
  Click(2);
  Key(Qt::Key_Down);
  EXPECT_EQ(MarkedRows(), (std::set<int>{3}));
  Key(Qt::Key_Down, kShift);
  Key(Qt::Key_Down, kShift);
  EXPECT_EQ(MarkedRows(), (std::set<int>{3, 4, 5}));
  // Ctrl+End moves the current cell to the last row and also to the last column.
  Key(Qt::Key_End, kCtrl);
  EXPECT_EQ(MarkedRows(), (std::set<int>{kRows - 1}));
  EXPECT_EQ(grid_->currentRow(), kRows - 1);
  EXPECT_EQ(grid_->currentColumn(), kCols - 1);
}

TEST_F(GridRowMarksWidgetTest, CtrlDoubleClickTogglesOnce) {
  Attach();
  Click(1);
  Click(4, kCtrl);
  // Row 4 is still marked afterwards, so the Ctrl double-click leaves it as the Ctrl click set it.
  QTest::mouseDClick(Viewport(), Qt::LeftButton, kCtrl, Center(4, 1));
  EXPECT_EQ(MarkedRows(), (std::set<int>{1, 4}));
}

TEST_F(GridRowMarksWidgetTest, RightClickLeavesMarks) {
  Attach();
  Click(2);
  // The right click moves neither the marks nor the current row.
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, Center(5, 1));
  EXPECT_EQ(MarkedRows(), (std::set<int>{2}));
  EXPECT_EQ(grid_->currentRow(), 2);
}

// Commands move the current cell and remove rows on their own, as voiding
// and deleting do; the next click starts from what they left.
TEST_F(GridRowMarksWidgetTest, FollowsCommandsThatMoveTheCurrentCellOrRemoveRows) {
  Attach();
  Click(5);
  // Code moves the current cell to row 2; a click there still marks row 2 and drops row 5.
  grid_->setCurrentCell(2, 1);
  Click(2);
  EXPECT_EQ(MarkedRows(), (std::set<int>{2}));

  Click(6, kCtrl);
  // Removing row 2 shifts the Ctrl-marked row 6 up to index 5.
  grid_->removeRow(2);  // a marked row leaves; the other keeps its mark
  EXPECT_EQ(MarkedRows(), (std::set<int>{5}));
  grid_->setCurrentCell(1, 1);
  // The Shift span starts from the current cell that code set, row 1, and replaces the mark on row
  // 5.
  Click(3, kShift);
  EXPECT_EQ(MarkedRows(), (std::set<int>{1, 2, 3}));

  grid_->setRowCount(0);
  // The refilled rows have no items; marking row 1 creates items only where formatting is needed.
  grid_->setRowCount(3);  // refilled without items
  Click(1);
  EXPECT_EQ(MarkedRows(), (std::set<int>{1}));
  EXPECT_EQ(grid_->item(0, 1), nullptr) << "unmarked empty cells get no item";
}

// One RemoveMarkedRows scenario: the rows that start marked, the current row, and the rows
// expected to be visited and to remain.
struct RemoveCase {
  std::string name;
  std::set<int> marked;
  int current;
  int clear_at;  // the visit of this row unmarks every row; -1 for none
  std::vector<int> visited;
  std::vector<int> left;  // original rows, in order
  // -1 means the table ends with no current row.
  int current_after;
};

class RemoveMarkedRowsTest : public GridRowMarksWidgetTest, public ::testing::WithParamInterface<RemoveCase> {};

// The rows left keep their cells, header texts, heights and order; the
// current row stays on its row, or moves up when its row went.
TEST_P(RemoveMarkedRowsTest, LeavesTheOtherRowsAsTheyWere) {
  const RemoveCase& c = GetParam();
  Attach();
  // Rows are marked directly through the cell formatter, so the removal test does not depend on
  // click handling.
  TableRowMarkGrid cells(grid_.get(), true);
  for (int row = 0; row < kRows; ++row) {
    grid_->setVerticalHeaderItem(row, new QTableWidgetItem(QString("R%1").arg(row)));
    if (c.marked.count(row) != 0) cells.FormatRange(row, 0, row, kCols - 1, true);
  }
  // Any height other than the default works; row 4's height must travel with its row.
  const int tall = grid_->verticalHeader()->defaultSectionSize() + 17;
  grid_->setRowHeight(4, tall);
  grid_->setCurrentCell(c.current, 1);

  std::vector<int> visited;
  // In every case the visits run bottom up, e.g. {7, 3, 2, 0}, so removing a row never shifts a
  // row still to be visited.
  RemoveMarkedRows(grid_.get(), [&](int row) {
    visited.push_back(row);
    // Clearing every mark during a visit spares the rows not yet reached: in UnmarkedOnTheWay rows
    // 7 and 3 go, while 2 and 0 stay.
    if (row == c.clear_at) cells.FormatRange(0, 0, grid_->rowCount() - 1, kCols - 1, false);
  });

  EXPECT_EQ(visited, c.visited);
  ASSERT_EQ(grid_->rowCount(), static_cast<int>(c.left.size()));
  for (int row = 0; row < grid_->rowCount(); ++row) {
    SCOPED_TRACE(row);
    const int was = c.left[static_cast<size_t>(row)];
    EXPECT_EQ(grid_->verticalHeaderItem(row)->text(), QString("R%1").arg(was));
    for (int col = 0; col < kCols; ++col) EXPECT_EQ(grid_->item(row, col)->text(), QString("%1.%2").arg(was).arg(col));
    // Heights are checked by original row, so a height left behind on the wrong row fails.
    EXPECT_EQ(grid_->rowHeight(row), was == 4 ? tall : grid_->verticalHeader()->defaultSectionSize());
  }
  EXPECT_TRUE(MarkedRows().empty());
  EXPECT_EQ(grid_->currentRow(), c.current_after);
  if (c.current_after >= 0) {
    EXPECT_EQ(grid_->currentColumn(), 1);
  }
}

// Expected current rows: in CurrentRowStays, row 5 loses rows 0, 2 and 3 above it and ends at 5 -
// 3 = 2. In CurrentRowGoesUp, row 3 goes, so the current row moves to original row 1, now at index
// 0.
INSTANTIATE_TEST_SUITE_P(
    Scattered, RemoveMarkedRowsTest,
    ::testing::Values(RemoveCase{"CurrentRowStays", {0, 2, 3, 7}, 5, -1, {7, 3, 2, 0}, {1, 4, 5, 6}, 2},
                      RemoveCase{"CurrentRowGoesUp", {0, 2, 3, 7}, 3, -1, {7, 3, 2, 0}, {1, 4, 5, 6}, 0},
                      RemoveCase{"TopCurrentRowGoes", {0, 5}, 0, -1, {5, 0}, {1, 2, 3, 4, 6, 7}, -1},
                      RemoveCase{"EveryRow", {0, 1, 2, 3, 4, 5, 6, 7}, 6, -1, {7, 6, 5, 4, 3, 2, 1, 0}, {}, -1},
                      RemoveCase{"UnmarkedOnTheWay", {0, 2, 3, 7}, 6, 3, {7, 3}, {0, 1, 2, 4, 5, 6}, 5}),
    [](const auto& info) { return info.param.name; });

TEST_F(GridRowMarksWidgetTest, EmptyGridTakesClicksAndKeys) {
  Attach();
  // Every row is removed after the adapter is attached.
  grid_->setRowCount(0);
  // The click hits no cell and the keys have no row to move to; the adapter must take them and
  // leave the table as it is.
  QTest::mouseClick(Viewport(), Qt::LeftButton, kShift, QPoint(5, 5));
  Key(Qt::Key_Down);
  Key(Qt::Key_PageDown, kShift);
  EXPECT_EQ(grid_->rowCount(), 0);
  // The release cleared the button flag even though the press found no cell.
  EXPECT_FALSE(adapter_->marks().LeftButtonDown());
}

}  // namespace
}  // namespace pellmark
