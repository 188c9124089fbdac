/*
 * Builds the export results dialog: caption and value labels for the total amount and the count
 * inside a frame, and a default Close button. The value boxes are sized in advance from the widest
 * amount texts, so any total fits. Form_Load then centres the dialog over the main window and
 * fills both values from strings in the local 8-bit encoding.
 */
#include "exporter/frm_complete.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "exporter/window_util.h"
#include "ui/designed_controls.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {

frmComplete::frmComplete(QWidget* main_form, QWidget* parent) : QDialog(parent), main_form_(main_form) {
  setObjectName("frmComplete");
  setWindowTitle("Export Results");
  UseDesignedFont(this);
  setFixedSize(TwipsToPixels(3720), TwipsToPixels(1950));

  QGroupBox* frame = AddFrame(this, "Frame1", "", {120, 60, 3480, 1110});
  AddLabel(frame, "lblTotal(1)", "Total Amount :", {120, 300, 1335, 255})->setAlignment(Qt::AlignRight);
  lblTotal2_ = AddValueLabel(frame, "lblTotal(2)", {1560, 300, 1755, 255});
  AddLabel(frame, "lblCount(1)", "Total Count :", {120, 720, 1335, 255})->setAlignment(Qt::AlignRight);
  lblCount2_ = AddValueLabel(frame, "lblCount(2)", {1560, 720, 1755, 255});
  QStringList widest;
  // Adds "$" to each widest amount because the total label shows that prefix, so the width must
  // allow for it.
  for (const QString& amount : WidestValueTexts(ValueKind::kAmount)) widest << "$" + amount;
  FitValueBoxes({lblTotal2_, lblCount2_}, widest);
  QPushButton* close = AddButton(this, "cmdClose", "&Close", {1200, 1320, 1320, 375});
  // As the default button, Close also answers Enter.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &frmComplete::cmdClose_Click);
}

void frmComplete::Form_Load(const std::string& RecordCount, const std::string& TotalAmount) {
  CenterOverForm(main_form_, this);
  lblCount2_->setText(QString::fromLocal8Bit(RecordCount.c_str()));
  // The amount arrives as text and is shown with "$" put in front, without any number formatting.
  lblTotal2_->setText(QStringLiteral("$") + QString::fromLocal8Bit(TotalAmount.c_str()));
}

void frmComplete::cmdClose_Click() { accept(); }

}  // namespace pellmark
