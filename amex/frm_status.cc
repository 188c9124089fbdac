#include "amex/frm_status.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/settings.h"
#include "ui/designed_controls.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

constexpr float kStepSeconds = 2;

std::string TerminalEntry(const std::vector<std::string>& table, int32_t terminal) {
  if (terminal < 0 || static_cast<size_t>(terminal) >= table.size()) return "";
  return table[static_cast<size_t>(terminal)];
}

// Writes `record` over the first bytes of the file, creating it when needed
// and keeping whatever follows; a link in its place is not followed.
bool WriteFirstRecord(const std::string& path, std::string_view record) {
  int fd = -1;
  // Readable by the payment product, which may run as another user.
  if (OpenForWriting(path, O_WRONLY | O_CREAT, &fd, 0644) != kVbOk) return false;
  const bool written = ::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()) &&
                       ::fsync(fd) == 0;
  return ::close(fd) == 0 && written;
}

bool ReadFirstRecord(const std::string& path, std::string* record) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  record->assign(kSettleRecordLength, '\0');
  const ssize_t got = ::pread(fd, record->data(), record->size(), 0);
  ::close(fd);
  if (got < 0) return false;
  // A short answer reads as NULs past its end, which no tag can match.
  return true;
}

frmStatus* FindOpenStatus() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* status = qobject_cast<frmStatus*>(widget);
    if (status != nullptr && !status->Closed()) return status;
  }
  return nullptr;
}

}  // namespace

frmStatus::frmStatus(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("frmStatus");
  setWindowTitle("Status");
  setAttribute(Qt::WA_DeleteOnClose);
  UseDesignedFont(this);
  setFixedSize(TwipsToPixels(4680), TwipsToPixels(1800));
  QGroupBox* frame = AddFrame(this, "Frame1", "", {120, 60, 4440, 1020});
  lblStatus_ = AddLabel(frame, "lblStatus", "Status", {120, 240, 4200, 615});
  lblStatus_->setAlignment(Qt::AlignCenter);
  lblStatus_->setWordWrap(true);
  cmdClose_ = AddButton(this, "cmdClose", "&Close", {1740, 1200, 1215, 375});
  connect(cmdClose_, &QPushButton::clicked, this, &frmStatus::cmdClose_Click);
}

frmStatus* frmStatus::Load(QWidget* owner) {
  if (frmStatus* open = FindOpenStatus()) return open;
  QWidget* top = owner != nullptr ? owner->window() : nullptr;
  while (top != nullptr && top->parentWidget() != nullptr) top = top->parentWidget()->window();
  auto* status = new frmStatus(top);
  status->Form_Load();
  return status;
}

void frmStatus::Form_Load() { CenterForm(this); }

void frmStatus::cmdClose_Click() { close(); }

void frmStatus::closeEvent(QCloseEvent* event) {
  if (!cmdClose_->isEnabled()) {
    event->ignore();
    return;
  }
  // Out of the search at once: the next use loads a fresh window even
  // before this one is deleted.
  closed_ = true;
  event->accept();
}

void frmStatus::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (cmdClose_->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    cmdClose_Click();
    return;
  }
  QWidget::keyPressEvent(event);
}

std::string SettleRequest(const RunState& state, int32_t terminal) {
  std::string request = "<XML_FILE><XML_REQUEST><USER_ID>USER1</USER_ID><PROCESSOR_ID>";
  request += TerminalEntry(state.ProcessorIDs, terminal);
  request += "</PROCESSOR_ID><MERCH_NUM>";
  request += TerminalEntry(state.MerchantNumbers, terminal);
  request += "</MERCH_NUM><COMMAND>33</COMMAND></XML_REQUEST></XML_FILE>";
  request.resize(kSettleRecordLength, ' ');
  return request;
}

bool AuthCodeOf(std::string_view answer, std::string* auth_code) {
  static constexpr std::string_view kOpen = "<AUTH_CODE>";
  const size_t open = answer.find(kOpen);
  const size_t close = answer.find("</AUTH_CODE>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + kOpen.size()) {
    return false;
  }
  auth_code->assign(answer.substr(open + kOpen.size(), close - open - kOpen.size()));
  return true;
}

SettleRequestOutcome SendSettlementRequest(RunState& state, QWidget* owner) {
  if (frmStatus* open = FindOpenStatus(); open != nullptr && open->Waiting()) {
    // A second request would delete the answer the first one waits for.
    open->raise();
    return SettleRequestOutcome::kAlreadyWaiting;
  }
  state.ProductPath = ProductFolderSetting();
  const std::string request = SettleRequest(state, state.SelectedTerminal);

  QPointer<frmStatus> status = frmStatus::Load(owner);
  const auto show = [&status](const char* text) {
    if (status) status->lblStatus()->setText(QString::fromLatin1(text));
  };
  const auto finish = [&status](const QString& text, SettleRequestOutcome outcome) {
    if (status) {
      status->lblStatus()->setText(text);
      status->cmdClose()->setEnabled(true);
      status->setWaiting(false);
    }
    return outcome;
  };
  status->setWindowTitle("AMEX Settlement Status");
  show("Sending Settlement Command...");
  status->cmdClose()->setEnabled(false);
  status->setWaiting(true);
  status->show();
  Pause(kStepSeconds);

  const auto answer_path = [&state] { return ResolveInFolder(state.ProductPath, kSettleAnswerFileName); };
  // An answer left from an earlier exchange must not end this one's wait.
  if (FileExists(answer_path())) DeleteFile(answer_path());
  show("Waiting for Settlement Results...");
  Pause(kStepSeconds);

  if (!WriteFirstRecord(ResolveInFolder(state.ProductPath, kSettleRequestFileName), request)) {
    return finish("Unable to write the settlement request.", SettleRequestOutcome::kNotWritten);
  }

  static const char* const kWaitTexts[] = {"Waiting for Settlement Results...",
                                           "Waiting for Settlement Results......",
                                           "Waiting for Settlement Results........."};
  // Once the window that asked has gone (the program is ending), nobody
  // waits for the answer any more.
  const QPointer<QWidget> asking = owner != nullptr ? owner->window() : nullptr;
  const auto asker_gone = [&asking, owner] { return owner != nullptr && (!asking || !asking->isVisible()); };
  while (Exist(answer_path()) == 0) {
    if (QCoreApplication::closingDown() || asker_gone()) return finish("", SettleRequestOutcome::kQuit);
    for (const char* text : kWaitTexts) {
      show(text);
      Pause(kStepSeconds);
    }
  }

  std::string answer;
  std::string auth_code;
  if (!ReadFirstRecord(answer_path(), &answer) || !AuthCodeOf(answer, &auth_code)) {
    return finish("The settlement results could not be read.", SettleRequestOutcome::kAnswerUnusable);
  }
  return finish(FromRecordText(auth_code),
                SettleRequestOutcome::kAnswered);
}

}  // namespace pellmark
