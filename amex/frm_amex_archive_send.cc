// The archive window's Send to Amex: the window side of a re-submission.
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "amex/core/archive_send.h"
#include "amex/frm_amex_archive.h"
#include "amex/frm_inet.h"
#include "amex/frm_status.h"
#include "amex/core/submission_file.h"
#include "platform/vb.h"
#include "ui/message_box.h"
#include "ui/shared_procedures.h"
#include "ui/void_recovery.h"

namespace pellmark {
namespace {

// Converts from the local 8-bit encoding with an explicit length, so the text need not end at a
// zero byte.
QString Local(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

// What a send needs of the windows, on the archive window.
class ArchiveWindowView : public ArchiveSendView {
 public:
  ArchiveWindowView(QWidget* window, QPushButton* display, QPushButton* report)
      : window_(window), display_(display), report_(report) {}

  // Only Display and Batch Report are switched; Send to Amex is left as it is during a send.
  void SetCommandsEnabled(bool enabled) override {
    display_->setEnabled(enabled);
    report_->setEnabled(enabled);
  }
  void ShowStatus(const std::string& text) override {
    // Each status text opens a new frmStatus. status_ tracks only the latest one and turns null
    // once that window is deleted.
    status_ = frmStatus::Load(window_);
    status_->lblStatus()->setText(Local(text));
    status_->show();
  }
  void UnloadStatus() override {
    // A settlement request still waiting keeps the window it reports in.
    if (status_ && !status_->Waiting()) status_->close();
  }
  void Pause(float seconds) override { pellmark::Pause(seconds); }
  // Only kCritical gets the critical box; any other icon gets a plain one.
  void ShowMessage(const UserMessage& message) override {
    const QString title = Local(message.title);
    const QString text = Local(message.text);
    if (message.icon == UserMessage::kCritical) {
      MessageBox::critical(window_, title, text);
    } else {
      MessageBox::plain(window_, title, text);
    }
  }
  uintptr_t DialParentWindow() override {
    // Each call replaces, and so destroys, the previous frmInet. The view lives only inside
    // cmdSend_Click, so the last frmInet goes when the send returns.
    inet_ = std::make_unique<frmInet>();
    return inet_->Handle();
  }

 private:
  QWidget* const window_;
  QPushButton* const display_;
  QPushButton* const report_;
  QPointer<frmStatus> status_;
  std::unique_ptr<frmInet> inet_;
};

}  // namespace

std::string frmAmexArchive::SelectedArchiveName() const {
  // With nothing selected, currentRow() is -1, which gives entry 0, the empty name; a row past the
  // stored entries also gives an empty name.
  const size_t index = static_cast<size_t>(lstBatchArchive_->currentRow() + 1);
  return index < ArchiveFiles_.size() ? ArchiveFiles_[index] : "";
}

bool frmAmexArchive::CloseAmexArchiveFile() {
  // The terminal index comes from TerminalIndex_, set when the last selection's details were
  // shown.
  return pellmark::CloseAmexArchiveFile(state_, SelectedArchiveName(), static_cast<int16_t>(Val(TerminalIndex_)));
}

void frmAmexArchive::cmdSend_Click() {
  // An unresolved interrupted void stops the send before any view or backend is set up.
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), ArchiveFolder() + SelectedArchiveName())) return;
  ArchiveWindowView view(this, cmdDisplay_, cmdBatchReport_);
  // A test backend set through the seam takes precedence over the platform's default.
  DialupBackend& backend = dialup_backend_ != nullptr ? *dialup_backend_ : DefaultDialupBackend();
  SendArchiveToAmex(state_, SelectedArchiveName(), static_cast<int16_t>(Val(TerminalIndex_)), view, backend);
}

}  // namespace pellmark
