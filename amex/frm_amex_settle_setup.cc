/*
 * Edits the Amex settlement setup record held by RunState's shared gCreditSetup. Form_Load points
 * the record at the dial setup's index, loads it into the boxes and summarises the live batch file
 * it names. ExtendedOK_Click checks the required boxes, writes every box back and saves the
 * record. ExtendedCancel_Click only marks the object handed in through setShowObject as canceled.
 * RegisterAmexSettleSetupEditor installs the callback in state.setup_ui that opens this editor,
 * reusing one that is still visible.
 */
#include "amex/frm_amex_settle_setup.h"

#include <QEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <limits>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "platform/veve32.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/void_recovery.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// Length of one settlement record in bytes; the live batch is read as a run of these.
constexpr size_t kAmexRecordLength = 200;

// The box text converted to the record's byte text, untrimmed.
std::string Bytes(const QLineEdit* box) { return ToRecordText(box->text()); }

// The trimmed box as one of the record's 16-bit whole numbers.
bool WholeNumber(const QLineEdit* box, int16_t* value) {
  bool ok = false;
  // Empty or non-numeric text fails; "40000" and "-1" fail the range check, while " 12 " gives 12.
  const int n = box->text().trimmed().toInt(&ok);
  if (!ok || n < 0 || n > std::numeric_limits<int16_t>::max()) return false;
  *value = static_cast<int16_t>(n);
  return true;
}

QLineEdit* AddBox(QWidget* parent, const char* name, int max_length, QRect twips) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  // A max_length of 0 leaves the box's default limit.
  if (max_length > 0) box->setMaxLength(max_length);
  return box;
}

// A caption at `top` on the left of `frame` and its box beside it.
QLineEdit* AddField(QGroupBox* frame, const char* label_name, const char* caption, const char* box_name,
                    int max_length, int top) {
  AddLabel(frame, label_name, caption, {120, top + 30, 1695, 255});
  return AddBox(frame, box_name, max_length, {1860, top, 2520, 300});
}

}  // namespace

frmAmexSettleSetup::frmAmexSettleSetup(RunState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("frmAmexSettleSetup");
  setWindowTitle("Settlement Advanced Setup");
  UseDesignedFont(this);
  BuildLayout();
}

