/*
 * Builds the terms-of-use dialog: a warning label, a read-only rich-text box with the terms, and
 * two radio options in a frame. The constructor places the controls and wires each option's click
 * to optEula_Click with its index. Form_Load sets the warning and option texts and centres the
 * dialog on the screen. Choosing option 1 sets accepted_ and closes with accept(); option 2 clears
 * it and closes with reject(). The dialog's result and accepted_ therefore always agree.
 */
#include "exporter/frm_eula.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>

#include "ui/designed_controls.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

constexpr int kClientWidth = 7200;
constexpr int kClientHeight = 6120;

// The terms are HTML and are shown through setHtml, so the tags format the text rather than
// appearing in it.
const char kTermsOfUse[] =
    "<h3>Quenvale Terms of Use</h3>"
    "<p>Skelmet reads the transaction database of a Tillora installation and writes the "
    "transactions you select to an enciphered Wexlow file. It is a service tool.</p>"
    "<p><b>1. Supervision.</b> Use Skelmet only under the direction of a qualified Quenvale "
    "technical support representative, and only on installations you are entitled to service.</p>"
    "<p><b>2. Card data.</b> Exported files hold card data under the installation's card-data "
    "key. Keep them on the installation, never send them by open mail, and delete them once the "
    "product has read them.</p>"
    "<p><b>3. No warranty.</b> Skelmet is provided as is. Quenvale is not liable for lost or "
    "duplicated transactions that follow from its use; check every export before the product "
    "processes it.</p>"
    "<p><b>4. Records.</b> Note every export in the installation's service record.</p>";

}  // namespace

frmEula::frmEula(QWidget* parent) : QDialog(parent) {
  setObjectName("frmEula");
  setWindowTitle("EULA");
  UseDesignedFont(this);
  // The fixed client size in twips matches the control layout below.
  setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));

  lblWarning_ = AddLabel(this, "lblWarning", "", {120, 120, 6960, 495});
  lblWarning_->setWordWrap(true);

  txtEula_ = new QTextEdit(this);
  txtEula_->setObjectName("txtEula");
  txtEula_->setGeometry(TwipsRect(120, 720, 6960, 4200));
  txtEula_->setReadOnly(true);
  txtEula_->setHtml(QString::fromLatin1(kTermsOfUse));

  QGroupBox* frame = AddFrame(this, "Frame1", "", {120, 5040, 6960, 960});
  optEula1_ = new QRadioButton(frame);
  optEula1_->setObjectName("optEula(1)");
  optEula1_->setGeometry(TwipsRect(120, 180, 6720, 315));
  optEula2_ = new QRadioButton(frame);
  optEula2_->setObjectName("optEula(2)");
  optEula2_->setGeometry(TwipsRect(120, 540, 6720, 315));
  // Neither option is chosen when the dialog opens.
  optEula1_->setChecked(false);
  optEula2_->setChecked(false);

  // clicked fires on a click, not on setChecked, so clearing both options above does not close the
  // dialog.
  connect(optEula1_, &QRadioButton::clicked, this, [this] { optEula_Click(1); });
  connect(optEula2_, &QRadioButton::clicked, this, [this] { optEula_Click(2); });
}

void frmEula::Form_Load() {
  lblWarning_->setText(
      "Warning: Skelmet should only be used under the supervision of a qualified\n"
      "Quenvale technical support representative.");
  optEula1_->setText("I have read, understand and agree to the Quenvale terms of use agreement.");
  optEula2_->setText("I do not agree with the Quenvale terms of use agreement.");
  CenterForm(this);
}

// Any index other than 1 or 2 leaves the dialog open and accepted_ unchanged.
void frmEula::optEula_Click(int Index) {
  if (Index == 1) {
    accepted_ = true;
    accept();
  } else if (Index == 2) {
    accepted_ = false;
    reject();
  }
}

}  // namespace pellmark
