/*
 * Connects a Qt table view to a GridRowMarks. An event filter on the table and its viewport turns
 * mouse and movement-key events into the model's Press, DoubleClick, Move, Release, KeyDown and
 * KeyUp calls. Before each forwarded press, double-click, drag move or movement key, it takes over
 * a current cell set by code; afterwards it puts the table's current cell back on the selection's
 * anchor. TableRowMarkGrid writes the marks as selection colours (and bold) into items, and
 * CellIsMarked reads them back from the background. RemoveMarkedRows visits marked rows bottom-up,
 * then removes them all in one pass.
 */
#include "ui/grid_row_marks_adapter.h"

#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <vector>

#include "ui/redraw_guard.h"

namespace pellmark {

namespace {

// A brush with no style paints nothing, so it never counts as showing a colour, even when its
// colour value matches.
bool Shows(const QBrush& brush, const QColor& color) { return brush.style() != Qt::NoBrush && brush.color() == color; }

// An item without its own font role counts as not bold, even when the table's font is bold.
bool IsBold(const QTableWidgetItem& item) {
  const QVariant font = item.data(Qt::FontRole);
  return font.isValid() && font.value<QFont>().bold();
}

// Modifiers add up as the grid masks expect: Shift with Ctrl gives 3; other modifiers are dropped.
int KeyMask(Qt::KeyboardModifiers modifiers) {
  int mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= kShiftMask;
  if (modifiers & Qt::ControlModifier) mask |= kCtrlMask;
  if (modifiers & Qt::AltModifier) mask |= kAltMask;
  return mask;
}

// For a press or release Qt passes one button, so the mask then has one bit.
int ButtonMask(Qt::MouseButtons buttons) {
  int mask = 0;
  if (buttons & Qt::LeftButton) mask |= kLeftButton;
  if (buttons & Qt::RightButton) mask |= kRightButton;
  if (buttons & Qt::MiddleButton) mask |= kMiddleButton;
  return mask;
}

// Only the eight movement keys are mapped; kOther tells HandleKey to leave the key to the table.
GridKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Up: return GridKey::kUp;
    case Qt::Key_Down: return GridKey::kDown;
    case Qt::Key_Left: return GridKey::kLeft;
    case Qt::Key_Right: return GridKey::kRight;
    case Qt::Key_Home: return GridKey::kHome;
    case Qt::Key_End: return GridKey::kEnd;
    case Qt::Key_PageUp: return GridKey::kPageUp;
    case Qt::Key_PageDown: return GridKey::kPageDown;
    default: return GridKey::kOther;
  }
}

}  // namespace

QColor BackColorSel(const QTableView& grid) { return grid.palette().color(QPalette::Active, QPalette::Highlight); }
QColor ForeColorSel(const QTableView& grid) {
  return grid.palette().color(QPalette::Active, QPalette::HighlightedText);
}
QColor BackColor(const QTableView& grid) { return grid.palette().color(QPalette::Active, QPalette::Base); }
QColor ForeColor(const QTableView& grid) { return grid.palette().color(QPalette::Active, QPalette::Text); }

// An index outside the model is invalid and yields no data, so such a cell reads as unmarked. The
// comparison uses the current palette, so cells marked before a palette change no longer read as
// marked.
bool CellIsMarked(const QTableView& grid, int row, int col) {
  const QVariant background = grid.model()->index(row, col).data(Qt::BackgroundRole);
  return background.isValid() && Shows(background.value<QBrush>(), BackColorSel(grid));
}

namespace {

// These read -1 when the view has no current index.
int CurrentRow(const QTableView& grid) { return grid.currentIndex().row(); }
int CurrentColumn(const QTableView& grid) { return grid.currentIndex().column(); }
int RowCount(const QTableView& grid) { return grid.model()->rowCount(); }
int ColumnCount(const QTableView& grid) { return grid.model()->columnCount(); }
void SetCurrentCell(QTableView* grid, int row, int col) { grid->setCurrentIndex(grid->model()->index(row, col)); }

}  // namespace

