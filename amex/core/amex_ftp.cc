/*
 * Wraps one FTP session with a stored host, user and password. Create hands out the object only
 * when the session reports ok. Connect fills the fields from its non-empty arguments and logs in
 * with them, PutData and PutFile upload over that login, and Disconnect closes it and empties the
 * fields. Prompts and failed logins reach the message sink, while setters report through
 * LastError. The password buffer is wiped before each replacement, on disconnect and on
 * destruction.
 */
#include "amex/core/amex_ftp.h"

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"

namespace pellmark {

std::unique_ptr<AmexFTP> AmexFTP::Create(MessageSink sink, AmexFtpError* error, const FtpLimits& limits) {
  // The constructor is private; success is judged on the session alone, and a failed object is
  // freed on return.
  std::unique_ptr<AmexFTP> ftp(new AmexFTP(std::move(sink), limits));
  if (ftp->session_.ok()) return ftp;
  if (error != nullptr) *error = {kAmexFtpNoInternet, "AmexFTP.Class_Initialize", "Cannot get Connection to WinInet.dll !"};
  return nullptr;
}

AmexFTP::~AmexFTP() { Wipe(PassWord_); }

// A password is wiped before another takes its place: a longer one would
// leave the old buffer unwiped.
void AmexFTP::Store(std::string* field, std::string_view v) {
  if (field == &PassWord_) Wipe(PassWord_);
  field->assign(v);
}

// Stores first and checks afterwards: a change while connected still takes effect, and only the
// return value and last_error_ tell of it, with a source such as "AmexFTP.Host".
int32_t AmexFTP::Change(std::string* field, std::string_view v, const char* member) {
  Store(field, v);
  if (!Connected()) return 0;
  last_error_ = {kAmexFtpChangeWhileConnected, std::string("AmexFTP.") + member,
                 "You cannot change this property while connected to an FTP server"};
  return kAmexFtpChangeWhileConnected;
}

int32_t AmexFTP::setHost(std::string_view v) { return Change(&Host_, v, "Host"); }
int32_t AmexFTP::setUser(std::string_view v) { return Change(&User_, v, "User"); }
int32_t AmexFTP::setPassWord(std::string_view v) { return Change(&PassWord_, v, "PassWord"); }

void AmexFTP::Tell(UserMessage message) const {
  if (sink_) sink_(message);
}

bool AmexFTP::Connect(std::string_view Host, std::string_view User, std::string_view PassWord) {
  // No prompt or message here: a second login while one is held is refused silently.
  if (Connected()) return false;
  if (Host.empty()) {
    Tell({"Please Supply a Host Address", kAmexFtpProgramTitle, UserMessage::kNoIcon});
  } else {
    Host_ = Host;
  }
  if (User.empty()) {
    Tell({"Please Supply a UserName", kAmexFtpProgramTitle, UserMessage::kNoIcon});
  } else {
    User_ = User;
  }
  if (!PassWord.empty()) Store(&PassWord_, PassWord);
  // With empty arguments these are the stored values, which may themselves be empty; the login is
  // still tried.
  if (session_.Login(Host_, User_, PassWord_)) return true;
  std::string text = "Cannot Connect to " + Host_ + " using User and Password Parameters\r\n";
  // The server's words explain a refusal; after a silence or a dropped line
  // its last reply (a greeting, say) would only mislead.
  if (session_.refused()) text += session_.last_reply() + "\r\n";
  Tell({text, "Connect Error", UserMessage::kCritical});
  return false;
}

bool AmexFTP::PutData(std::string_view contents, const std::string& ServerFileAndPath, int32_t TransferType) {
  FtpTransferType type = FtpTransferType::kDefault;
  // Any other TransferType keeps the session's default.
  if (TransferType == 1) type = FtpTransferType::kAscii;
  if (TransferType == 2) type = FtpTransferType::kBinary;
  return session_.Upload(contents, ServerFileAndPath, type);
}

bool AmexFTP::PutFile(const std::string& LocalFileAndPath, const std::string& ServerFileAndPath,
                      int32_t TransferType) {
  // The file may be a plain submission copy.
  std::string contents;
  const WipeOnExit wipe_contents(contents);
  // The connection is checked before reading, so nothing is read when not connected; contents is
  // wiped on every return.
  if (!Connected() || !ReadWholeFile(LocalFileAndPath, &contents)) return false;
  return PutData(contents, ServerFileAndPath, TransferType);
}

bool AmexFTP::Disconnect() {
  session_.Close();
  Host_.clear();
  User_.clear();
  Wipe(PassWord_);
  return false;
}

}  // namespace pellmark
