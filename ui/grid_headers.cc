/*
 * Gives a table widget bold, centred header captions, one column each, and fixes the header at
 * twice the grid's default row height.
 */
#include "ui/grid_headers.h"

#include <QHeaderView>
#include <QTableWidget>

namespace pellmark {

void SetGridHeaders(QTableWidget* grid, const QStringList& captions) {
  grid->setColumnCount(static_cast<int>(captions.size()));
  QFont bold = grid->font();
  bold.setBold(true);
  for (int col = 0; col < captions.size(); ++col) {
    auto* header = new QTableWidgetItem(captions[col]);
    header->setFont(bold);
    header->setTextAlignment(Qt::AlignCenter);
    grid->setHorizontalHeaderItem(col, header);
  }
  SetGridHeaderHeight(grid);
}

void SetGridHeaderHeight(QTableView* grid) {
  // The header height follows the vertical header's default row height rather than the font's
  // metrics.
  grid->horizontalHeader()->setFixedHeight(2 * grid->verticalHeader()->defaultSectionSize());
}

}  // namespace pellmark
