// The look of the batch grids' fixed row: bold, centred captions in a header
// two text lines high.
#ifndef PELLMARK_UI_GRID_HEADERS_H_
#define PELLMARK_UI_GRID_HEADERS_H_

#include <QStringList>

class QTableView;
class QTableWidget;

namespace pellmark {

// Gives `grid` one column per caption, with the captions as its header.
void SetGridHeaders(QTableWidget* grid, const QStringList& captions);
// Makes the header of `grid`, whose model gives its captions, two text lines
// high.
void SetGridHeaderHeight(QTableView* grid);

}  // namespace pellmark

#endif  // PELLMARK_UI_GRID_HEADERS_H_
