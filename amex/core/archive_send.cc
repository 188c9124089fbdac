/*
 * Runs one resend of an archived settlement file in a fixed order: build the enciphered work copy,
 * dial, log in, decipher the copy into memory and upload it as ASCII, with a status text and a
 * pause before each of the last three steps. A SendCleanup guard is created only once the copy
 * exists. On every later return it deletes the copy, disconnects the FTP client, hangs up a
 * dialled line and re-enables the view's commands. Buffers holding the password, the remote name
 * or the plain copy are wiped on exit.
 */
#include "amex/core/archive_send.h"

#include <memory>
#include <string_view>
#include <utility>

#include "amex/core/amex_ftp.h"
#include "amex/core/submission_file.h"
#include "amex/core/win_inet.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/settings.h"

namespace pellmark {
namespace {

// Passed to AmexFTP::PutData, where 1 selects ASCII.
constexpr int32_t kFtpAscii = 1;
constexpr float kStatusPause = 2;

// What every way out of a send attempt does: the copy goes, the login ends
// (its password wiped), a dialled line is hung up, the commands come back.
class SendCleanup {
 public:
  // Declared after the dial-up object and the FTP client, so it is destroyed first and both still
  // exist when its destructor uses them.
  SendCleanup(ArchiveSendView& view, WinInet& dial_up, AmexFTP& ftp, std::string work)
      : view_(view), dial_up_(dial_up), ftp_(ftp), work_(std::move(work)) {}
  ~SendCleanup() {
    DeleteFile(work_);
    ftp_.Disconnect();
    // Only a line that StartDUN reported dialled is hung up; a failed dial leaves nothing to hang
    // up.
    if (dialled_) dial_up_.HangUp();
    view_.SetCommandsEnabled(true);
  }
  SendCleanup(const SendCleanup&) = delete;
  SendCleanup& operator=(const SendCleanup&) = delete;

  void Dialled() { dialled_ = true; }

 private:
  ArchiveSendView& view_;
  WinInet& dial_up_;
  AmexFTP& ftp_;
  const std::string work_;
  bool dialled_ = false;
};

}  // namespace

std::string AmexRemoteFileName(const std::string& password, const std::string& user) {
  // Built in place: the name holds the password, and an intermediate copy
  // would be freed unwiped.
  const std::string_view pass = TrimView(password), name = TrimView(user);
  std::string remote;
  // The exact size is reserved so the appends never reallocate and free a buffer already holding
  // part of the password; for example " pw " and " u " give "pw.u".
  remote.reserve(pass.size() + 1 + name.size());
  remote.append(pass).append(".").append(name);
  return remote;
}

ArchiveSendOutcome SendArchiveToAmex(RunState& state, const std::string& archive_name, int16_t terminal_index,
                                     ArchiveSendView& view, DialupBackend& backend, const FtpLimits& limits) {
  state.ProductPath = ProductFolderSetting();

  MessageSink sink = [&view](const UserMessage& message) { view.ShowMessage(message); };
  WinInet dial_up(backend, sink);
  std::unique_ptr<AmexFTP> ftp = AmexFTP::Create(sink, nullptr, limits);
  if (!ftp) return ArchiveSendOutcome::kNoFtpClient;

  view.SetCommandsEnabled(false);
  const std::string work = AmexWorkFilePath(state.ProductPath);
  if (!CloseAmexArchiveFile(state, archive_name, terminal_index)) {
    // The commands stay off: this archive cannot be sent as it is.
    view.ShowMessage({"Unable to close Amex file for submission.", "Amex File Error", UserMessage::kCritical});
    return ArchiveSendOutcome::kCopyNotBuilt;
  }

  SendCleanup cleanup(view, dial_up, *ftp, work);
  view.ShowStatus(kDialingStatus);
  view.Pause(kStatusPause);
  // A nonzero result is a failed dial; its box reaches the view through the shared sink.
  if (dial_up.StartDUN(view.DialParentWindow(), kAmexDialEntry) != 0) {
    view.UnloadStatus();
    return ArchiveSendOutcome::kDialFailed;
  }
  cleanup.Dialled();

  view.ShowStatus(kLoggingInStatus);
  view.Pause(kStatusPause);
  // Loaded for terminal_index into state.gCreditSetup by CloseAmexArchiveFile above, so this
  // dereference relies on that call having succeeded.
  const TlrAmexSettleSetup& settle = *state.gCreditSetup->TlrAmexSettleSetup();
  std::string password(TrimView(settle.PassWord()));
  const WipeOnExit wipe_password(password);
  if (!ftp->Connect(Trim(settle.HostURL()), Trim(settle.Username()), password)) {
    view.UnloadStatus();
    return ArchiveSendOutcome::kLoginFailed;
  }

  // Takes the untrimmed setup values; AmexRemoteFileName trims them itself.
  std::string remote = AmexRemoteFileName(settle.PassWord(), settle.Username());
  const WipeOnExit wipe_remote(remote);
  view.ShowStatus(kSendingStatus);
  view.Pause(kStatusPause);
  std::string plain;
  const WipeOnExit wipe_plain(plain);
  if (!state.card_data().ReadBatchFileDeciphered(work, &plain, nullptr, kAmexRecordLength)) {
    view.UnloadStatus();
    view.ShowMessage({"Decryption failed. Please make sure you have the correct Encryption keys installed.",
                      "Decryption Error", UserMessage::kCritical});
    return ArchiveSendOutcome::kDecipherFailed;
  }

  const bool sent = ftp->PutData(plain, remote, kFtpAscii);
  // Wiped at once, before the result box waits on the user, instead of only when its guard runs at
  // scope exit.
  Wipe(plain);
  view.UnloadStatus();
  if (sent) {
    view.ShowMessage({"Batch Sent Successfully.\r\nContact American Express to confirm file delivery.",
                      "Amex Submission Status", UserMessage::kNoIcon});
  } else {
    view.ShowMessage({"Batch file was not submitted to Amex.\r\nPlease try again later.", "Amex Submission Status",
                      UserMessage::kCritical});
  }
  return sent ? ArchiveSendOutcome::kSent : ArchiveSendOutcome::kUploadFailed;
}

}  // namespace pellmark
