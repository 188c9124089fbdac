/*
 * Creates frames, labels and buttons as children of a parent and names each by objectName. Each is
 * placed by converting its twip rectangle to pixels through TwipsRect, so a window can be built
 * straight from its designed positions.
 */
#include "ui/designed_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/twips.h"

namespace pellmark {
namespace {

// Names the control from Latin-1 text and sets its geometry converted from twips. It returns the
// control so that callers can keep configuring it.
template <typename T>
T* Place(T* control, const char* name, QRect twips) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  return control;
}

}  // namespace

QGroupBox* AddFrame(QWidget* parent, const char* name, const char* caption, QRect twips) {
  return Place(new QGroupBox(QString::fromLatin1(caption), parent), name, twips);
}

QLabel* AddLabel(QWidget* parent, const char* name, const char* caption, QRect twips) {
  QLabel* label = Place(new QLabel(QString::fromLatin1(caption), parent), name, twips);
  label->setTextFormat(Qt::PlainText);  // labels show file and database texts as they stand
  return label;
}

// The style sheet fixes white and black for value labels whatever the window's palette, and the
// plain box frame draws the single-line border.
QLabel* AddValueLabel(QWidget* parent, const char* name, QRect twips) {
  QLabel* label = AddLabel(parent, name, "", twips);
  label->setAutoFillBackground(true);
  label->setStyleSheet("background-color: white; color: black;");
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  return label;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, QRect twips,
                       const char* tool_tip) {
  QPushButton* button = Place(new QPushButton(QString::fromLatin1(caption), parent), name, twips);
  if (tool_tip != nullptr) button->setToolTip(QString::fromLatin1(tool_tip));
  // With auto-default off, Enter does not press whichever button has focus. A box that wants Enter
  // to press a button sets it as the default itself, as the About box does with OK.
  button->setAutoDefault(false);
  return button;
}

}  // namespace pellmark