void frmAmexSettleSetup::BuildLayout() {
  // Two columns, so that the dialog fits a small screen at 1.5 scale: the
  // account and its host on the left; the live batch, the descriptor and
  // the buttons on the right.
  setFixedSize(TwipsToPixels(9480), TwipsToPixels(3960));
  fraAccount_ = AddFrame(this, "fraAccount", "Account Information", {120, 60, 4560, 1680});
  txtPCID_ = AddField(fraAccount_, "lblPCID", "Service ID/PCID:", "txtPCID", 6, 240);
  txtInvoiceBatchCode_ =
      AddField(fraAccount_, "lblInvoiceBatchCode", "Invoice Batch Code:", "txtInvoiceBatchCode", 3, 600);
  txtInvoiceSubcode_ = AddField(fraAccount_, "lblInvoiceSubcode", "Invoice Subcode:", "txtInvoiceSubcode", 2, 960);
  txtFileSeqNum_ = AddField(fraAccount_, "lblFileSeqNum", "File Sequence:", "txtFileSeqNum", 0, 1320);

  fraHost_ = AddFrame(this, "fraHost", "Amex Host Information", {120, 1800, 4560, 2040});
  txtURL_ = AddField(fraHost_, "lblURL", "System IP Address:", "txtURL", 128, 240);
  txtPort_ = AddField(fraHost_, "lblPort", "System Port:", "txtPort", 4, 600);
  txtRequestTimeout_ = AddField(fraHost_, "lblRequestTimeout", "Request Timeout:", "txtRequestTimeout", 3, 960);
  txtUserName_ = AddField(fraHost_, "lblUserName", "User Name (PCID):", "txtUserName", 8, 1320);
  txtPassword_ = AddField(fraHost_, "lblPassword", "Password (NAPID):", "txtPassword", 10, 1680);
  txtPassword_->setEchoMode(QLineEdit::Password);

  QGroupBox* batch = AddFrame(this, "fraBatch", "Current Batch Information", {4800, 60, 4560, 1680});
  txtBatchNum_ = AddField(batch, "lblBatchNum", "Batch Number:", "txtBatchNum", 0, 240);
  AddLabel(batch, "lblSeqNum", "Sequence Number:", {120, 630, 1695, 255});
  lblSeqNumVal_ = AddValueLabel(batch, "lblSeqNumVal", {1860, 600, 2520, 285});
  AddLabel(batch, "lblDebitCount", "         Count:", {120, 990, 1695, 255});
  lblDebitCountVal_ = AddValueLabel(batch, "lblDebitCountVal", {1860, 960, 2520, 285});
  AddLabel(batch, "lblDebitTotals", "         Totals:", {120, 1350, 1695, 255});
  lblDebitTotalsVal_ = AddValueLabel(batch, "lblDebitTotalsVal", {1860, 1320, 2520, 285});

  QGroupBox* descriptor = AddFrame(this, "fraDescriptor", "Default Charge Descriptor", {4800, 1800, 4560, 720});
  txtDescriptor_ = AddBox(descriptor, "txtDescriptor", 23, {120, 270, 4260, 300});

  // The record holds 16-bit whole numbers: nothing else can be typed.
  for (QLineEdit* number : {txtFileSeqNum_, txtBatchNum_}) {
    // The validator still lets a box be left empty, so WholeNumber checks the text again on OK.
    number->setValidator(new QIntValidator(0, std::numeric_limits<int16_t>::max(), number));
  }
  // These boxes select their whole text on focus; txtBatchNum_ and txtDescriptor_ are left out and
  // keep the default focus behaviour.
  for (QLineEdit* box : {txtFileSeqNum_, txtInvoiceBatchCode_, txtInvoiceSubcode_, txtPassword_, txtPCID_, txtPort_,
                         txtRequestTimeout_, txtURL_, txtUserName_}) {
    box->installEventFilter(this);
  }

  QPushButton* ok = AddButton(this, "ExtendedOK", "&OK", {6810, 3465, 1215, 375});
  QPushButton* cancel = AddButton(this, "ExtendedCancel", "&Cancel", {8145, 3465, 1215, 375});
  connect(ok, &QPushButton::clicked, this, &frmAmexSettleSetup::ExtendedOK_Click);
  connect(cancel, &QPushButton::clicked, this, &frmAmexSettleSetup::ExtendedCancel_Click);
}

bool frmAmexSettleSetup::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box != nullptr && event->type() == QEvent::FocusIn) {
    // The base answer is returned unchanged; the select-all is added after the base handling.
    const bool handled = QDialog::eventFilter(watched, event);
    SelectAllText(box);
    return handled;
  }
  // Leaving the PCID box copies its text into the user name box.
  if (box == txtPCID_ && event->type() == QEvent::FocusOut) txtPCID_LostFocus();
  return QDialog::eventFilter(watched, event);
}

std::shared_ptr<TlrAmexSettleSetup> frmAmexSettleSetup::Record() {
  // Creates the shared setup on first use from the same RunState, so later callers find it in
  // state_.gCreditSetup.
  if (!state_.gCreditSetup) state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
  return state_.gCreditSetup->TlrAmexSettleSetup();
}

