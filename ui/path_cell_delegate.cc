/*
 * Shortens each item's path to the cell's text width. The file name is kept whole and the folder
 * part is cut on the right, so "/a/b/c/f.txt" can become "/a/b…/f.txt".
 */
#include "ui/path_cell_delegate.h"

#include <QStyle>
#include <QWidget>

namespace pellmark {

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf('/');
  // The name keeps its leading slash. A path without one is all name, with no folders.
  const QString name = slash < 0 ? path : path.mid(slash);
  const QString folders = slash < 0 ? QString() : path.left(slash);
  const QString ellipsis(QChar(0x2026));
  const int room = width - metrics.horizontalAdvance(name);
  // When the name leaves no room even for an ellipsis, the whole path is cut from the left,
  // showing the end of the name.
  if (room < metrics.horizontalAdvance(ellipsis)) return metrics.elidedText(path, Qt::ElideLeft, width);
  const QString head = metrics.elidedText(folders, Qt::ElideRight, room);
  // The head is empty when there are no folders, as for "/f.txt"; the ellipsis alone then stands
  // before the name.
  return (head.isEmpty() ? ellipsis : head) + name;
}

void PathCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A path is one line, cut where it says so, not where a wrap would.
  option->features &= ~QStyleOptionViewItem::WrapText;
  const QWidget* view = option->widget;
  const QStyle* style = view != nullptr ? view->style() : nullptr;
  // The room is the cell width less twice the focus-frame margin plus one; without a style,
  // nothing is taken off.
  const int margins = style != nullptr ? 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) : 0;
  option->text = ElidePath(option->text, option->fontMetrics, option->rect.width() - margins);
}

}  // namespace pellmark
