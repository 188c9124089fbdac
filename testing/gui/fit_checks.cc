/*
 * Finds layout faults in Qt windows and returns them as readable strings. FitFaults collects
 * clipped texts, hand-placed children that overflow or overlap, grids showing too few rows, a
 * window leaving its screen, and wide empty edges. ExpectEveryWindowFits opens, shows and checks
 * each window in turn and expects no fault. The other public helpers each measure one thing, such
 * as cut grid cells, hidden columns, spare width, a phrase kept on one line, or clashing access
 * keys. Every check reads the widgets' current geometry, so results depend on the window having
 * been shown, as ExpectEveryWindowFits does.
 */
#include "testing/gui/fit_checks.h"

#include <QTest>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTextLayout>

#include <map>

namespace pellmark::testing {
namespace {

QString Shown(QString text) {
  // An access key's "&" is not drawn; "&&" draws one "&".
  text.replace("&&", "\x01");
  // \x01 holds each escaped "&&" while single ampersands are removed, so "R&&&D" becomes "R\x01D"
  // and then "R&D".
  text.remove('&');
  text.replace('\x01', '&');
  return text;
}

// Formats one fault as "objectName: text".
std::string Entry(const QWidget* widget, const QString& text) {
  return (widget->objectName() + ": " + text).toStdString();
}

bool LabelFits(QLabel* label) {
  // Labels with no text or showing a pixmap always pass. Unwrapped text must fit its widest line
  // inside the contents less the margin on each side, and its lines times the font height within
  // that height plus 2 pixels of slack. Wrapped text passes when heightForWidth at the current
  // width fits.
  if (label->text().isEmpty() || !label->pixmap().isNull()) return true;
  const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                     -label->margin());
  if (!label->wordWrap()) {
    const QFontMetrics metrics = label->fontMetrics();
    const QString text = Shown(label->text());
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest <= area.width() && metrics.height() * static_cast<int>(text.count('\n') + 1) <= area.height() + 2;
  }
  return label->heightForWidth(label->width()) <= label->height();
}

// Where a frame's caption is drawn, in the frame's own coordinates.
QRect CaptionArea(QGroupBox* frame) {
  QStyleOptionGroupBox option;
  option.initFrom(frame);
  option.text = frame->title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  option.lineWidth = 1;
  return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

bool TextBoxFits(QLineEdit* box) {
  const QString text = box->displayText();
  // An empty box passes; otherwise the whole display text, which Qt masks for password boxes, must
  // fit TextBoxRoom.
  return text.isEmpty() || box->fontMetrics().horizontalAdvance(text) <= TextBoxRoom(box);
}

// The widgets a window places itself: the window's (or its central widget's)
// children and those of its frames and plain panels, by the parent they lie in.
// What a layout places, and the insides of other controls, are left out.
void PlacedChildren(QWidget* parent, std::vector<std::pair<QWidget*, std::vector<QWidget*>>>* placed) {
  // A parent with a layout is skipped along with all its children. Recursion enters only group
  // boxes and widgets whose class is exactly QWidget or QFrame, so subclasses count as single
  // controls. Each parent is appended after its descendants.
  if (parent->layout() != nullptr) return;
  std::vector<QWidget*> children;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || child->isHidden()) continue;
    children.push_back(child);
    const char* kind = child->metaObject()->className();
    if (qobject_cast<QGroupBox*>(child) != nullptr || qstrcmp(kind, "QWidget") == 0 || qstrcmp(kind, "QFrame") == 0) {
      PlacedChildren(child, placed);
    }
  }
  placed->emplace_back(parent, std::move(children));
}

std::string Name(const QWidget* widget) {
  // Falls back to the class name when the widget has no object name.
  return widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName().toStdString();
}

// What `widget` draws, in its parent's coordinates: a caption without a
// frame draws only its text, where its alignment puts it.
QRect DrawnArea(const QWidget* widget) {
  const auto* label = qobject_cast<const QLabel*>(widget);
  // Framed labels, pixmap labels and every other widget take their whole geometry.
  if (label == nullptr || label->frameShape() != QFrame::NoFrame || !label->pixmap().isNull()) {
    return widget->geometry();
  }
  // Empty text draws nothing, and an empty rect intersects nothing, so such a label never
  // overlaps.
  if (label->text().isEmpty()) return {};
  const QRect area = label->contentsRect();
  QSize text;
  if (label->wordWrap()) {
    text = QSize(area.width(), label->heightForWidth(label->width()));
  } else {
    const QStringList lines = Shown(label->text()).split('\n');
    for (const QString& line : lines) text.setWidth(std::max(text.width(), label->fontMetrics().horizontalAdvance(line)));
    text.setHeight(label->fontMetrics().height() * static_cast<int>(lines.size()));
  }
  // alignedRect places the text-sized box inside the contents rect by the label's alignment, and
  // pos() moves it into the parent's coordinates.
  return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, area).translated(label->pos());
}

