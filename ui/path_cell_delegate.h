// A grid column of file paths. A path too long for its column gives up the
// end of its folders, never its file name: "/srv/till…/VISA12.TLQ". Only a
// file name that does not fit itself loses its start.
#ifndef PELLMARK_UI_PATH_CELL_DELEGATE_H_
#define PELLMARK_UI_PATH_CELL_DELEGATE_H_

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace pellmark {

// `path` as it shows in `width` pixels of text drawn with `metrics`.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

class PathCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_PATH_CELL_DELEGATE_H_
