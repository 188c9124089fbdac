/*
 * Shows three boxes for the engine's overrides, fills them in Form_Load and writes them back only
 * on OK. The boxes are numbered 1, 2 and 4, and kRows lists them in screen order, so a row's
 * position differs from its box number; txtInfo maps a number to its box. A focus filter selects a
 * box's text once it has the focus.
 */
#include "exporter/frm_translate.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "exporter/core/cls_system.h"
#include "exporter/window_util.h"
#include "ui/designed_controls.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

QString Local(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }
std::string Bytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

// index is the box's txtInfo number; max_length caps what can be typed: 4 for the processor, 30
// for TID and 3 for the action code.
struct BoxRow {
  int index;
  const char* name;
  const char* label_name;
  const char* caption;
  int max_length;
};
// In screen order, top to bottom.
constexpr BoxRow kRows[] = {
    {1, "txtInfo(1)", "lblInfo(1)", "&Processor :", 4},
    {4, "txtInfo(4)", "lblInfo(4)", "&TID :", 30},
    {2, "txtInfo(2)", "lblInfo(2)", "&Action Code:", 3},
};

}  // namespace

frmTranslate::frmTranslate(clsSystem& system, QWidget* main_form, QWidget* parent)
    : QDialog(parent), system_(system), main_form_(main_form) {
  setObjectName("frmTranslate");
  setWindowTitle("Wexlow Configuration");
  UseDesignedFont(this);
  setFixedSize(TwipsToPixels(5280), TwipsToPixels(1680));

  QGroupBox* frame = AddFrame(this, "Frame1", "Settings", {120, 60, 3720, 1500});
  for (int row = 0; row < 3; ++row) {
    const BoxRow& spec = kRows[row];
    // Rows are 390 twips apart, so the third row starts at 1080.
    const int top = 300 + row * 390;
    auto* box = new QLineEdit(frame);
    box->setObjectName(spec.name);
    box->setMaxLength(spec.max_length);
    box->setGeometry(TwipsRect(1380, top, 2200, 315));
    box->installEventFilter(this);
    // The label sits 30 twips lower so that it lines up with the box text.
    QLabel* label = AddLabel(frame, spec.label_name, spec.caption, {120, top + 30, 1200, 255});
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(box);
    // The box pointers are assigned by box number, not by row.
    if (spec.index == 1) txtInfo1_ = box;
    if (spec.index == 2) txtInfo2_ = box;
    if (spec.index == 4) txtInfo4_ = box;
  }
  QPushButton* ok = AddButton(this, "cmdConfig(1)", "&OK", {3960, 180, 1200, 375});
  ok->setDefault(true);
  QPushButton* cancel = AddButton(this, "cmdConfig(2)", "&Cancel", {3960, 660, 1200, 375});
  connect(ok, &QPushButton::clicked, this, [this] { cmdConfig_Click(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { cmdConfig_Click(2); });
}

QLineEdit* frmTranslate::txtInfo(int Index) const {
  switch (Index) {
    case 1:
      return txtInfo1_;
    case 2:
      return txtInfo2_;
    case 4:
      return txtInfo4_;
    default:
      // Any other number, including 3, gives null; txtInfo_GotFocus checks for that.
      return nullptr;
  }
}

void frmTranslate::Form_Load() {
  CenterOverForm(main_form_, this);
  txtInfo1_->setText(Local(system_.Processor()));
  txtInfo2_->setText(Local(system_.ActionCode()));
  txtInfo4_->setText(Local(system_.TID()));
}

void frmTranslate::txtInfo_GotFocus(int Index) {
  if (QLineEdit* box = txtInfo(Index)) SelectAllText(box);
}

void frmTranslate::cmdConfig_Click(int Index) {
  if (Index == 1) {
    // All three texts are stored as typed, without trimming, before the dialog closes.
    system_.setProcessor(Bytes(txtInfo1_->text()));
    system_.setActionCode(Bytes(txtInfo2_->text()));
    system_.setTID(Bytes(txtInfo4_->text()));
    accept();
  } else {
    // Cancel closes the dialog without touching the engine.
    reject();
  }
}

bool frmTranslate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (int index : {1, 2, 4}) {
      // The selection is deferred until the focus change has been handled, so a mouse click does
      // not clear it; the timer is tied to the dialog.
      if (watched == txtInfo(index)) QTimer::singleShot(0, this, [this, index] { txtInfo_GotFocus(index); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pellmark
