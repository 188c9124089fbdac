/*
 * Drives GridRowMarks through scripted mouse and key steps against an in-memory grid and checks
 * which rows end up marked. FakeGrid implements RowMarkGrid with one flag per cell, and it fails
 * the test when FormatRange gets a reversed range, a fixed cell or a cell past the grid. Each
 * MarkCase is a list of Step values built by small helpers. Apply turns every Step into the
 * GridRowMarks calls a widget would make: a click is a press then a release, and a key is a
 * key-down then a key-up. The single tests read the flags, the recorded selection and the
 * routine-run counter after a few direct calls.
 */
#include "ui/grid_row_marks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pellmark {
namespace {

// Cells with a mark flag each; complains about any formatting that reaches a
// fixed cell or leaves the grid.
class FakeGrid : public RowMarkGrid {
 public:
  // Fixed counts come from the case's options, so FormatRange checks the same bounds GridRowMarks
  // was given; every cell starts unmarked.
  FakeGrid(int rows, int cols, int fixed_rows, int fixed_cols)
      : fixed_rows_(fixed_rows), fixed_cols_(fixed_cols) {
    Resize(rows, cols);
  }

  // Replaces every row, so a resize also clears all marks; the tests use it to make rows vanish
  // under GridRowMarks.
  void Resize(int rows, int cols) { cells_.assign(rows, std::vector<bool>(cols, false)); }

  int Rows() const override { return static_cast<int>(cells_.size()); }
  // Width is read from row 0, so a grid with no rows reports zero columns instead of indexing an
  // empty vector.
  int Cols() const override { return cells_.empty() ? 0 : static_cast<int>(cells_[0].size()); }
  // at() throws on a read outside the grid, so a stray query shows up as an error rather than a
  // silent false.
  bool CellMarked(int row, int col) const override { return cells_.at(row).at(col); }
  // Both corners are inclusive, so (1, 1, 3, 3) sets nine cells. Every call is counted, rejected
  // ones too, so format_calls measures requests rather than changes.
  void FormatRange(int row1, int col1, int row2, int col2, bool marked) override {
    ++format_calls;
    // A rejected range returns before writing, leaving the flags as they were for the final
    // MarkedRows check.
    if (row1 > row2 || col1 > col2 || row1 < fixed_rows_ || col1 < fixed_cols_ || row2 >= Rows() || col2 >= Cols()) {
      ADD_FAILURE() << "bad range " << row1 << "," << col1 << " - " << row2 << "," << col2;
      return;
    }
    for (int r = row1; r <= row2; ++r) {
      for (int c = col1; c <= col2; ++c) cells_[r][c] = marked;
    }
  }

  // Rows whose data cells are all marked; a row marked in part fails.
  std::set<int> MarkedRows() const {
    std::set<int> rows;
    for (int r = 0; r < Rows(); ++r) {
      int marked = 0;
      // Only data columns count; with four columns and one of them fixed, a row needs three set
      // flags to be listed.
      for (int c = fixed_cols_; c < Cols(); ++c) marked += cells_[r][c] ? 1 : 0;
      // The marked > 0 test keeps a grid with no data columns from listing every row as fully
      // marked.
      if (marked == Cols() - fixed_cols_ && marked > 0) rows.insert(r);
      else if (marked != 0) ADD_FAILURE() << "row " << r << " is marked in part";
    }
    return rows;
  }

  int format_calls = 0;

