// Checks that what a window shows fits where it is shown, measured in the
// fonts the window really uses.
#ifndef PELLMARK_TESTING_GUI_FIT_CHECKS_H_
#define PELLMARK_TESTING_GUI_FIT_CHECKS_H_

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace pellmark::testing {

// The visible-or-not labels, buttons, option and check boxes, tabs, text and
// date boxes and frame captions of `window` whose text does not fit their
// control: "name: text" each. A word-wrapped label fits when its lines fit its
// height and no word is split over two lines; a text box fits the text it
// holds.
std::vector<std::string> ClippedTexts(QWidget* window);

// The one check every window passes as it is shown: no text cut by its
// control (ClippedTexts), no control reaching outside what holds it, over a
// frame's caption or over a neighbour, the window whole on its screen's free
// area (FitsItsScreen), and no empty strip along its right or bottom edge
// wider than its other margins and a line of its text. One line per fault;
// empty when the window fits.
std::vector<std::string> FitFaults(QWidget* window);

// One window of a program's table: its name and how it is opened.
struct WindowToFit {
  const char* window;
  std::function<QWidget*()> open;
};

// Opens and shows each window in turn, expects no FitFaults, and deletes
// it again unless it is `keep` (the main window the others are opened over).
void ExpectEveryWindowFits(const std::vector<WindowToFit>& windows, const QWidget* keep);

// The width a text box gives the text it shows, as the style lays it out.
int TextBoxRoom(QLineEdit* box);

// The texts of `texts` that do not fit inside the frame of `box`.
std::vector<std::string> TextsNotFitting(QLabel* box, const QStringList& texts);

// The cells and header captions of `grid` whose text, in the font each is
// drawn in (bold for a marked row), needs more room than its column gives:
// "row,col: text" each, row -1 for the header.
std::vector<std::string> CutGridTexts(QTableView* grid);

// Pixels of `grid`'s columns that lie beyond what its viewport shows when
// scrolled to the left; 0 when every column shows whole.
int HiddenColumnPixels(QTableView* grid);

// Pixels between the right edge of the rightmost control of `window` and
// the window's right edge.
int SpareRightOfControls(QWidget* window);

// True when `window`, frame included, lies on its screen's free area.
bool FitsItsScreen(QWidget* window);

// True when `phrase` lies on one line of `label`'s text laid out at the
// label's width.
bool KeptOnOneLine(QLabel* label, const QString& phrase);

// The access keys of `window` that clash: a control caption's key that is
// also a menu bar title's key, or a key two captions share ("key: caption").
std::vector<std::string> AccessKeyClashes(QWidget* window);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_GUI_FIT_CHECKS_H_
