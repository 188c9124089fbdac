#include "ui/window_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/vb.h"
#include "ui/shared_procedures.h"

namespace pellmark {
namespace {

// Room between a value's text and the box's border, in pixels on each side.
constexpr int kTextPadding = 3;
// What a text box keeps free left and right of its text.
constexpr int kLineEditSideMargin = 2;

QStringList Both(const std::string& low, const std::string& high) {
  return {QString::fromStdString(low), QString::fromStdString(high)};
}

int RightmostChild(const QWidget* parent) {
  int right = 0;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child != nullptr && !child->isWindow()) right = std::max(right, child->x() + child->width());
  }
  return right;
}

void Widen(QWidget* widget, int delta) {
  // Taken once: raising the minimum already resizes a narrower widget.
  const int width = widget->width() + delta;
  if (widget->minimumWidth() == widget->maximumWidth()) {
    widget->setFixedWidth(width);
  } else {
    widget->setMinimumWidth(std::max(widget->minimumWidth(), width));
    widget->resize(width, widget->height());
  }
}

// Moves the children of `parent` that start at or right of `edge` `delta`
// pixels to the right. A parent with a layout places its children itself.
void MoveRightOf(QWidget* parent, int edge, int delta) {
  if (parent == nullptr || parent->layout() != nullptr) return;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || child->x() < edge) continue;
    child->move(child->x() + delta, child->y());
  }
}

// Widens `widgets`, children of one parent, by `delta` and moves what lies
// right of them; each enclosing widget grows as far as it must to keep its
// right margin, up to the window.
void WidenInPlace(const QList<QWidget*>& widgets, int delta) {
  QList<QWidget*> level = widgets;
  while (delta > 0 && !level.isEmpty()) {
    QWidget* parent = level.front()->parentWidget();
    if (level.front()->isWindow() || parent == nullptr || parent->layout() != nullptr) {
      for (QWidget* widget : level) Widen(widget, delta);
      return;
    }
    const int margin = std::max(0, parent->width() - RightmostChild(parent));
    int edge = 0;
    for (QWidget* widget : level) edge = std::max(edge, widget->x() + widget->width());
    for (QWidget* widget : level) Widen(widget, delta);
    MoveRightOf(parent, edge, delta);
    delta = RightmostChild(parent) + margin - parent->width();
    level = {parent};
  }
}

// Keeps the grid and its neighbours where the designed layout put them,
// relative to the container's edges.
class GridAnchors : public QObject {
 public:
  GridAnchors(QWidget* container, QWidget* grid) : QObject(container), container_(container), designed_(container->size()) {
    const QRect area = grid->geometry();
    for (QObject* object : container->children()) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget == nullptr || widget->isWindow()) continue;
      const QRect place = widget->geometry();
      const bool below = place.top() >= area.bottom();
      const bool right = !below && place.left() >= area.right();
      if (widget == grid || right || below) places_.push_back({widget, place, widget == grid, right, below});
    }
    container->setMinimumSize(designed_);
    container->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    container->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == container_ && event->type() == QEvent::Resize) Place();
    return false;
  }

 private:
  struct Anchor {
    QWidget* widget;
    QRect designed;
    bool grows, right, below;
  };

  void Place() {
    const int dx = std::max(0, container_->width() - designed_.width());
    const int dy = std::max(0, container_->height() - designed_.height());
    for (const Anchor& anchor : places_) {
      QRect place = anchor.designed;
      if (anchor.grows) place.adjust(0, 0, dx, dy);
      if (anchor.right) place.translate(dx, 0);
      if (anchor.below) place.translate(0, dy);
      anchor.widget->setGeometry(place);
    }
  }

  QWidget* const container_;
  const QSize designed_;
  std::vector<Anchor> places_;
};

// Widens the controls alike, by what the one needing most lacks of its size hint.
template <typename Control>
void FitToSizeHints(const QList<Control*>& controls) {
  int delta = 0;
  QList<QWidget*> widgets;
  for (Control* control : controls) {
    delta = std::max(delta, control->sizeHint().width() - control->width());
    widgets.append(control);
  }
  WidenInPlace(widgets, delta);
}

}  // namespace

CharacterWidths::CharacterWidths(const QFont& font) : metrics_(font) { latin1_.fill(-1); }

int CharacterWidths::Of(const QString& text) {
  qreal width = 0;
  for (const QChar c : text) {
    // A character beyond the first plane takes two: the text's own layout.
    if (c.isSurrogate()) return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
    width += Advance(c);
  }
  return static_cast<int>(std::ceil(width));
}

int CharacterWidths::OfAscii(std::string_view text) {
  qreal width = 0;
  for (const char c : text) width += Advance(QChar(c));
  return static_cast<int>(std::ceil(width));
}

qreal CharacterWidths::Advance(QChar c) {
  if (c.unicode() >= latin1_.size()) return metrics_.horizontalAdvance(c);
  qreal& known = latin1_[c.unicode()];
  if (known < 0) known = metrics_.horizontalAdvance(c);
  return known;
}