 private:
  const int fixed_rows_;
  const int fixed_cols_;
  std::vector<std::vector<bool>> cells_;
};

// Ten rows and four columns, one of each fixed: data rows 1 to 9.
constexpr int kRows = 10;
constexpr int kCols = 4;
// Default column for every Step; it lies past the single fixed column, so presses land on data
// cells.
constexpr int kDataCol = 2;

// kSetRow stands for code moving the current row without any user event.
enum class Op { kClick, kPress, kMove, kRelease, kDoubleClick, kKey, kKeyDown, kKeyUp, kSetRow };

// Fields are in brace-initialisation order, so a helper fills only the leading ones and the rest
// keep their defaults; Click(4, kCtrlMask) gives a left-button Ctrl click on row 4, column 2.
struct Step {
  Op op;
  int row = 0;
  int mask = 0;  // key-state mask
  int col = kDataCol;
  int buttons = kLeftButton;
  GridKey key = GridKey::kOther;
};

Step Click(int row, int mask = 0) { return {Op::kClick, row, mask}; }
Step ClickAt(int row, int col, int mask = 0) { return {Op::kClick, row, mask, col}; }
Step Press(int row, int mask = 0) { return {Op::kPress, row, mask}; }
Step RightPress(int row) { return {Op::kPress, row, 0, kDataCol, kRightButton}; }
Step MoveTo(int row) { return {Op::kMove, row}; }
// Release takes no position, so the row is left at 0.
Step Release(int buttons = kLeftButton) { return {Op::kRelease, 0, 0, kDataCol, buttons}; }
Step DoubleClick(int row, int mask = 0) { return {Op::kDoubleClick, row, mask}; }
Step Key(GridKey key, int mask = 0) { return {Op::kKey, 0, mask, kDataCol, 0, key}; }
Step KeyUp() { return {Op::kKeyUp}; }
Step SetRow(int row) { return {Op::kSetRow, row}; }

// Rows that one page key moves, passed to every KeyDown; PageDown from row 2 lands on row 5.
constexpr int kPageRows = 3;

// kClick always uses the left button and gives its press and release the same mask; a kKeyUp step
// carries mask 0, which is how a test reports that modifiers were let go.
void Apply(GridRowMarks& marks, const Step& step) {
  switch (step.op) {
    case Op::kClick:
      marks.Press(step.row, step.col, kLeftButton, step.mask);
      marks.Release(kLeftButton, step.mask);
      break;
    case Op::kPress: marks.Press(step.row, step.col, step.buttons, step.mask); break;
    case Op::kMove: marks.Move(step.row, step.col); break;
    case Op::kRelease: marks.Release(step.buttons, step.mask); break;
    case Op::kDoubleClick: marks.DoubleClick(step.row, step.col, step.mask); break;
    case Op::kKey:
      // Key-down and key-up share the mask, so a Shift arrow keeps Shift held through the whole
      // step.
      marks.KeyDown(step.key, step.mask, kPageRows);
      marks.KeyUp(step.mask);
      break;
    case Op::kKeyDown: marks.KeyDown(step.key, step.mask, kPageRows); break;
    case Op::kKeyUp: marks.KeyUp(step.mask); break;
    case Op::kSetRow: marks.setRow(step.row); break;
  }
}

// Options stay at their defaults unless a case gives its own; the grid's fixed counts are read
// from them.
struct MarkCase {
  std::string name;
  std::vector<Step> steps;
  std::set<int> marked;
  GridRowMarks::Options options = {};
};

// Both modifiers at once; the cases expect GridRowMarks to treat this like no modifier.
constexpr int kShiftCtrl = kShiftMask | kCtrlMask;
// In the cases that use these options, marks change only on presses, keys and drags are ignored,
// and a press on the fixed column selects that row.
const GridRowMarks::Options kPressOnly = {.selection_change_handler = false, .allow_big_selection = true};

std::vector<MarkCase> MarkCases() {
  // Expected sets hold data rows after the last step. In ShiftPageUpExtends the anchor is row 8
  // and PageUp moves 3, giving rows 5 to 8. In ShiftArrowStopsAtFirstDataRow the third Up from row
  // 2 finds no data row left, because row 0 is fixed.
  return {
      {"PlainClickReplacesMarks", {Click(2), Click(3, kCtrlMask), Click(5)}, {5}},
      {"ShiftClickMarksAnchorToEnd", {Click(3), Click(7, kShiftMask)}, {3, 4, 5, 6, 7}},
      {"ShiftClickAboveAnchor", {Click(3), Click(1, kShiftMask)}, {1, 2, 3}},
      {"ShiftClickReplacesOtherMarks", {Click(8), Click(2, kCtrlMask), Click(4, kShiftMask)}, {2, 3, 4}},
      {"CtrlClickMarksAndKeepsOthers", {Click(2), Click(5, kCtrlMask)}, {2, 5}},
      {"CtrlClickUnmarksOneRow", {Click(2), Click(4, kCtrlMask), Click(6, kCtrlMask), Click(4, kCtrlMask)}, {2, 6}},
      {"SecondPlainClickOnSameCellKeepsMark", {Click(4), Click(4)}, {4}},
      {"CtrlClickOnLastEndCellUnmarksIt", {Click(4), Click(4, kCtrlMask)}, {}},
      {"ShiftCtrlClickActsAsPlain", {Click(3), Click(7, kShiftCtrl)}, {7}},
      {"AltClickActsAsPlain", {Click(3), Click(5, kCtrlMask), Click(6, kAltMask)}, {6}},
      {"RightPressLeavesMarks", {Click(3), RightPress(6), Release(kRightButton)}, {3}},
      {"DragMovesSingleMark", {Press(2), MoveTo(3), MoveTo(5), Release()}, {5}},
      {"DragPastTheEdgeHoldsAtLastRow", {Press(7), MoveTo(kRows + 4)}, {9}},
      {"DragAboveDataRowsHoldsAtFirstRow", {Press(3), MoveTo(-1)}, {1}},
      {"MoveWithoutPressDoesNothing", {Click(2), MoveTo(6)}, {2}},
      {"ShiftDragExtendsFromAnchor", {Click(2), Press(4, kShiftMask), MoveTo(6)}, {2, 3, 4, 5, 6}},
      {"CtrlReleasedDuringDragUnmarksOthers", {Click(2), Press(5, kCtrlMask), KeyUp(), MoveTo(6)}, {6}},
      // The span from the anchor is toggled together, by the anchor's state.
      {"CtrlDragTogglesSpanByAnchorRow", {Click(2), Press(5, kCtrlMask), MoveTo(6)}, {2}},
      {"CtrlDoubleClickTogglesOnce", {Click(2), Press(4, kCtrlMask), Release(), DoubleClick(4, kCtrlMask), Release()},
       {2, 4}},
      {"ArrowMarksNewRowAlone", {Click(3), Click(5, kShiftMask), Key(GridKey::kDown)}, {4}},
      {"ArrowDoesNotKeepCtrlMarks", {Click(3), Click(6, kCtrlMask), Key(GridKey::kUp)}, {5}},
      {"ShiftArrowExtendsFromAnchor", {Click(3), Key(GridKey::kDown, kShiftMask), Key(GridKey::kDown, kShiftMask)},
       {3, 4, 5}},
      {"ShiftArrowStopsAtFirstDataRow",
       {Click(2), Key(GridKey::kUp, kShiftMask), Key(GridKey::kUp, kShiftMask), Key(GridKey::kUp, kShiftMask)},
       {1, 2}},
      {"ArrowStopsAtLastRow", {Click(9), Key(GridKey::kDown)}, {9}},
      {"SidewaysArrowKeepsRow", {Click(4), Key(GridKey::kRight)}, {4}},
      {"CtrlEndGoesToLastRow", {Click(2), Key(GridKey::kEnd, kCtrlMask)}, {9}},
      {"CtrlHomeGoesToFirstRow", {Click(6), Key(GridKey::kHome, kCtrlMask)}, {1}},
      {"PageDownMovesAPage", {Click(2), Key(GridKey::kPageDown)}, {2 + kPageRows}},
      {"ShiftPageUpExtends", {Click(8), Key(GridKey::kPageUp, kShiftMask)}, {5, 6, 7, 8}},
      {"OtherKeysLeaveMarks", {Click(3), Key(GridKey::kOther)}, {3}},
      // A press on a fixed cell moves nothing; the end did not move, so the
      // routine runs for the current selection.
      {"PressOnFixedCellKeepsEndRowOnly", {Click(3), Click(5, kShiftMask), ClickAt(8, 0)}, {5}},
      {"PressOnFixedCellAfterCodeMoveLeavesMarks", {Click(6), SetRow(3), ClickAt(8, 0)}, {6}},
      {"ClickAfterCodeMovedCurrentCellMarksIt", {Click(6), SetRow(3), Click(3)}, {3}},
      {"PressOnlyGridMarksOnPress", {Click(3), Click(6, kCtrlMask)}, {3, 6}, kPressOnly},
      {"PressOnlyGridShiftClick", {Click(3), Click(5, kShiftMask)}, {3, 4, 5}, kPressOnly},
      {"PressOnlyGridIgnoresKeys", {Click(3), Key(GridKey::kDown), Key(GridKey::kDown, kShiftMask)}, {3}, kPressOnly},
      {"PressOnlyGridIgnoresDrag", {Press(3), MoveTo(6)}, {3}, kPressOnly},
      {"BigSelectionByFixedColumn", {Click(3), ClickAt(7, 0)}, {7}, kPressOnly},
  };
}

class GridRowMarksCaseTest : public ::testing::TestWithParam<MarkCase> {};

// Each case gets a fresh grid and GridRowMarks, so no marks or flags carry over between cases.
TEST_P(GridRowMarksCaseTest, MarksRows) {
  const MarkCase& c = GetParam();
  FakeGrid grid(kRows, kCols, c.options.fixed_rows, c.options.fixed_cols);
  GridRowMarks marks(&grid, c.options);
  for (const Step& step : c.steps) Apply(marks, step);
  EXPECT_EQ(grid.MarkedRows(), c.marked);
}

// The case name becomes the test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, GridRowMarksCaseTest, ::testing::ValuesIn(MarkCases()),
                         [](const auto& info) { return info.param.name; });

