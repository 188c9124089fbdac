#include "amex/core/archive_send.h"

#include <memory>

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

constexpr int32_t kFtpAscii = 1;
constexpr float kStatusPause = 2;


}  // namespace

std::string AmexRemoteFileName(const std::string& password, const std::string& user) {
  return Trim(password) + "." + Trim(user);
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

  view.ShowStatus(kDialingStatus);
  view.Pause(kStatusPause);
  if (dial_up.StartDUN(view.DialParentWindow(), kAmexDialEntry) != 0) {
    view.UnloadStatus();
    DeleteFile(work);
    view.SetCommandsEnabled(true);
    return ArchiveSendOutcome::kDialFailed;
  }

  view.ShowStatus(kLoggingInStatus);
  view.Pause(kStatusPause);
  const TlrAmexSettleSetup& settle = *state.gCreditSetup->TlrAmexSettleSetup();
  if (!ftp->Connect(Trim(settle.HostURL()), Trim(settle.Username()), Trim(settle.PassWord()))) {
    view.UnloadStatus();
    dial_up.HangUp();
    DeleteFile(work);
    view.SetCommandsEnabled(true);
    return ArchiveSendOutcome::kLoginFailed;
  }

  const std::string remote = AmexRemoteFileName(settle.PassWord(), settle.Username());
  view.ShowStatus(kSendingStatus);
  view.Pause(kStatusPause);
  std::string plain;
  if (!state.card_data().ReadBatchFileDeciphered(work, &plain, nullptr, kAmexRecordLength)) {
    view.UnloadStatus();
    view.ShowMessage({"Decryption failed. Please make sure you have the correct Encryption keys installed.",
                      "Decryption Error", UserMessage::kCritical});
    DeleteFile(work);
    ftp->Disconnect();
    dial_up.HangUp();
    view.SetCommandsEnabled(true);
    return ArchiveSendOutcome::kDecipherFailed;
  }

  const bool sent = ftp->PutData(plain, remote, kFtpAscii);
  Wipe(plain);
  view.UnloadStatus();
  if (sent) {
    view.ShowMessage({"Batch Sent Successfully.\r\nContact American Express to confirm file delivery.",
                      "Amex Submission Status", UserMessage::kNoIcon});
  } else {
    view.ShowMessage({"Batch file was not submitted to Amex.\r\nPlease try again later.", "Amex Submission Status",
                      UserMessage::kCritical});
  }
  DeleteFile(work);
  ftp->Disconnect();
  dial_up.HangUp();
  view.SetCommandsEnabled(true);
  return sent ? ArchiveSendOutcome::kSent : ArchiveSendOutcome::kUploadFailed;
}

}  // namespace pellmark
