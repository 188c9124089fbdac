/*
 * Builds the About dialog at a fixed size given in twips. AddAboutBoxControls supplies the icon
 * and the OK and system-information buttons, and the title, version and description labels are
 * placed here with empty text. Form_Load must run before the dialog is shown: it fills the texts
 * from the header's constants and centres the dialog over the main window. The system-information
 * button tries to start the tool found on the system and shows a message box when that fails.
 */
#include "exporter/frm_about.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "exporter/window_util.h"
#include "ui/about_box.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"
#include "ui/system_info.h"
#include "ui/twips.h"

namespace pellmark {

frmAbout::frmAbout(QWidget* main_form, QWidget* parent) : QDialog(parent), main_form_(main_form) {
  setObjectName("frmAbout");
  UseDesignedFont(this);
  // Layout numbers throughout are twips, converted to pixels for the screen.
  setFixedSize(TwipsToPixels(5730), TwipsToPixels(3930));

  const AboutBoxControls shared = AddAboutBoxControls(this, "picIcon");
  lblTitle_ = AddLabel(this, "lblTitle", "", {1050, 240, 4380, 480});
  QFont title_font = lblTitle_->font();
  title_font.setPointSize(14);
  title_font.setBold(true);
  lblTitle_->setFont(title_font);
  lblVersion_ = AddLabel(this, "lblVersion", "", {1050, 780, 4380, 225});
  lblDescription_ = AddLabel(this, "lblDescription", "", {1050, 1125, 4380, 1170});
  lblDescription_->setWordWrap(true);
  auto* line = new QFrame(this);
  line->setObjectName("Line1");
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(TwipsRect(90, 2400, 5520, 30));
  connect(shared.ok, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  connect(shared.sysinfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load() {
  setWindowTitle(QStringLiteral("About ") + QString::fromLatin1(kSkelmetTitle));
  // The version text is built from the three integer constants, for example "Version 1.0.0".
  lblVersion_->setText(QStringLiteral("Version %1.%2.%3")
                           .arg(SkelmetVersion::kMajor)
                           .arg(SkelmetVersion::kMinor)
                           .arg(SkelmetVersion::kRevision));
  lblTitle_->setText(QString::fromLatin1(kSkelmetAppTitle));
  lblDescription_->setText(QString::fromLatin1(kSkelmetTitle) +
                           "\nQuenvale Systems\nTechnical support: support@quenvale.com\nhttps://www.quenvale.com/");
  CenterOverForm(main_form_, this);
}

void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() {
  // Returns as soon as the program starts. Otherwise the user is told the tool cannot be used now.
  if (StartProgram(FindSystemInformationTool())) return;
  MessageBox::plain(this, QString::fromLatin1(kSkelmetAppTitle), "System Information Is Unavailable At This Time",
                    MessageBox::Ok);
}

}  // namespace pellmark
