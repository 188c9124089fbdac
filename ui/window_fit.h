// Fitting windows designed in twips to the fonts and screens they meet on a
// desktop: value boxes wide enough for every value they can be given, and
// grid windows that can be resized.
#ifndef PELLMARK_UI_WINDOW_FIT_H_
#define PELLMARK_UI_WINDOW_FIT_H_

#include <QFontMetricsF>
#include <QList>
#include <QStringList>

#include <array>
#include <string_view>
#include <vector>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace pellmark {

// What a value box shows; each kind has a few widest texts.
enum class ValueKind {
  kCount,   // a number of records, "###0"
  kAmount,  // a currency amount, "#####0.00" and its kin
  kDate,    // "MM/DD/YY", or "Unknown" when it cannot be read
};

// The widest texts a box of `kind` can be given, drawn from the extremes of
// the numbers behind it.
QStringList WidestValueTexts(ValueKind kind);

// Widens the value boxes `boxes`, which share one parent and line up on the
// right, by as much as it takes for each of `texts` to fit inside every one
// of them in the font it uses. Whatever holds them widens with them, and
// controls to their right (or right of what holds them) move over, up to the
// window. Boxes wide enough already are left alone. Call it once every
// control of the window is in place.
void FitValueBoxes(const QList<QLabel*>& boxes, const QStringList& texts);

// Widens the buttons `buttons`, which share one parent and line up on the
// right, by as much as it takes for each caption to fit, as FitValueBoxes.
void FitButtons(const QList<QPushButton*>& buttons);
// The same for captions: labels that show their own text.
void FitCaptions(const QList<QLabel*>& captions);
// The same for a text box that must show `text` whole.
void FitTextBox(QLineEdit* box, const QString& text);
// The same for the text `box` holds, as far as its window can widen on its
// screen's free area; the end of a longer text is left to scroll into view.
void FitTextBoxToScreen(QLineEdit* box);

// Lets a window laid out at a fixed size be resized: `container` (the window
// itself or its central widget) opens at its present size and never gets
// smaller; `grid` grows with it, the controls below the grid keep their
// distance to the bottom edge and the others right of it their distance to
// the right edge. Call it last.
void GrowWithWindow(QWidget* container, QWidget* grid);

// Widens the columns of `grid` that are narrower than their header caption
// or than a cell's text drawn in `font` (the widest look a cell takes, bold
// where marked rows are bold). Wider columns are left alone.
void FitColumnsToTexts(QTableWidget* grid, const QFont& font);
// Pixels a cell of `grid` takes beside its text.
int CellTextMargins(const QTableView* grid);
// The same where the widest text of each column is known: `widest[col]` in
// pixels (columns past its end are fitted to their captions only).
void FitColumnsToWidths(QTableView* grid, const std::vector<int>& widest);

// Text widths as the sum of their characters' advances: never narrower than
// the text laid out (kerning and ligatures only take room away), and cheap
// enough for every cell of a grid of a million rows, where laying out each
// text would take minutes.
class CharacterWidths {
 public:
  explicit CharacterWidths(const QFont& font);

  int Of(const QString& text);
  // An ASCII text, without converting it.
  int OfAscii(std::string_view text);

 private:
  qreal Advance(QChar c);

  const QFontMetricsF metrics_;
  std::array<qreal, 256> latin1_;
};

// Widens `window`, whose `grid` grows with it (GrowWithWindow), so that every
// column of the grid shows without scrolling, as far as the screen's free
// area allows. Never makes the window narrower. Returns how many pixels the
// columns still lack, 0 when all show.
int WidenForColumns(QWidget* window, QTableView* grid);

}  // namespace pellmark

#endif  // PELLMARK_UI_WINDOW_FIT_H_