void AddPlacementFaults(QWidget* content, std::vector<std::string>* faults) {
  std::vector<std::pair<QWidget*, std::vector<QWidget*>>> placed;
  PlacedChildren(content, &placed);
  for (const auto& [parent, children] : placed) {
    auto* frame = qobject_cast<QGroupBox*>(parent);
    // Stays empty, and so intersects nothing, for parents that are not group boxes and for frames
    // without a title.
    const QRect caption = frame != nullptr && !frame->title().isEmpty() ? CaptionArea(frame) : QRect();
    for (size_t i = 0; i < children.size(); ++i) {
      const QRect drawn = DrawnArea(children[i]);
      // Containment uses the full geometry, while overlaps use drawn areas, so a short
      // left-aligned label may share its unused width with a neighbour.
      if (!parent->rect().contains(children[i]->geometry())) {
        faults->push_back(Name(children[i]) + " reaches outside " + Name(parent));
      }
      if (drawn.intersects(caption)) faults->push_back(Name(children[i]) + " lies over the caption of " + Name(parent));
      // j starts past i, so each pair is compared once.
      for (size_t j = i + 1; j < children.size(); ++j) {
        if (drawn.intersects(DrawnArea(children[j]))) {
          faults->push_back(Name(children[i]) + " overlaps " + Name(children[j]));
        }
      }
    }
  }
}

// A grid shows at least four whole rows, or all it has when it has fewer:
// fewer reads as a box of a few values, not as a list.
void AddGridFaults(QWidget* window, std::vector<std::string>* faults) {
  constexpr int kRowsShown = 4;
  for (QTableView* grid : window->findChildren<QTableView*>()) {
    if (grid->window() != window || grid->model() == nullptr) continue;
    const int wanted = std::min(grid->model()->rowCount(), kRowsShown);
    int column = 0;
    while (column < grid->model()->columnCount() && grid->isColumnHidden(column)) ++column;
    int shown = 0;
    // Counts rows from the top until one is not wholly inside the viewport: with 10 rows and room
    // for 3, the fault reads "shows 3 of 4 rows".
    for (; shown < wanted; ++shown) {
      const QRect row = grid->visualRect(grid->model()->index(shown, column));
      if (row.isEmpty() || row.top() < 0 || row.bottom() >= grid->viewport()->height()) break;
    }
    if (shown < wanted) {
      faults->push_back(Name(grid) + " shows " + std::to_string(shown) + " of " + std::to_string(wanted) + " rows");
    }
  }
}

// An edge left empty is a strip when it is wider than the widest margin at
// the window's other edges by more than two lines of its text.
void AddStripFaults(QWidget* content, std::vector<std::string>* faults) {
  QRect used;
  for (QObject* object : content->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // used is the union of the visible direct children's rectangles.
    if (child != nullptr && !child->isWindow() && !child->isHidden()) used |= child->geometry();
  }
  if (used.isEmpty()) return;
  // The allowance is the larger of the left and top gaps plus two text lines: gaps of 10 and 12
  // with a 13-pixel font give 38, so a 40-pixel right gap is a strip.
  const int margin = std::max(used.left(), used.top()) + 2 * content->fontMetrics().height();
  // QRect::right() is inclusive, hence the - 1.
  const int right = content->width() - used.right() - 1;
  const int bottom = content->height() - used.bottom() - 1;
  if (right > margin) faults->push_back("an empty strip of " + std::to_string(right) + " px on the right");
  if (bottom > margin) faults->push_back("an empty strip of " + std::to_string(bottom) + " px at the bottom");
}

// The controls of `window` of kind T, without those of the windows it
// opens (a date box's calendar, for one).
template <typename T>
QList<T*> ControlsOf(QWidget* window) {
  QList<T*> controls;
  for (T* control : window->findChildren<T*>()) {
    // Keeps only controls whose top-level window is this one.
    if (control->window() == window) controls.append(control);
  }
  return controls;
}

}  // namespace

