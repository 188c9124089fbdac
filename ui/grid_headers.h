// The look of the batch grids' fixed row: bold, centred captions in a header
// two text lines high.
#ifndef PELLMARK_UI_GRID_HEADERS_H_
#define PELLMARK_UI_GRID_HEADERS_H_

#include <QStringList>

class QTableWidget;

namespace pellmark {

// Gives `grid` one column per caption, with the captions as its header.
void SetGridHeaders(QTableWidget* grid, const QStringList& captions);

}  // namespace pellmark

#endif  // PELLMARK_UI_GRID_HEADERS_H_