QStringList WidestValueTexts(ValueKind kind) {
  switch (kind) {
    case ValueKind::kCount:
      // No batch file holds more records than a 32-bit count.
      return Both(Format(int64_t{std::numeric_limits<int32_t>::min()}, "###0"),
                  Format(int64_t{std::numeric_limits<int32_t>::max()}, "###0"));
    case ValueKind::kAmount:
      // Sums beyond the currency range are refused as overflows.
      return Both(Format(Currency::FromUnits(std::numeric_limits<int64_t>::min()), "#####0.00"),
                  Format(Currency::FromUnits(std::numeric_limits<int64_t>::max()), "#####0.00"));
    case ValueKind::kDate:
      return {"00/00/00", "Unknown"};
  }
  return {};
}

void FitValueBoxes(const QList<QLabel*>& boxes, const QStringList& texts) {
  int delta = 0;
  QList<QWidget*> widgets;
  for (QLabel* box : boxes) {
    int needed = 0;
    for (const QString& text : texts) needed = std::max(needed, box->fontMetrics().horizontalAdvance(text));
    needed += 2 * (box->frameWidth() + box->margin() + kTextPadding);
    delta = std::max(delta, needed - box->width());
    widgets.append(box);
  }
  WidenInPlace(widgets, delta);
}

void FitButtons(const QList<QPushButton*>& buttons) { FitToSizeHints(buttons); }

void FitCaptions(const QList<QLabel*>& captions) { FitToSizeHints(captions); }

void FitTextBox(QLineEdit* box, const QString& text) {
  // As the box measures itself: text, its side margins and the cursor, inside
  // the frame the style draws.
  const QMargins margins = box->textMargins() + box->contentsMargins();
  const int inner = box->fontMetrics().horizontalAdvance(text) + 2 * kLineEditSideMargin + margins.left() +
                    margins.right() + 1;
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  const int needed = box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, box->height()), box).width();
  WidenInPlace({box}, needed - box->width());
}

void FitTextBoxToScreen(QLineEdit* box) {
  const QWidget* window = box->window();
  int room = QWIDGETSIZE_MAX;
  if (const QScreen* screen = window->screen()) {
    // Less what the box's frame and margins take, a few characters' worth.
    room = screen->availableGeometry().width() - FrameExtent(window).width() - (window->width() - box->width()) -
           2 * box->fontMetrics().averageCharWidth();
  }
  FitTextBox(box, box->fontMetrics().elidedText(box->text(), Qt::ElideRight, room));
}

void GrowWithWindow(QWidget* container, QWidget* grid) { new GridAnchors(container, grid); }

void FitColumnsToTexts(QTableWidget* grid, const QFont& font) {
  CharacterWidths widths(font);
  std::vector<int> widest(static_cast<size_t>(grid->columnCount()), 0);
  for (int col = 0; col < grid->columnCount(); ++col) {
    for (int row = 0; row < grid->rowCount(); ++row) {
      if (const QTableWidgetItem* item = grid->item(row, col)) {
        widest[static_cast<size_t>(col)] = std::max(widest[static_cast<size_t>(col)], widths.Of(item->text()));
      }
    }
  }
  FitColumnsToWidths(grid, widest);
}

int CellTextMargins(const QTableView* grid) {
  // A cell's text keeps the focus frame's margin and a pixel on each side,
  // and the grid line takes one more.
  return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + (grid->showGrid() ? 1 : 0);
}

void FitColumnsToWidths(QTableView* grid, const std::vector<int>& widest) {
  const int room = CellTextMargins(grid);
  const int columns = grid->model()->columnCount();
  for (int col = 0; col < columns; ++col) {
    int needed = grid->horizontalHeader()->sectionSizeHint(col);
    if (static_cast<size_t>(col) < widest.size()) needed = std::max(needed, widest[static_cast<size_t>(col)] + room);
    if (needed > grid->columnWidth(col)) grid->setColumnWidth(col, needed);
  }
}

int WidenForColumns(QWidget* window, QTableView* grid) {
  // The grid's parts as the table lays them out when it is shown.
  auto extent = [](const QHeaderView* header, int hint, int low, int high) {
    return header->isHidden() ? 0 : std::min(std::max(low, hint), high);
  };
  const QHeaderView* rows = grid->verticalHeader();
  const QHeaderView* columns = grid->horizontalHeader();
  const int row_header = extent(rows, rows->sizeHint().width(), rows->minimumWidth(), rows->maximumWidth());
  const int column_header =
      extent(columns, columns->sizeHint().height(), columns->minimumHeight(), columns->maximumHeight());
  const int frame = 2 * grid->frameWidth();
  const bool scrolls_down = grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                            column_header + rows->length() + frame > grid->height();
  const int scroll_bar = scrolls_down ? grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) : 0;
  const int lacking = row_header + columns->length() + scroll_bar + frame - grid->width();
  if (lacking <= 0) return 0;
  int width = window->width() + lacking;
  if (QScreen* screen = window->screen()) {
    width = std::min(width, std::max(window->width(), screen->availableGeometry().width() - FrameExtent(window).width()));
  }
  const int widened = width - window->width();
  window->resize(width, window->height());
  return lacking - widened;
}

}  // namespace pellmark