namespace {

// Removes the rows in `gone` with one removal: a table takes time in
// proportion to its length for each removal, which over thousands of
// scattered rows froze the window. The rows kept between the first and the
// last gone row move up over the gaps first; they keep their items, header
// items, heights and hidden state.
void RemoveRows(QTableWidget* grid, const std::vector<bool>& gone) {
  // Nothing to remove: the table is left untouched.
  const auto first = std::find(gone.begin(), gone.end(), true);
  if (first == gone.end()) return;
  const int top = static_cast<int>(first - gone.begin());
  // The last gone row, found from the end; for gone = {F,T,F,T,F} this gives 3, and top is 1.
  const int last = static_cast<int>(gone.rend() - std::find(gone.rbegin(), gone.rend(), true)) - 1;
  const int cols = grid->columnCount();
  QHeaderView* header = grid->verticalHeader();
  struct Section {
    int size;
    bool hidden;
  };
  std::vector<Section> kept;
  // Rows from top to to-1 are the kept rows already moved up; `to` is the next slot to fill.
  int to = top;
  {
    // One change is told for all the moves below, not two per cell.
    const QSignalBlocker blocker(grid->model());
    // The gone row `top` is skipped first, so `to` stays below `from` and a cell is never taken
    // and set in place.
    for (int from = top; from <= last; ++from) {
      if (gone[static_cast<size_t>(from)]) continue;
      // Header sizes and hidden state stay with positions, not with the moved items, so they are
      // saved here and set again after the removal.
      kept.push_back({header->sectionSize(from), header->isSectionHidden(from)});
      grid->setVerticalHeaderItem(to, grid->takeVerticalHeaderItem(from));
      for (int col = 0; col < cols; ++col) grid->setItem(to, col, grid->takeItem(from, col));
      ++to;
    }
  }
  // The model's signals were blocked during the moves, so views get one notice for the whole moved
  // block.
  if (to > top) {
    emit grid->model()->dataChanged(grid->model()->index(top, 0), grid->model()->index(to - 1, cols - 1));
    emit grid->model()->headerDataChanged(Qt::Vertical, top, to - 1);
  }
  // Removes the emptied tail of the span, rows to..last. In the example above, row 2 moves to 1
  // and rows 2..3 are removed, leaving old rows 0, 2 and 4.
  grid->model()->removeRows(to, last - to + 1);
  for (int row = top; row < to; ++row) {
    const Section& wanted = kept[static_cast<size_t>(row - top)];
    // Only differences are applied. The size saved for a hidden row is not set again.
    if (header->isSectionHidden(row) != wanted.hidden) header->setSectionHidden(row, wanted.hidden);
    if (!wanted.hidden && header->sectionSize(row) != wanted.size) header->resizeSection(row, wanted.size);
  }
}

}  // namespace

void RemoveMarkedRows(QTableView* grid, const std::function<void(int row)>& visit,
                      const std::function<void(const std::vector<bool>& gone)>& remove) {
  RedrawGuard guard(grid);
  int remembered = CurrentRow(*grid);
  // Marks are read in the current column, or in column 0 when there is no current cell.
  const int col = std::max(CurrentColumn(*grid), 0);
  // Rows visited stay in place until all are visited; the visits go
  // bottom-up, so each sees the rows above it where they were.
  std::vector<bool> gone(static_cast<size_t>(RowCount(*grid)), false);
  for (int row = RowCount(*grid) - 1; row >= 0; --row) {
    if (!CellIsMarked(*grid, row, col)) continue;
    visit(row);
    gone[static_cast<size_t>(row)] = true;
    // Each removed row at or above the current row moves it up one. Current 5 with marks on 2 and
    // 5 ends at 3, which is old row 4, the row above. Current 4 with a mark on 2 ends at 3, old
    // row 4 again. A marked row 0 that is current leaves -1.
    if (remembered >= row) --remembered;
  }
  remove(gone);
  // No valid row left: the view is left without a current index.
  if (remembered >= 0 && remembered < RowCount(*grid)) {
    SetCurrentCell(grid, remembered, col);
  } else {
    grid->setCurrentIndex(QModelIndex());
  }
}

// For a table of items the removal is the one-pass RemoveRows.
void RemoveMarkedRows(QTableWidget* grid, const std::function<void(int row)>& visit) {
  RemoveMarkedRows(grid, visit, [grid](const std::vector<bool>& gone) { RemoveRows(grid, gone); });
}

