// Checks that what a window shows fits where it is shown, measured in the
// fonts the window really uses.
#ifndef PELLMARK_TESTING_GUI_FIT_CHECKS_H_
#define PELLMARK_TESTING_GUI_FIT_CHECKS_H_

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace pellmark::testing {

// The visible-or-not labels, buttons, check boxes and frame captions of
// `window` whose text does not fit their control: "name: text" each. A
// word-wrapped label fits when its lines fit its height and no word is split
// over two lines.
std::vector<std::string> ClippedTexts(QWidget* window);

// The texts of `texts` that do not fit inside the frame of `box`.
std::vector<std::string> TextsNotFitting(QLabel* box, const QStringList& texts);

// True when `phrase` lies on one line of `label`'s text laid out at the
// label's width.
bool KeptOnOneLine(QLabel* label, const QString& phrase);

// The access keys of `window` that clash: a control caption's key that is
// also a menu bar title's key, or a key two captions share ("key: caption").
std::vector<std::string> AccessKeyClashes(QWidget* window);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_GUI_FIT_CHECKS_H_
