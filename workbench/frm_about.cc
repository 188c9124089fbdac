/*
 * Builds Corvane's fixed-size About dialog: an icon, a version label, a wrapped legal notice and
 * OK and System Info buttons, laid out in twips and converted to pixels. The constructor creates
 * and wires the controls but leaves the version label empty; Form_Load must run afterwards to fill
 * it from AboutInformation and centre the box. OK accepts the dialog, while System Info hands the
 * tool that FindSystemInformationTool reports to StartProgram.
 */
#include "workbench/frm_about.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/designed_controls.h"
#include "ui/shared_procedures.h"
#include "ui/system_info.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark::corvane {

// With 1, 0, 0 this gives "Pellmark", nine blanks, "Version 1.0.0", thirteen blanks, then
// kCorvanePublisher.
std::string AboutInformation(int major, int minor, int revision) {
  return "Pellmark" + std::string(9, ' ') + "Version " + std::to_string(major) + "." + std::to_string(minor) +
         "." + std::to_string(revision) + std::string(13, ' ') + kCorvanePublisher;
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("About");
  UseDesignedFont(this);
  // Fixed size, so the user cannot resize the box and the designed positions stay valid.
  setFixedSize(TwipsToPixels(5730), TwipsToPixels(3930));

  QLabel* image = AddLabel(this, "Image1", "", {240, 240, 540, 540});
  // The icon is drawn 480 twips square, inside the label's 540-twip square.
  image->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(TwipsToPixels(480)));
  // Left empty here; Form_Load sets its text.
  lblInformation_ = AddLabel(this, "lblInformation", "", {1050, 240, 4380, 1800});
  lblInformation_->setWordWrap(true);
  lblInformation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QLabel* disclaimer = AddLabel(this, "lblDisclaimer",
                                "Warning: this program is protected by copyright law and international treaties. "
                                "Unauthorized reproduction or distribution of this program, or any portion of it, "
                                "may result in severe civil and criminal penalties.",
                                {240, 2520, 3870, 1170});
  disclaimer->setWordWrap(true);
  // OK is both the default and the cancel button: Enter and Escape close.
  QPushButton* ok = AddButton(this, "cmdOK", "OK", {4245, 2625, 1260, 345});
  ok->setDefault(true);
  QPushButton* sysinfo = AddButton(this, "cmdSysInfo", "&System Info...", {4260, 3075, 1245, 345});
  FitButtons({ok, sysinfo});

  connect(ok, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  connect(sysinfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load() {
  QString information = QString::fromLatin1(
      AboutInformation(CorvaneVersion::kMajor, CorvaneVersion::kMinor, CorvaneVersion::kRevision));
  // The publisher's name wraps to its own line as a whole.
  const QString publisher = QString::fromLatin1(kCorvanePublisher);
  // The replacement is built on a copy, so `publisher` keeps its plain spaces and still matches
  // the text being replaced.
  information.replace(publisher, QString(publisher).replace(' ', QChar::Nbsp));
  lblInformation_->setText(information);
  CenterForm(this);
}

void frmAbout::cmdOK_Click() { accept(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() { StartProgram(FindSystemInformationTool()); }

}  // namespace pellmark::corvane
