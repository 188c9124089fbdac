#include "testing/gui/fit_checks.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTextLayout>

#include <map>

namespace pellmark::testing {
namespace {

QString Shown(QString text) {
  // An access key's "&" is not drawn; "&&" draws one "&".
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace('\x01', '&');
  return text;
}

std::string Entry(const QWidget* widget, const QString& text) {
  return (widget->objectName() + ": " + text).toStdString();
}

bool LabelFits(QLabel* label) {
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

}  // namespace

std::vector<std::string> ClippedTexts(QWidget* window) {
  std::vector<std::string> clipped;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!LabelFits(label)) clipped.push_back(Entry(label, label->text()));
  }
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text().isEmpty() || button->parent() == nullptr) continue;
    if (button->sizeHint().width() > button->width()) clipped.push_back(Entry(button, button->text()));
  }
  for (QGroupBox* frame : window->findChildren<QGroupBox*>()) {
    if (frame->title().isEmpty()) continue;
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    if (label.right() > frame->width()) clipped.push_back(Entry(frame, frame->title()));
  }
  return clipped;
}

std::vector<std::string> TextsNotFitting(QLabel* box, const QStringList& texts) {
  std::vector<std::string> misfits;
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
    if (grid->horizontalHeader()->sectionSizeHint(col) > width) {
      cut.push_back("-1," + std::to_string(col) + ": " +
                    model->headerData(col, Qt::Horizontal).toString().toStdString());
    }
    for (int row = 0; row < model->rowCount(); ++row) check(row, col, model->index(row, col), width - margins - line);
  }
  return cut;
}

int HiddenColumnPixels(QTableView* grid) {
  return std::max(0, grid->horizontalHeader()->length() - grid->viewport()->width());
}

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
  return screen != nullptr && screen->availableGeometry().contains(window->frameGeometry());
}

bool KeptOnOneLine(QLabel* label, const QString& phrase) {
  const QString text = label->text();
  // A non-breaking blank reads as a blank.
  const qsizetype start = QString(text).replace(QChar::Nbsp, ' ').indexOf(phrase);
  if (start < 0) return false;
  QString laid_out = text;
  laid_out.replace('\n', QChar::LineSeparator);
  QTextLayout layout(laid_out, label->font());
  QTextOption option;
  option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  const int width = label->contentsRect().width() - 2 * label->margin();
  bool together = false;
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
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') return text[i + 1].toUpper();
      ++i;
    }
    return {};
  };
  std::map<QChar, QString> menus;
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
    if (menus.count(key) != 0) clashes.push_back((QString(key) + ": " + text + " / menu " + menus[key]).toStdString());
    if (captions.count(key) != 0) clashes.push_back((QString(key) + ": " + text + " / " + captions[key]).toStdString());
    captions[key] = text;
  };
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) check(button->text());
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy() != nullptr) check(label->text());
  }
  return clashes;
}

}  // namespace pellmark::testing