struct FlagCase {
  int mask;
  bool shift;
  bool ctrl;
};

// Only an exact Shift mask or an exact Ctrl mask raises its flag; combined masks raise none, and
// HighLight follows Shift.
TEST(GridRowMarksTest, PressSetsFlagsForExactMasksAndReleasesClearThem) {
  for (const FlagCase& c : {FlagCase{0, false, false}, FlagCase{kShiftMask, true, false},
                            FlagCase{kCtrlMask, false, true}, FlagCase{kShiftCtrl, false, false},
                            FlagCase{kShiftMask | kAltMask, false, false}}) {
    SCOPED_TRACE(c.mask);
    FakeGrid grid(kRows, kCols, 1, 1);
    GridRowMarks marks(&grid, {});
    marks.Press(3, kDataCol, kLeftButton, c.mask);
    EXPECT_TRUE(marks.LeftButtonDown());
    EXPECT_EQ(marks.ShiftKeyDown(), c.shift);
    EXPECT_EQ(marks.HighLight(), c.shift);
    EXPECT_EQ(marks.CtrlKeyDown(), c.ctrl);

    // A key-up with no modifiers drops both key flags but leaves the button held.
    marks.KeyUp(0);
    EXPECT_FALSE(marks.ShiftKeyDown());
    EXPECT_FALSE(marks.CtrlKeyDown());
    EXPECT_TRUE(marks.LeftButtonDown());

    marks.Press(4, kDataCol, kLeftButton, c.mask);
    // Pressing again raises the flags once more, so the release with another button is shown to
    // clear them all.
    marks.Release(kRightButton, 0);  // any button clears them
    EXPECT_FALSE(marks.LeftButtonDown());
    EXPECT_FALSE(marks.ShiftKeyDown());
    EXPECT_FALSE(marks.CtrlKeyDown());
    EXPECT_FALSE(marks.HighLight());
  }
}

