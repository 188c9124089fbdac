// Row marks on a table view: a QTableWidget, or a QTableView over a model
// that carries the marks (ui/compact_grid_model.h). The marks are the cells'
// own formatting: a marked cell has the grid's selection colours (palette
// Highlight and HighlightedText) as its background and text colours, and
// bold text where the window asks for it. Commands find marked rows with
// CellIsMarked, by the background colour, and keep no list of their own.
//
// GridRowMarksAdapter feeds the table's mouse and key events to a
// GridRowMarks and keeps the table's current cell on the selection's anchor.
// The table's own selection is switched off so that only the marks show.
#ifndef PELLMARK_UI_GRID_ROW_MARKS_ADAPTER_H_
#define PELLMARK_UI_GRID_ROW_MARKS_ADAPTER_H_

#include <QColor>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "ui/grid_row_marks.h"

class QTableView;
class QTableWidget;
class QWidget;
class QEvent;
class QMouseEvent;
class QKeyEvent;

namespace pellmark {

// The grid's colours: selection background and text, normal background and
// text. Taken from the active colour group, so they do not change with focus.
QColor BackColorSel(const QTableView& grid);
QColor ForeColorSel(const QTableView& grid);
QColor BackColor(const QTableView& grid);
QColor ForeColor(const QTableView& grid);

// True when the cell's background is the grid's selection background; false
// for a cell without one (an empty cell of a table) or outside the table.
bool CellIsMarked(const QTableView& grid, int row, int col);

// What the Void commands share: visits the marked rows of `grid` from the
// bottom up (so rows still to visit keep their numbers), calls `visit` with
// each and then `remove` once with a flag a row (as numbered before) for
// those to remove, redrawing once at the end. The current row stays on the
// same remaining row, or there is none when that row went.
void RemoveMarkedRows(QTableView* grid, const std::function<void(int row)>& visit,
                      const std::function<void(const std::vector<bool>& gone)>& remove);
// The same on a table of items, which it removes itself.
void RemoveMarkedRows(QTableWidget* grid, const std::function<void(int row)>& visit);

// RowMarkGrid over the cells of a QTableWidget (rows and columns as the
// table numbers them; its headers are not cells). A cell without an item gets
// one when it is marked. The table must outlive this object.
class TableRowMarkGrid : public RowMarkGrid {
 public:
  TableRowMarkGrid(QTableWidget* grid, bool bold) : grid_(grid), bold_(bold) {}

  int Rows() const override;
  int Cols() const override;
  bool CellMarked(int row, int col) const override;
  void FormatRange(int row1, int col1, int row2, int col2, bool marked) override;

 private:
  QTableWidget* const grid_;
  const bool bold_;
};

class GridRowMarksAdapter : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Fixed rows and columns are counted among the table's own cells; the
    // table's header views are never part of the marks.
    GridRowMarks::Options marks{.fixed_rows = 0, .fixed_cols = 0};
    // Marked rows also get bold text.
    bool bold = true;
  };

  // Attaches to `grid` and lives as its child.
  GridRowMarksAdapter(QTableWidget* grid, Options options);
  // The same over a view whose cells are `cells` (its model, which must
  // outlive the adapter); Options::bold is then the model's business.
  GridRowMarksAdapter(QTableView* grid, RowMarkGrid* cells, Options options);

  const GridRowMarks& marks() const { return marks_; }
  GridRowMarks& marks() { return marks_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Over `cells`, or the table's own when it is null.
  GridRowMarksAdapter(QTableView* grid, RowMarkGrid* cells, std::unique_ptr<TableRowMarkGrid> table_cells,
                      Options options);
  bool HandleMouse(QMouseEvent* event);
  bool HandleKey(QKeyEvent* event);
  // Takes over a current cell that a command set on the table.
  void TakeCurrentCell();
  // Shows the selection's anchor as the table's current cell and, when
  // asked, scrolls the selection's end into view.
  void ShowSelection(bool scroll_to_end);
  int PageRows() const;

  QTableView* const grid_;
  QWidget* const viewport_;
  std::unique_ptr<TableRowMarkGrid> table_cells_;  // for a table of items
  GridRowMarks marks_;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_GRID_ROW_MARKS_ADAPTER_H_
