#include "amex/frm_status.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <tuple>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "platform/veve32.h"
#include "settlement/settings.h"
#include "ui/designed_controls.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

constexpr float kStepSeconds = 2;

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
  int fd = -1;
  if (OpenRegularFile(path, O_RDONLY, &fd) != kVbOk) return false;
  record->assign(kSettleRecordLength, '\0');
  const ssize_t got = ::pread(fd, record->data(), record->size(), 0);
  ::close(fd);
  if (got < 0) return false;
  // A short answer reads as NULs past its end, which no tag can match.
  return true;
}

// Every entry of `folder` named like the answer file in any letter case,
// folders aside: to the product, whose file names ignore case, each of them
// is its answer.
std::vector<std::string> AnswerFilesIn(const std::string& folder) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string wanted = UCase(kSettleAnswerFileName);
  std::vector<std::string> paths;
  for (const std::string& name : ListFolder(folder)) {
    struct stat st;
    const std::string path = base + name;
    if (UCase(name) == wanted && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) paths.push_back(path);
  }
  return paths;
}

// Removes every answer left from an earlier exchange; false when one of them
// is still there.
bool RemoveEarlierAnswers(const std::string& folder) {
  for (const std::string& path : AnswerFilesIn(folder)) DeleteFile(path);
  return AnswerFilesIn(folder).empty();
}

std::optional<timespec> ModifiedAt(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

// True when `path` was written no earlier than `since` (always, when that is
// unknown). Both stamps come from the same file system, so its clock and its
// granularity hold for both: an answer in the request's own tick counts.
bool WrittenSince(const std::string& path, const std::optional<timespec>& since) {
  if (!since) return true;
  const std::optional<timespec> at = ModifiedAt(path);
  return at && std::tie(at->tv_sec, at->tv_nsec) >= std::tie(since->tv_sec, since->tv_nsec);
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
  QWidget* showing = owner != nullptr ? owner->window() : nullptr;
  frmStatus* status = FindOpenStatus();
  if (status == nullptr) {
    status = new frmStatus(showing);
    status->Form_Load();
  } else if (showing != nullptr && status->parentWidget() != showing && !status->Waiting()) {
    // Kept above the window that shows it now; above the one that showed
    // it before, a modal window would hide it.
    status->setParent(showing, status->windowFlags());
    status->Form_Load();
  }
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

  // An answer left from an earlier exchange would end this one's wait at
  // once: while one remains, the request does not go out.
  if (!RemoveEarlierAnswers(state.ProductPath)) {
    return finish("Unable to remove the earlier settlement results.", SettleRequestOutcome::kStaleAnswer);
  }
  show("Waiting for Settlement Results...");
  Pause(kStepSeconds);

  const std::string request_path = ResolveInFolder(state.ProductPath, kSettleRequestFileName);
  if (!WriteFirstRecord(request_path, request)) {
    return finish("Unable to write the settlement request.", SettleRequestOutcome::kNotWritten);
  }
  // Only an answer written since the request is this request's answer.
  const std::optional<timespec> asked = ModifiedAt(request_path);
  const auto answer_path = [&state] { return ResolveInFolder(state.ProductPath, kSettleAnswerFileName); };
  const auto answered = [&answer_path, &asked] {
    const std::string path = answer_path();
    return Exist(path) != 0 && WrittenSince(path, asked);
  };

  static const char* const kWaitTexts[] = {"Waiting for Settlement Results...",
                                           "Waiting for Settlement Results......",
                                           "Waiting for Settlement Results........."};
  // Once the window that asked has gone (the program is ending), nobody
  // waits for the answer any more.
  const QPointer<QWidget> asking = owner != nullptr ? owner->window() : nullptr;
  const auto asker_gone = [&asking, owner] { return owner != nullptr && (!asking || !asking->isVisible()); };
  while (!answered()) {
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
