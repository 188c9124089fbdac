// Whole-row marks in the transaction grids, driven by the mouse and the keys.
//
// A plain click marks one row and unmarks all others, a Shift-click marks the
// rows from the anchor to the clicked row and unmarks the others, a Ctrl-click
// toggles the clicked row alone. The marks are not kept here: they live in the
// cells' formatting (a RowMarkGrid), where the commands that act on marked
// rows read them back.
//
// GridRowMarks plays two roles. It stands in for the grid's own selection (an
// anchor cell Row/Col and an end cell RowSel/ColSel, moved by presses, drags
// and the arrow keys), and it holds the window's selection state (the key and
// button flags of the last press, the last selection) with the routine that
// turns a selection into marks. It knows nothing of widgets.
#ifndef PELLMARK_UI_GRID_ROW_MARKS_H_
#define PELLMARK_UI_GRID_ROW_MARKS_H_

namespace pellmark {

// Key-state mask of the grid events: added together when several are held.
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// Button mask of the grid events.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

// The keys that move the grid's selection; every other key is kOther.
enum class GridKey { kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kOther };

// The cells that carry the marks. Rows and columns count from 0 and include
// the fixed (header) ones.
class RowMarkGrid {
 public:
  virtual ~RowMarkGrid() = default;

  virtual int Rows() const = 0;
  virtual int Cols() const = 0;
  // True when the cell's background is the grid's selection background.
  virtual bool CellMarked(int row, int col) const = 0;
  // Gives every cell of the rectangle (row1..row2, col1..col2, row1 <= row2,
  // col1 <= col2, all inside the grid) the marked or the unmarked formatting,
  // as one change.
  virtual void FormatRange(int row1, int col1, int row2, int col2, bool marked) = 0;
};

// The grid's selection rectangle: from the anchor (row, col) to the end
// (row_sel, col_sel); the anchor may lie below or right of the end.
struct GridSelection {
  int row = 0;
  int col = 0;
  int row_sel = 0;
  int col_sel = 0;
  bool operator==(const GridSelection&) const = default;
};

class GridRowMarks {
 public:
  struct Options {
    int fixed_rows = 1;
    int fixed_cols = 1;
    // False for a grid whose window reacts to no selection change: the
    // routine then runs only on a left press on a data row, and drags and
    // keys move the selection without touching the marks.
    bool selection_change_handler = true;
    // A press on the fixed column of a data row selects that whole row.
    bool allow_big_selection = false;
  };

  // `grid` must outlive this object.
  GridRowMarks(RowMarkGrid* grid, Options options);

  GridRowMarks(const GridRowMarks&) = delete;
  GridRowMarks& operator=(const GridRowMarks&) = delete;

  // User input. (row, col) is the cell under the pointer, -1 for none;
  // `shift` is the key-state mask, `buttons` the button mask.
  void Press(int row, int col, int buttons, int shift);
  // The second press of a double click: the grid moves its selection, but no
  // button-down handler runs for it.
  void DoubleClick(int row, int col, int shift);
  // Pointer moved; extends the selection only while the grid's own drag runs.
  // A cell outside the data area is pulled to its nearest edge.
  void Move(int row, int col);
  void Release(int buttons, int shift);
  // `page_rows` is how far PageUp and PageDown move.
  void KeyDown(GridKey key, int shift, int page_rows);
  // Any key released, the modifier keys themselves included.
  void KeyUp(int shift);

  // The routine that marks the selection's rows: collapses the selection to
  // its end after a plain press, unmarks every row unless Ctrl was held,
  // then marks the selection's rows, or with Ctrl toggles them together by
  // the state of the anchor row. Records the selection it leaves.
  void HighlightSelection();

  // Sets the Shift or Ctrl flag from a key-state mask of exactly Shift or
  // Ctrl. The windows bind no event to it.
  void GridKeyState(int key_code, int shift);

  // The grid's selection. Setting Row or Col by code moves the anchor and
  // collapses that axis of the selection onto it, as the grid does; no
  // routine runs for changes made by code.
  int Row() const { return sel_.row; }
  int Col() const { return sel_.col; }
  int RowSel() const { return sel_.row_sel; }
  int ColSel() const { return sel_.col_sel; }
  void setRow(int row);
  void setCol(int col);
  void setRowSel(int row) { sel_.row_sel = row; }
  void setColSel(int col) { sel_.col_sel = col; }
  const GridSelection& Selection() const { return sel_; }

  // The window's selection state.
  bool CtrlKeyDown() const { return ctrl_key_down_; }
  bool ShiftKeyDown() const { return shift_key_down_; }
  bool LeftButtonDown() const { return left_button_down_; }
  // True while the grid shows its own highlight (Shift-press until release).
  bool HighLight() const { return high_light_; }
  int LastCol() const { return last_.col; }
  int LastColSel() const { return last_.col_sel; }
  int LastRow() const { return last_.row; }
  int LastRowSel() const { return last_.row_sel; }

  // How often the routine has run; tests use it to see that one user action
  // runs it once.
  int RoutineRuns() const { return routine_runs_; }

 private:
  bool IsDataCell(int row, int col) const;
  // Pulls the selection back inside the grid after rows went away.
  void ClampSelection();
  // Moves the grid's selection for a left press at (row, col); false when
  // the press lands on no data cell and the selection stays.
  bool GridPress(int row, int col, int shift);
  void MouseDown(int shift, bool on_data_cell);
  void SelChange();

  RowMarkGrid* const grid_;
  const Options options_;

  GridSelection sel_;
  GridSelection last_;
  bool dragging_ = false;  // the grid's own drag, started by its left press

  bool ctrl_key_down_ = false;
  bool shift_key_down_ = false;
  bool left_button_down_ = false;
  bool high_light_ = false;
  int routine_runs_ = 0;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_GRID_ROW_MARKS_H_