int TextBoxRoom(QLineEdit* box) {
  // As the box lays out its text: inside the frame the style draws, less its
  // text margins, two pixels each side and the cursor.
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  // A frameless box has line width 0, so the contents rect is not shrunk by a frame.
  option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  const QMargins margins = box->textMargins();
  // Contents 100 pixels wide with no text margins leave 100 - 4 - 1 = 95.
  return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

std::vector<std::string> ClippedTexts(QWidget* window) {
  std::vector<std::string> clipped;
  for (QLabel* label : ControlsOf<QLabel>(window)) {
    if (!LabelFits(label)) clipped.push_back(Entry(label, label->text()));
  }
  for (QAbstractButton* button : ControlsOf<QAbstractButton>(window)) {
    // Buttons without text or without a parent are skipped.
    if (button->text().isEmpty() || button->parent() == nullptr) continue;
    // A push button's hint asks for more than its text needs in height.
    const bool tall_enough = qobject_cast<QPushButton*>(button) != nullptr
                                 ? button->fontMetrics().height() + 4 <= button->height()
                                 : button->sizeHint().height() <= button->height();
    if (button->sizeHint().width() > button->width() || !tall_enough) clipped.push_back(Entry(button, button->text()));
  }
  for (QTabBar* tabs : ControlsOf<QTabBar>(window)) {
    for (int i = 0; i < tabs->count(); ++i) {
      const QRect tab = tabs->tabRect(i);
      // A tab is whole when its rect ends inside the bar, the bar is at least a text line plus 4
      // pixels tall, and its shown text fits the full tab width with no padding taken off.
      const bool whole = tab.right() < tabs->width() && tabs->fontMetrics().height() + 4 <= tabs->height() &&
                         tabs->fontMetrics().horizontalAdvance(Shown(tabs->tabText(i))) <= tab.width();
      if (!whole) clipped.push_back(Entry(tabs, tabs->tabText(i)));
    }
  }
  for (QLineEdit* box : ControlsOf<QLineEdit>(window)) {
    if (!TextBoxFits(box)) clipped.push_back(Entry(box, box->displayText()));
  }
  for (QGroupBox* frame : ControlsOf<QGroupBox>(window)) {
    if (frame->title().isEmpty()) continue;
    // Only the caption's right edge is checked against the frame.
    if (CaptionArea(frame).right() > frame->width()) clipped.push_back(Entry(frame, frame->title()));
  }
  return clipped;
}

std::vector<std::string> FitFaults(QWidget* window) {
  // Faults come in a fixed order (clipped texts, placement, grids, screen, strips), so a test
  // compares the whole vector.
  std::vector<std::string> faults = ClippedTexts(window);
  auto* main = qobject_cast<QMainWindow*>(window);
  // For a main window, placement and strips are checked on the central widget, because the menu
  // bar and toolbars lie outside it.
  QWidget* content = main != nullptr && main->centralWidget() != nullptr ? main->centralWidget() : window;
  AddPlacementFaults(content, &faults);
  AddGridFaults(window, &faults);
  if (!FitsItsScreen(window)) {
    const QRect frame = window->frameGeometry();
    faults.push_back("the window (" + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                     " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + ") leaves its screen");
  }
  AddStripFaults(content, &faults);
  return faults;
}

std::vector<std::string> TextsNotFitting(QLabel* box, const QStringList& texts) {
  std::vector<std::string> misfits;
  // Each candidate text is measured exactly as given, with any "&" left in, against the contents
  // width less the margin on each side.
  const int room = box->contentsRect().width() - 2 * box->margin();
  for (const QString& text : texts) {
    if (box->fontMetrics().horizontalAdvance(text) > room) misfits.push_back(Entry(box, text));
  }
  return misfits;
}

std::vector<std::string> CutGridTexts(QTableView* grid) {
  // An item view leaves a margin of the focus frame's width plus one on each
  // side of a cell's text, and the grid line takes a pixel off the cell.
  const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
  const int line = grid->showGrid() ? 1 : 0;
  const QAbstractItemModel* model = grid->model();
  std::vector<std::string> cut;
  // A cell's own FontRole font, when it has one, replaces the grid's font for the measurement.
  auto check = [&](int row, int col, const QModelIndex& cell, int room) {
    const QVariant own_font = cell.data(Qt::FontRole);
    const QFont font = own_font.isValid() ? own_font.value<QFont>() : grid->font();
    const QString text = cell.data().toString();
    if (QFontMetrics(font).horizontalAdvance(text) > room) {
      cut.push_back(std::to_string(row) + "," + std::to_string(col) + ": " + text.toStdString());
    }
  };
  for (int col = 0; col < model->columnCount(); ++col) {
    const int width = grid->columnWidth(col);
    // A header whose size hint exceeds its column is reported under row -1.
    if (grid->horizontalHeader()->sectionSizeHint(col) > width) {
      cut.push_back("-1," + std::to_string(col) + ": " +
                    model->headerData(col, Qt::Horizontal).toString().toStdString());
    }
    // Focus margin 1 gives margins of 4, so an 80-pixel column with grid lines leaves 75 pixels
    // for the text.
    for (int row = 0; row < model->rowCount(); ++row) check(row, col, model->index(row, col), width - margins - line);
  }
  return cut;
}

int HiddenColumnPixels(QTableView* grid) {
  // Width of the header beyond the viewport, which needs horizontal scrolling; 0 when all columns
  // fit.
  return std::max(0, grid->horizontalHeader()->length() - grid->viewport()->width());
}

// Only direct visible children count, so a window with none returns its whole width.
int SpareRightOfControls(QWidget* window) {
  int right = 0;
  for (QObject* object : window->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child != nullptr && !child->isWindow() && !child->isHidden()) right = std::max(right, child->geometry().right() + 1);
  }
  return window->width() - right;
}

