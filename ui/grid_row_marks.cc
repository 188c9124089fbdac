/*
 * Tracks a grid's selection as an anchor (row, col) and a moving end (row_sel, col_sel) from mouse
 * and key events, and turns it into whole-row marks on a RowMarkGrid. Press, Move, KeyDown and
 * DoubleClick update sel_ and call SelChange when it moves. SelChange highlights only when a
 * selection-change handler is configured; otherwise only a mouse press highlights. Modifier flags,
 * set by MouseDown and GridKeyState and cleared by Release and KeyUp, decide whether earlier marks
 * are cleared and whether the anchor row toggles. last_ keeps the selection of the last highlight.
 */
#include "ui/grid_row_marks.h"

#include <algorithm>

namespace pellmark {

namespace {

// When `high` is below `low`, `low` wins.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

GridRowMarks::GridRowMarks(RowMarkGrid* grid, Options options) : grid_(grid), options_(options) {}

void GridRowMarks::setRow(int row) {
  sel_.row = row;
  sel_.row_sel = row;
}

void GridRowMarks::setCol(int col) {
  sel_.col = col;
  sel_.col_sel = col;
}

bool GridRowMarks::IsDataCell(int row, int col) const {
  return row >= options_.fixed_rows && row < grid_->Rows() && col >= options_.fixed_cols && col < grid_->Cols();
}

// With no rows or columns the upper bound is 0, so the selection falls to 0 rather than going
// negative.
void GridRowMarks::ClampSelection() {
  const int last_row = std::max(grid_->Rows() - 1, 0);
  const int last_col = std::max(grid_->Cols() - 1, 0);
  sel_.row = Clamp(sel_.row, 0, last_row);
  sel_.row_sel = Clamp(sel_.row_sel, 0, last_row);
  sel_.col = Clamp(sel_.col, 0, last_col);
  sel_.col_sel = Clamp(sel_.col_sel, 0, last_col);
}

// A press in a fixed column selects the whole row when big selections are allowed, anchored at the
// first data column and ending at the last. Shift moves only the end, and a plain press collapses
// the selection to the cell. Dragging starts only when this returns true.
bool GridRowMarks::GridPress(int row, int col, int shift) {
  if (options_.allow_big_selection && row >= options_.fixed_rows && row < grid_->Rows() &&
      col >= 0 && col < options_.fixed_cols && grid_->Cols() > options_.fixed_cols) {
    sel_ = {row, options_.fixed_cols, row, grid_->Cols() - 1};
  } else if (!IsDataCell(row, col)) {
    return false;
  } else if (shift & kShiftMask) {
    sel_.row_sel = row;
    sel_.col_sel = col;
  } else {
    sel_ = {row, col, row, col};
  }
  dragging_ = true;
  return true;
}

void GridRowMarks::Press(int row, int col, int buttons, int shift) {
  if ((buttons & kLeftButton) == 0) return;
  ClampSelection();
  // Counting routine runs shows whether MouseDown already highlighted this press.
  const int runs_before = routine_runs_;
  const bool on_data_cell = GridPress(row, col, shift);
  MouseDown(shift, on_data_cell);
  // The grid reports the press as a selection change. A press that leaves
  // the selection where it was still runs the routine once, so a click on a
  // row always marks it, also after a command moved the current cell.
  if (on_data_cell && routine_runs_ == runs_before) SelChange();
}

void GridRowMarks::DoubleClick(int row, int col, int shift) {
  ClampSelection();
  const GridSelection before = sel_;
  if (GridPress(row, col, shift) && sel_ != before) SelChange();
}

// The modifier tests require exact equality, so Shift held with Ctrl sets neither the Shift nor
// the Ctrl flag.
void GridRowMarks::MouseDown(int shift, bool on_data_cell) {
  left_button_down_ = true;
  if (shift == kShiftMask) {
    high_light_ = true;
    shift_key_down_ = true;
  }
  if (shift == kCtrlMask) ctrl_key_down_ = true;
  if (!options_.selection_change_handler) {
    if (on_data_cell) HighlightSelection();
    return;
  }
  // A press that did not move the end of the selection raises no selection
  // change, so the routine runs from here.
  if (sel_.row_sel == last_.row_sel && sel_.col_sel == last_.col_sel) HighlightSelection();
}

// Only the end moves while dragging, clamped to the data cells. With no data rows or columns,
// nothing changes.
void GridRowMarks::Move(int row, int col) {
  if (!dragging_) return;
  const int rows = grid_->Rows();
  const int cols = grid_->Cols();
  if (rows <= options_.fixed_rows || cols <= options_.fixed_cols) return;
  ClampSelection();
  const GridSelection before = sel_;
  sel_.row_sel = Clamp(row, options_.fixed_rows, rows - 1);
  sel_.col_sel = Clamp(col, options_.fixed_cols, cols - 1);
  if (sel_ != before) SelChange();
}

// Any release clears the modifier and button flags, but only a left release ends the drag.
void GridRowMarks::Release(int buttons, int /*shift*/) {
  if (buttons & kLeftButton) dragging_ = false;
  high_light_ = false;
  ctrl_key_down_ = false;
  shift_key_down_ = false;
  left_button_down_ = false;
}

// Shift moves the end; otherwise the anchor moves and the selection collapses onto it. Example:
// ten rows, one fixed, anchor at row 8. PageDown with 5 page rows gives 13, clamped to 9.
void GridRowMarks::KeyDown(GridKey key, int shift, int page_rows) {
  const int rows = grid_->Rows();
  const int cols = grid_->Cols();
  if (key == GridKey::kOther || rows <= options_.fixed_rows || cols <= options_.fixed_cols) return;
  ClampSelection();
  const bool extend = (shift & kShiftMask) != 0;
  const bool ctrl = (shift & kCtrlMask) != 0;
  int row = extend ? sel_.row_sel : sel_.row;
  int col = extend ? sel_.col_sel : sel_.col;
  switch (key) {
    case GridKey::kUp: --row; break;
    case GridKey::kDown: ++row; break;
    case GridKey::kLeft: --col; break;
    case GridKey::kRight: ++col; break;
    // Page keys move at least one row, even when the view reports no full rows.
    case GridKey::kPageUp: row -= std::max(page_rows, 1); break;
    case GridKey::kPageDown: row += std::max(page_rows, 1); break;
    case GridKey::kHome:
      col = options_.fixed_cols;
      if (ctrl) row = options_.fixed_rows;
      break;
    case GridKey::kEnd:
      col = cols - 1;
      if (ctrl) row = rows - 1;
      break;
    case GridKey::kOther: return;
  }
  row = Clamp(row, options_.fixed_rows, rows - 1);
  col = Clamp(col, options_.fixed_cols, cols - 1);
  const GridSelection before = sel_;
  if (extend) {
    sel_.row_sel = row;
    sel_.col_sel = col;
  } else {
    sel_ = {row, col, row, col};
  }
  if (sel_ != before) SelChange();
}

void GridRowMarks::KeyUp(int /*shift*/) {
  ctrl_key_down_ = false;
  shift_key_down_ = false;
}

void GridRowMarks::GridKeyState(int /*key_code*/, int shift) {
  if (shift == kShiftMask) shift_key_down_ = true;
  if (shift == kCtrlMask) ctrl_key_down_ = true;
}

void GridRowMarks::SelChange() {
  if (options_.selection_change_handler) HighlightSelection();
}

// While the left button is down with neither Ctrl nor Shift, the anchor jumps to the end, so only
// the end row is marked.
void GridRowMarks::HighlightSelection() {
  ++routine_runs_;
  ClampSelection();
  if (left_button_down_ && !ctrl_key_down_ && !shift_key_down_) {
    sel_.col = sel_.col_sel;
    sel_.row = sel_.row_sel;
  }
  const int rows = grid_->Rows();
  const int cols = grid_->Cols();
  if (rows > options_.fixed_rows && cols > options_.fixed_cols) {
    const int first_col = options_.fixed_cols;
    // Without Ctrl every data row is unmarked first, so the new selection replaces the old marks.
    // With Ctrl the old marks stay.
    if (!ctrl_key_down_) grid_->FormatRange(options_.fixed_rows, first_col, rows - 1, cols - 1, false);
    // Fixed cells are never formatted, even when code left the anchor on one.
    const int first = std::max(std::min(sel_.row, sel_.row_sel), options_.fixed_rows);
    // Example: one fixed row, anchor 0 and end 4 give rows 1 to 4.
    const int last = std::max(sel_.row, sel_.row_sel);
    if (first <= last) {
      const int anchor = Clamp(sel_.row, first, last);
      // With Ctrl, an anchor row that is already marked makes this range unmarked instead, so
      // Ctrl-clicking a marked row toggles it off.
      const bool unmark = ctrl_key_down_ && grid_->CellMarked(anchor, first_col);
      grid_->FormatRange(first, first_col, last, cols - 1, !unmark);
    }
  }
  // MouseDown compares against this to find a press that did not move the end.
  last_ = sel_;
}

}  // namespace pellmark