void frmAmexSettleSetup::Form_Load() {
  std::shared_ptr<TlrAmexSettleSetup> settle = Record();
  // The settlement record is read at the dial setup's index.
  settle->setIndex(state_.gCreditSetup->TlrAmexDialSetup()->Index());
  settle->Load();

  txtPCID_->setText(FromRecordText(Trim(settle->PCID())));
  txtInvoiceBatchCode_->setText(FromRecordText(Trim(settle->InvoiceBatchCode())));
  txtInvoiceSubcode_->setText(FromRecordText(Trim(settle->InvoiceSubcode())));
  txtUserName_->setText(FromRecordText(Trim(settle->Username())));
  txtURL_->setText(FromRecordText(Trim(settle->HostURL())));
  txtPort_->setText(FromRecordText(Trim(settle->HostPort())));
  txtRequestTimeout_->setText(FromRecordText(Trim(settle->RequestTimeout())));
  txtDescriptor_->setText(FromRecordText(Trim(settle->DefaultDescriptor())));
  // The two numbers are shown in decimal. Every other text is trimmed, except the password, which
  // is shown as stored.
  txtFileSeqNum_->setText(QString::number(settle->FileSeqNumber()));
  txtBatchNum_->setText(QString::number(settle->BatchNumber()));
  txtPassword_->setText(FromRecordText(settle->PassWord()));
  ShowLiveBatch(*settle);
  // The host shows whole; the left column keeps one width.
  FitTextBoxToScreen(txtURL_);
  fraAccount_->resize(fraHost_->width(), fraAccount_->height());
  CenterForm(this);
}


void frmAmexSettleSetup::SetBatchLabels(const QString& seq, const QString& count, const QString& total) {
  lblSeqNumVal_->setText(seq);
  lblDebitCountVal_->setText(count);
  lblDebitTotalsVal_->setText(total);
}

void frmAmexSettleSetup::ShowLiveBatch(const TlrAmexSettleSetup& settle) {
  const std::string name = Trim(settle.SettlementFileName());
  // The record names a file in the product folder and nothing else.
  const bool named = !name.empty() && CheckBaseName(this, name);
  const std::string path = named ? ResolveInFolder(state_.ProductPath, name) : "";
  // No file name, a missing file or an unresolved interrupted void all show the defaults "3", "0"
  // and "0.00" without reading anything.
  if (path.empty() || Exist(path) == 0 || !ResolveInterruptedVoidFor(this, state_.card_data(), path)) {
    SetBatchLabels("3", "0", "0.00");
    return;
  }
  std::string bytes;
  // A deciphered read first, then the bytes as they lie; when both fail, the empty buffer leads to
  // the defaults below.
  if (!state_.card_data().ReadBatchFileAtRest(path, &bytes, nullptr, kAmexRecordLength) &&
      !ReadWholeFile(path, &bytes)) {
    bytes.clear();
  }
  // Fewer than two whole records give the defaults; the buffer is wiped on this path as well.
  const size_t records = bytes.size() / kAmexRecordLength;
  if (records < 2) {
    Wipe(bytes);
    SetBatchLabels("3", "0", "0.00");
    return;
  }
  Currency sales, credits;
  int64_t count = 0;
  // Unlike the archive window, this loop runs to the last record, so a record counts only when it
  // passes the "TAB" and code tests.
  for (size_t n = 3; n <= records; ++n) {
    const std::string_view r = std::string_view(bytes).substr((n - 1) * kAmexRecordLength, kAmexRecordLength);
    // Records not starting with "TAB" are skipped, and so are those whose three characters from
    // Mid position 31 trim to "V".
    if (r.substr(0, 3) != "TAB" || Trim(Mid(r, 31, 3)) == "V") continue;
    // The code is compared as a number, so "05" matches 5.
    const int64_t code = static_cast<int64_t>(Val(Mid(r, 34, 2)));
    if (code != 5 && code != 6) continue;
    // Whole cents.
    const Currency amount = Currency::FromUnits(Currency::Parse(Mid(r, 36, 8)).units() / 100);
    (code == 5 ? sales : credits) += amount;
    ++count;
  }
  Wipe(bytes);
  // The sequence number comes from the record, not from the file.
  SetBatchLabels(QString::number(settle.RecSeqNumber()), QString::number(count),
                 FromRecordText(Format(sales - credits, "####0.00")));
}

