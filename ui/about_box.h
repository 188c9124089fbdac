// The pieces both programs' About boxes share: the program icon, the legal
// notice, and the OK and System Info buttons at their designed places.
#ifndef PELLMARK_UI_ABOUT_BOX_H_
#define PELLMARK_UI_ABOUT_BOX_H_

#include <QRect>

class QLabel;
class QPushButton;
class QWidget;

namespace pellmark {

inline constexpr char kAboutLegalNotice[] =
    "Warning: this program is protected by copyright law and international treaties. "
    "Unauthorized reproduction or distribution of this program, or any portion of it, "
    "may result in severe civil and criminal penalties.";

struct AboutBoxControls {
  QLabel* icon = nullptr;
  QLabel* disclaimer = nullptr;
  QPushButton* ok = nullptr;       // "OK", the default button
  QPushButton* sysinfo = nullptr;  // "&System Info..."
};

// Adds the icon (named `icon_name`), the label "lblDisclaimer" holding the
// legal notice, and the buttons "cmdOK" and "cmdSysInfo" to `box`.
AboutBoxControls AddAboutBoxControls(QWidget* box, const char* icon_name);

}  // namespace pellmark

#endif  // PELLMARK_UI_ABOUT_BOX_H_
