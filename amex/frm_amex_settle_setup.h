// "Settlement Advanced Setup": edits one terminal's Amex settlement setup
// (service identifier, invoice codes, sequence numbers, FTP host and login,
// default charge descriptor) and shows the item count and net total of the
// terminal's live Amex batch. The record edited is the one held by
// gCreditSetup; the opener must have set that object's dial-up setup Index
// to the terminal, which picks the record.
#ifndef PELLMARK_AMEX_FRM_AMEX_SETTLE_SETUP_H_
#define PELLMARK_AMEX_FRM_AMEX_SETTLE_SETUP_H_

#include <QDialog>

#include <cstdint>
#include <memory>

#include "settlement/run_state.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace pellmark {

class frmAmexSettleSetup : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the dialog.
  explicit frmAmexSettleSetup(RunState& state, QWidget* parent = nullptr);

  // The settlement setup that opened the dialog; Cancel marks it cancelled.
  const std::shared_ptr<TlrAmexSettleSetup>& ShowObject() const { return ShowObject_; }
  void setShowObject(std::shared_ptr<TlrAmexSettleSetup> value) { ShowObject_ = std::move(value); }
  // Kept for the opener; the record number comes from the dial-up setup.
  int16_t Index() const { return Index_; }
  void setIndex(int16_t value) { Index_ = value; }

  // Loads the record into the boxes and counts the live batch.
  void Form_Load();
  void Form_Activate() {}
  // Checks the two required boxes, then saves the record and closes.
  void ExtendedOK_Click();
  void ExtendedCancel_Click();
  // The FTP user name follows the service identifier.
  void txtPCID_LostFocus();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void ShowLiveBatch(const TlrAmexSettleSetup& settle);
  void SetBatchLabels(const QString& seq, const QString& count, const QString& total);
  std::shared_ptr<TlrAmexSettleSetup> Record();

  RunState& state_;
  std::shared_ptr<TlrAmexSettleSetup> ShowObject_;
  int16_t Index_ = 0;

  QGroupBox* fraAccount_ = nullptr;
  QGroupBox* fraHost_ = nullptr;
  QLineEdit* txtPCID_ = nullptr;
  QLineEdit* txtInvoiceBatchCode_ = nullptr;
  QLineEdit* txtInvoiceSubcode_ = nullptr;
  QLineEdit* txtFileSeqNum_ = nullptr;
  QLineEdit* txtURL_ = nullptr;
  QLineEdit* txtPort_ = nullptr;
  QLineEdit* txtRequestTimeout_ = nullptr;
  QLineEdit* txtUserName_ = nullptr;
  QLineEdit* txtPassword_ = nullptr;
  QLineEdit* txtBatchNum_ = nullptr;
  QLineEdit* txtDescriptor_ = nullptr;
  QLabel* lblSeqNumVal_ = nullptr;
  QLabel* lblDebitCountVal_ = nullptr;
  QLabel* lblDebitTotalsVal_ = nullptr;
};

// Lets TlrAmexSettleSetup::Show open this editor, as a child of `parent`
// (which, like `state`, must outlive it): one editor at a time, as the
// settlement records expect.
void RegisterAmexSettleSetupEditor(RunState& state, QWidget* parent);

}  // namespace pellmark

#endif  // PELLMARK_AMEX_FRM_AMEX_SETTLE_SETUP_H_