// The user name box is overwritten with the PCID each time the PCID box loses focus, so a user
// name typed earlier is replaced.
void frmAmexSettleSetup::txtPCID_LostFocus() { txtUserName_->setText(txtPCID_->text()); }

void frmAmexSettleSetup::ExtendedOK_Click() {
  // The required boxes are checked first; when one is empty, nothing is written and the dialog
  // stays open.
  if (Trim(Bytes(txtPCID_)).empty()) {
    MessageBox::critical(this, "Attention!", "You must enter in a ServiceID/PCID");
    return;
  }
  if (Trim(Bytes(txtDescriptor_)).empty()) {
    MessageBox::critical(this, "Attention!", "You must enter a Default Charge Descriptor");
    return;
  }
  std::shared_ptr<TlrAmexSettleSetup> settle = Record();
  settle->setPCID(Trim(Bytes(txtPCID_)));
  settle->setInvoiceBatchCode(Trim(Bytes(txtInvoiceBatchCode_)));
  settle->setInvoiceSubcode(Trim(Bytes(txtInvoiceSubcode_)));
  settle->setUsername(Trim(Bytes(txtUserName_)));
  settle->setHostURL(Trim(Bytes(txtURL_)));
  settle->setHostPort(Trim(Bytes(txtPort_)));
  settle->setRequestTimeout(Trim(Bytes(txtRequestTimeout_)));
  settle->setDefaultDescriptor(Trim(Bytes(txtDescriptor_)));
  // A number box holding anything but a whole number in the record's range
  // leaves its property as it was.
  if (int16_t n = 0; WholeNumber(txtFileSeqNum_, &n)) settle->setFileSeqNumber(n);
  if (int16_t n = 0; WholeNumber(txtBatchNum_, &n)) settle->setBatchNumber(n);
  // The password is stored exactly as typed, without trimming, and the local copy is wiped once
  // the record has it.
  std::string password = Bytes(txtPassword_);
  settle->setPassWord(password);
  Wipe(password);
  settle->Save();
  accept();
}

void frmAmexSettleSetup::ExtendedCancel_Click() {
  // Only the object handed in through setShowObject learns of the cancel; the record is not
  // touched.
  if (ShowObject_) ShowObject_->setCanceled(true);
  reject();
}

void RegisterAmexSettleSetupEditor(RunState& state, QWidget* parent) {
  // The handle to the editor is shared by every call of the callback; the QPointer turns null once
  // the editor is deleted.
  auto open = std::make_shared<QPointer<frmAmexSettleSetup>>();
  // state is captured by reference and must outlive the callback. parent is held as a QPointer, so
  // a deleted parent leaves new editors without one.
  state.setup_ui.show_amex_settle_setup = [&state, parent = QPointer<QWidget>(parent), open](
                                              std::shared_ptr<TlrAmexSettleSetup> setup, int16_t index, bool modal) {
    // The editor works on the shared setup's record.
    if (!state.gCreditSetup) return false;
    frmAmexSettleSetup* editor = *open;
    // An editor counts as open only while it is visible; a hidden one is scheduled for deletion
    // and replaced, so every new opening starts from Form_Load.
    const bool loaded = editor != nullptr && editor->isVisible();
    if (!loaded) {
      // One that was closed is done with.
      if (editor != nullptr) editor->deleteLater();
      editor = new frmAmexSettleSetup(state, parent);
      *open = editor;
    }
    editor->setIndex(index);
    editor->setShowObject(std::move(setup));
    // An editor that is already open just takes the new index and object, without reloading its
    // boxes.
    if (loaded) return true;
    editor->Form_Load();
    // exec blocks until the editor closes; show returns at once and leaves the editor open.
    if (modal) {
      editor->exec();
    } else {
      editor->show();
    }
    return true;
  };
}

}  // namespace pellmark
