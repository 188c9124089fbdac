// Controls placed at designed positions: windows laid out in twips build
// their frames, labels and buttons through these, named by objectName.
#ifndef PELLMARK_UI_DESIGNED_CONTROLS_H_
#define PELLMARK_UI_DESIGNED_CONTROLS_H_

#include <QRect>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace pellmark {

// Each `twips` rectangle is left, top, width, height in twips, relative to
// `parent`.
QGroupBox* AddFrame(QWidget* parent, const char* name, const char* caption, QRect twips);
QLabel* AddLabel(QWidget* parent, const char* name, const char* caption, QRect twips);
// A label that shows a value: white background, single-line border.
QLabel* AddValueLabel(QWidget* parent, const char* name, QRect twips);
// A command button; it is never a dialog's implicit default button.
QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, QRect twips,
                       const char* tool_tip = nullptr);

}  // namespace pellmark

#endif  // PELLMARK_UI_DESIGNED_CONTROLS_H_