bool FitsItsScreen(QWidget* window) {
  QScreen* screen = window->screen();
  // False without a screen; frameGeometry includes the window's title bar and borders.
  return screen != nullptr && screen->availableGeometry().contains(window->frameGeometry());
}

bool KeptOnOneLine(QLabel* label, const QString& phrase) {
  const QString text = label->text();
  // A non-breaking blank reads as a blank.
  const qsizetype start = QString(text).replace(QChar::Nbsp, ' ').indexOf(phrase);
  if (start < 0) return false;
  QString laid_out = text;
  // "\n" becomes LineSeparator so QTextLayout breaks there, as the label does.
  laid_out.replace('\n', QChar::LineSeparator);
  QTextLayout layout(laid_out, label->font());
  QTextOption option;
  option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  const int width = label->contentsRect().width() - 2 * label->margin();
  bool together = false;
  // Each line gets the label's text width. together is set by the line holding the phrase's first
  // character and is true when the phrase also ends within that line.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    const qsizetype from = line.textStart();
    const qsizetype to = from + line.textLength();
    if (start >= from && start < to) together = start + phrase.size() <= to;
  }
  layout.endLayout();
  return together;
}

std::vector<std::string> AccessKeyClashes(QWidget* window) {
  auto key_of = [](const QString& text) -> QChar {
    // The first access key is the character after a single "&", upper-cased, with "&&" pairs
    // skipped: "Save && &Quit" gives Q. A trailing "&" gives no key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') return text[i + 1].toUpper();
      ++i;
    }
    return {};
  };
  std::map<QChar, QString> menus;
  // Only the first menu bar found is read; a later menu title with the same key replaces the
  // earlier one in the map.
  if (auto* menu_bar = window->findChild<QMenuBar*>()) {
    for (QAction* action : menu_bar->actions()) {
      if (!key_of(action->text()).isNull()) menus[key_of(action->text())] = action->text();
    }
  }
  std::vector<std::string> clashes;
  std::map<QChar, QString> captions;
  auto check = [&](const QString& text) {
    const QChar key = key_of(text);
    if (key.isNull()) return;
    // Each clash is reported against the latest earlier caption with that key; a caption that
    // clashes with both a menu and another caption gives two entries.
    if (menus.count(key) != 0) clashes.push_back((QString(key) + ": " + text + " / menu " + menus[key]).toStdString());
    if (captions.count(key) != 0) clashes.push_back((QString(key) + ": " + text + " / " + captions[key]).toStdString());
    captions[key] = text;
  };
  // Unlike ControlsOf, findChildren here also takes buttons and buddied labels from windows this
  // one has opened.
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) check(button->text());
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy() != nullptr) check(label->text());
  }
  return clashes;
}

void ExpectEveryWindowFits(const std::vector<WindowToFit>& windows, const QWidget* keep) {
  for (const WindowToFit& w : windows) {
    // Every failure below is labelled with w.window.
    SCOPED_TRACE(w.window);
    QWidget* window = w.open();
    window->show();
    // A failed assertion returns from the whole function, so the remaining windows go unchecked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(FitFaults(window), std::vector<std::string>{});
    // The window passed as keep belongs to the caller; every other window is deleted after its
    // check.
    if (window != keep) delete window;
  }
}

}  // namespace pellmark::testing