TEST(GridRowMarksTest, RightPressSetsNoFlag) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  // A right press with Ctrl held raises nothing and leaves the routine count at zero.
  marks.Press(3, kDataCol, kRightButton, kCtrlMask);
  EXPECT_FALSE(marks.LeftButtonDown());
  EXPECT_FALSE(marks.CtrlKeyDown());
  EXPECT_EQ(marks.RoutineRuns(), 0);
}

TEST(GridRowMarksTest, GridKeyStateSetsFlagsForExactMasks) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  marks.GridKeyState(0, kShiftCtrl);
  EXPECT_FALSE(marks.ShiftKeyDown());
  EXPECT_FALSE(marks.CtrlKeyDown());
  marks.GridKeyState(0, kShiftMask);
  EXPECT_TRUE(marks.ShiftKeyDown());
  marks.GridKeyState(0, kCtrlMask);
  EXPECT_TRUE(marks.CtrlKeyDown());
}

// Each press runs the routine exactly once. A Ctrl toggle formats one row; other presses may
// unmark the old range and then mark the new one.
TEST(GridRowMarksTest, EachPressRunsTheRoutineOnceWithAtMostTwoRangeChanges) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  // Moved end, unmoved end, Ctrl toggle, Shift span.
  for (const Step& step : {Click(4), Click(4), Click(6, kCtrlMask), Click(8, kShiftMask)}) {
    const int runs = marks.RoutineRuns();
    const int calls = grid.format_calls;
    Apply(marks, step);
    EXPECT_EQ(marks.RoutineRuns(), runs + 1) << "row " << step.row;
    // The Ctrl toggle is allowed one call, and the plain and Shift clicks two.
    EXPECT_LE(grid.format_calls - calls, step.mask == kCtrlMask ? 1 : 2) << "row " << step.row;
  }
}