int TableRowMarkGrid::Rows() const { return grid_->rowCount(); }
int TableRowMarkGrid::Cols() const { return grid_->columnCount(); }
bool TableRowMarkGrid::CellMarked(int row, int col) const { return CellIsMarked(*grid_, row, col); }

void TableRowMarkGrid::FormatRange(int row1, int col1, int row2, int col2, bool marked) {
  const QColor back = marked ? BackColorSel(*grid_) : BackColor(*grid_);
  const QColor fore = marked ? ForeColorSel(*grid_) : ForeColor(*grid_);
  const QColor back_sel = BackColorSel(*grid_);
  const QColor fore_sel = ForeColorSel(*grid_);
  // A table has no range formatting, so this walks the cells; cells already
  // in the wanted state are left alone, as every click unmarks the whole grid.
  for (int row = row1; row <= row2; ++row) {
    for (int col = col1; col <= col2; ++col) {
      QTableWidgetItem* item = grid_->item(row, col);
      if (item == nullptr) {
        // Unmarking an empty cell creates no item, since a cell without an item already reads as
        // unmarked.
        if (!marked) continue;
        item = new QTableWidgetItem;
        grid_->setItem(row, col, item);
      }
      // For a mark, a cell is done only when both selection colours, and bold when asked, are
      // already there. For an unmark, it is done when it shows neither selection colour, so cells
      // with other colours of their own are left as they are.
      const bool done = marked ? Shows(item->background(), back_sel) && Shows(item->foreground(), fore_sel) &&
                                     (!bold_ || IsBold(*item))
                               : !Shows(item->background(), back_sel) && !Shows(item->foreground(), fore_sel) &&
                                     (!bold_ || !IsBold(*item));
      if (done) continue;
      item->setBackground(back);
      item->setForeground(fore);
      if (bold_) {
        const QVariant own = item->data(Qt::FontRole);
        // Keeps the item's own font and changes only its weight; without one, it starts from the
        // table's font.
        QFont font = own.isValid() ? own.value<QFont>() : grid_->font();
        font.setBold(marked);
        item->setFont(font);
      }
    }
  }
}

// A table of items gets its own TableRowMarkGrid, which the adapter owns.
GridRowMarksAdapter::GridRowMarksAdapter(QTableWidget* grid, Options options)
    : GridRowMarksAdapter(grid, nullptr, std::make_unique<TableRowMarkGrid>(grid, options.bold), options) {}

GridRowMarksAdapter::GridRowMarksAdapter(QTableView* grid, RowMarkGrid* cells, Options options)
    : GridRowMarksAdapter(grid, cells, nullptr, options) {}

// table_cells_ is declared before marks_, so it is already set when marks_ takes its pointer. As a
// QObject child of the table, the adapter is deleted with it.
GridRowMarksAdapter::GridRowMarksAdapter(QTableView* grid, RowMarkGrid* cells,
                                         std::unique_ptr<TableRowMarkGrid> table_cells, Options options)
    : QObject(grid),
      grid_(grid),
      viewport_(grid->viewport()),
      table_cells_(std::move(table_cells)),
      marks_(cells != nullptr ? cells : table_cells_.get(), options.marks) {
  // Only the marks show; the table's own highlight would hide them.
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  // Mouse events arrive at the viewport, key events at the table itself, so both are filtered.
  grid_->installEventFilter(this);
  viewport_->installEventFilter(this);
}

bool GridRowMarksAdapter::eventFilter(QObject* watched, QEvent* event) {
  // Compared by the pointers kept at the start: the table still sends events
  // while it is being torn down, when it can no longer be asked.
  if (watched == viewport_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return HandleMouse(static_cast<QMouseEvent*>(event));
      default:
        break;
    }
  } else if (watched == grid_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    return HandleKey(static_cast<QKeyEvent*>(event));
  }
  return QObject::eventFilter(watched, event);
}

