// Sending an archived Amex settlement file to American Express once more:
// build the enciphered submission copy, dial the phonebook entry "AMEX", log
// in to the terminal's Amex host by FTP, decipher the copy into memory,
// upload it as ASCII, and on every way out delete the copy, close the FTP
// login and hang up the line that was dialled. Nothing else changes: no
// setting, database row or archive.
#ifndef PELLMARK_AMEX_CORE_ARCHIVE_SEND_H_
#define PELLMARK_AMEX_CORE_ARCHIVE_SEND_H_

#include <cstdint>
#include <string>

#include "amex/core/user_message.h"
#include "platform/dialup.h"
#include "platform/ftp.h"
#include "settlement/run_state.h"

namespace pellmark {

inline constexpr char kAmexDialEntry[] = "AMEX";
inline constexpr char kDialingStatus[] = "Dialing into Amex Network.  Please Wait...";
inline constexpr char kLoggingInStatus[] = "Logging into Amex Network. Please Wait...";
inline constexpr char kSendingStatus[] = "Sending AMEX batch file.  Please Wait...";

// What a send asks of the archive window, in the order the send needs it.
class ArchiveSendView {
 public:
  virtual ~ArchiveSendView() = default;
  // Enables or disables the Display and Batch Report commands.
  virtual void SetCommandsEnabled(bool enabled) = 0;
  // Puts `text` in the status window and shows it without waiting.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void UnloadStatus() = 0;
  // Waits while the window system runs.
  virtual void Pause(float seconds) = 0;
  // Shows a box (OK button) and returns when it is closed.
  virtual void ShowMessage(const UserMessage& message) = 0;
  // The handle of a fresh hidden window, the parent of the dial.
  virtual uintptr_t DialParentWindow() = 0;
};

enum class ArchiveSendOutcome {
  kNoFtpClient,       // the FTP client could not be created; nothing was done
  kCopyNotBuilt,      // "Unable to close Amex file for submission."
  kDialFailed,        // the dial-up box was shown
  kLoginFailed,       // the "Connect Error" box was shown
  kDecipherFailed,    // "Decryption failed. ..."
  kUploadFailed,      // "Batch file was not submitted to Amex." ...
  kSent,              // "Batch Sent Successfully." ...
};

// The remote file name: trimmed password, ".", trimmed user name.
std::string AmexRemoteFileName(const std::string& password, const std::string& user);

// Sends archive `archive_name` of terminal `terminal_index`. state.ProductPath
// is first read afresh from the setting Path (the program folder when empty).
// `backend` carries the dial; `limits` bound the login and the upload, so a
// host that stalls ends the send as a failed upload or login.
ArchiveSendOutcome SendArchiveToAmex(RunState& state, const std::string& archive_name, int16_t terminal_index,
                                     ArchiveSendView& view, DialupBackend& backend,
                                     const FtpLimits& limits = FtpLimits());

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_ARCHIVE_SEND_H_
