/*
 * Builds the controls every About box shares as children of `box`, each placed at fixed twip
 * positions through the designed-control helpers. It returns them so that each box can connect its
 * own actions.
 */
#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/designed_controls.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {

AboutBoxControls AddAboutBoxControls(QWidget* box, const char* icon_name) {
  AboutBoxControls controls;
  controls.icon = AddLabel(box, icon_name, "", {240, 240, 540, 540});
  // The icon shows the style's standard computer icon, drawn at the pixel size that 480 twips
  // converts to.
  controls.icon->setPixmap(box->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(TwipsToPixels(480)));
  controls.disclaimer = AddLabel(box, "lblDisclaimer", kAboutLegalNotice, {240, 2520, 3870, 1170});
  // Word wrap lets the long notice break across the label's fixed width instead of running out of
  // view on one line.
  controls.disclaimer->setWordWrap(true);
  // OK is the default button: Enter closes the box, as Escape does.
  controls.ok = AddButton(box, "cmdOK", "OK", {4245, 2625, 1260, 345});
  controls.ok->setDefault(true);
  controls.sysinfo = AddButton(box, "cmdSysInfo", "&System Info...", {4260, 3075, 1245, 345});
  FitButtons({controls.ok, controls.sysinfo});
  return controls;
}

}  // namespace pellmark