TEST(GridRowMarksTest, RoutineRecordsTheSelectionItLeaves) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  marks.Press(3, 1, kLeftButton, 0);
  marks.Release(kLeftButton, 0);
  marks.Press(7, 3, kLeftButton, kShiftMask);
  // The anchor is the cell of the first plain click, 3 and 1; the end is where the Shift press
  // landed.
  EXPECT_EQ(marks.Selection(), (GridSelection{3, 1, 7, 3}));
  EXPECT_EQ(marks.LastRow(), 3);
  EXPECT_EQ(marks.LastCol(), 1);
  EXPECT_EQ(marks.LastRowSel(), 7);
  EXPECT_EQ(marks.LastColSel(), 3);
  // A plain press collapses the selection onto the end cell before it is recorded.
  marks.Release(kLeftButton, 0);
  marks.Press(3, 1, kLeftButton, 0);
  marks.Move(5, 2);
  // The plain press at 3,1 followed by a move to 5,2 leaves both anchor and end on the moved cell.
  EXPECT_EQ(marks.Selection(), (GridSelection{5, 2, 5, 2}));
  EXPECT_EQ(marks.LastRow(), 5);
  EXPECT_EQ(marks.LastColSel(), 2);
}

TEST(GridRowMarksTest, CodeSettersCollapseTheirAxisOnly) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  marks.setRowSel(6);
  marks.setColSel(3);
  marks.setCol(1);
  // setRowSel and setColSel move only the end, while setCol sets both column fields to 1. The
  // anchor row is still 0, which gives {0, 1, 6, 1}.
  EXPECT_EQ(marks.Selection(), (GridSelection{0, 1, 6, 1}));
  marks.setRow(2);
  // setRow collapses the row axis onto 2, and no setter runs the routine.
  EXPECT_EQ(marks.Selection(), (GridSelection{2, 1, 2, 1}));
  EXPECT_EQ(marks.RoutineRuns(), 0);
}

TEST(GridRowMarksTest, AnchorLeftOnHeaderRowNeverFormatsIt) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  // Row 0 is current after loading, as the windows leave it.
  marks.Press(3, kDataCol, kLeftButton, kShiftMask);
  EXPECT_EQ(grid.MarkedRows(), (std::set<int>{1, 2, 3}));
  marks.Release(kLeftButton, 0);
  marks.setRow(0);
  // With the selection collapsed onto header row 0, highlighting unmarks rows 1 to 3 and formats
  // nothing on row 0, which FakeGrid would reject.
  marks.HighlightSelection();
  EXPECT_EQ(grid.MarkedRows(), std::set<int>{});
}

TEST(GridRowMarksTest, SelectionFollowsTheGridWhenRowsGoAway) {
  FakeGrid grid(kRows, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  Apply(marks, Click(8));
  // Shrinking to five rows clears every flag and leaves the stored row 8 past the grid.
  grid.Resize(5, kCols);
  Apply(marks, Key(GridKey::kUp));
  // Row 3 is one above the new last row 4, so the Up key counts from a row brought back inside the
  // grid.
  EXPECT_EQ(grid.MarkedRows(), (std::set<int>{3}));
}

TEST(GridRowMarksTest, GridWithoutDataRowsTakesEveryEvent) {
  // Only the header row exists, so no step, not even Ctrl+Shift+End or a press on row 3, may call
  // FormatRange.
  FakeGrid grid(1, kCols, 1, 1);
  GridRowMarks marks(&grid, {});
  for (const Step& step : {Click(0), Press(3), MoveTo(2), Release(), Key(GridKey::kDown),
                           Key(GridKey::kEnd, kCtrlMask | kShiftMask), DoubleClick(1)}) {
    Apply(marks, step);
  }
  marks.HighlightSelection();
  EXPECT_EQ(grid.format_calls, 0);
  EXPECT_EQ(grid.MarkedRows(), std::set<int>{});
}

}  // namespace
}  // namespace pellmark