// Presses, releases, double-clicks and left-button drags are all consumed, so the table's own
// handlers never run for them.
bool GridRowMarksAdapter::HandleMouse(QMouseEvent* event) {
  // Moves without the left button are hover, not a drag: the table keeps them.
  if (event->type() == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton)) return false;
  const QPoint pos = event->position().toPoint();
  const int shift = KeyMask(event->modifiers());
  RedrawGuard guard(grid_);
  // A current cell set by code since the last event becomes the anchor before the model sees the
  // input.
  TakeCurrentCell();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() == Qt::LeftButton && (grid_->focusPolicy() & Qt::ClickFocus)) {
        // The table's press handling, which would take focus, does not run, so focus is given
        // here.
        grid_->setFocus(Qt::MouseFocusReason);
      }
      marks_.Press(grid_->rowAt(pos.y()), grid_->columnAt(pos.x()), ButtonMask(event->button()), shift);
      // A press shows the anchor without scrolling; drags and keys scroll to the selection's end.
      ShowSelection(false);
      break;
    case QEvent::MouseButtonDblClick:
      // Only a left double-click reaches the model, but the current cell is still synced.
      if (event->button() == Qt::LeftButton) marks_.DoubleClick(grid_->rowAt(pos.y()), grid_->columnAt(pos.x()), shift);
      ShowSelection(false);
      break;
    case QEvent::MouseMove: {
      // Past the last row or column the drag holds at the edge.
      int row = grid_->rowAt(pos.y());
      // rowAt gives -1 past the last row; a point at or below y 0 becomes the row count, one past
      // the end, which Move pulls back to the edge.
      if (row < 0 && pos.y() >= 0) row = RowCount(*grid_);
      int col = grid_->columnAt(pos.x());
      if (col < 0 && pos.x() >= 0) col = ColumnCount(*grid_);
      marks_.Move(row, col);
      ShowSelection(true);
      break;
    }
    default:
      // Only releases reach this branch, given the types the filter passes in.
      marks_.Release(ButtonMask(event->button()), shift);
      break;
  }
  return true;
}

bool GridRowMarksAdapter::HandleKey(QKeyEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    // A held key repeats its release on some platforms; only the real one counts.
    if (!event->isAutoRepeat()) marks_.KeyUp(KeyMask(event->modifiers()));
    // Key releases are never consumed; the table still gets them.
    return false;
  }
  const GridKey key = KeyOf(event->key());
  // Other keys, such as typing or Tab, stay with the table.
  if (key == GridKey::kOther) return false;
  RedrawGuard guard(grid_);
  TakeCurrentCell();
  marks_.KeyDown(key, KeyMask(event->modifiers()), PageRows());
  ShowSelection(true);
  return true;
}

void GridRowMarksAdapter::TakeCurrentCell() {
  const int row = CurrentRow(*grid_);
  const int col = CurrentColumn(*grid_);
  // With no current cell on the table, the selection stays as it is.
  if (row < 0 || col < 0) return;
  // Set only on a real change, since setting Row or Col collapses that axis of the selection and
  // would undo an extended one.
  if (row != marks_.Row()) marks_.setRow(row);
  if (col != marks_.Col()) marks_.setCol(col);
}

void GridRowMarksAdapter::ShowSelection(bool scroll_to_end) {
  const int rows = RowCount(*grid_);
  const int cols = ColumnCount(*grid_);
  const int row = marks_.Row();
  const int col = marks_.Col();
  // After rows went away the anchor can lie past the end; the table is then left untouched.
  if (row >= rows || col >= cols) return;
  if (CurrentRow(*grid_) != row || CurrentColumn(*grid_) != col) SetCurrentCell(grid_, row, col);
  // Scrolls to the selection's end, the cell a drag or key just moved, when it exists.
  if (scroll_to_end && marks_.RowSel() < rows && marks_.ColSel() < cols) {
    grid_->scrollTo(grid_->model()->index(marks_.RowSel(), marks_.ColSel()));
  }
}

// One page is the number of rows between the first and last visible rows: rows 10 to 30 in view
// give 20. Below the last row, the last row stands in. An empty view gives 1, and the result is
// never below 1.
int GridRowMarksAdapter::PageRows() const {
  const int top = grid_->rowAt(0);
  int bottom = grid_->rowAt(grid_->viewport()->height() - 1);
  if (top < 0) return 1;
  if (bottom < 0) bottom = RowCount(*grid_) - 1;
  return std::max(1, bottom - top);
}

}  // namespace pellmark
