// AmexFTP: the FTP client of the Amex re-submission. One session for the
// object's life, at most one login at a time, one upload call. A failed
// login is explained through the message sink; everything else reports only
// through results and error numbers. The password is never put in a message.
#ifndef PELLMARK_AMEX_CORE_AMEX_FTP_H_
#define PELLMARK_AMEX_CORE_AMEX_FTP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "amex/core/user_message.h"
#include "platform/ftp.h"

namespace pellmark {

// Error numbers of the client (component errors).
inline constexpr int32_t kAmexFtpNoInternet = static_cast<int32_t>(0x800407D8);
inline constexpr int32_t kAmexFtpChangeWhileConnected = static_cast<int32_t>(0x800407D7);

// Title of the boxes that ask for a missing host or user name.
inline constexpr char kAmexFtpProgramTitle[] = "Corvane";

struct AmexFtpError {
  int32_t number = 0;
  std::string source;  // class and member
  std::string description;
};

class AmexFTP {
 public:
  // Null, with *error filled (kAmexFtpNoInternet), when the transfer library
  // cannot be opened. `sink` receives the client's message boxes; `limits`
  // bound every wait on the host.
  static std::unique_ptr<AmexFTP> Create(MessageSink sink, AmexFtpError* error = nullptr,
                                         const FtpLimits& limits = FtpLimits());
  AmexFTP(const AmexFTP&) = delete;
  AmexFTP& operator=(const AmexFTP&) = delete;
  // Wipes the password.
  ~AmexFTP();

  const std::string& Host() const { return Host_; }
  const std::string& User() const { return User_; }
  const std::string& PassWord() const { return PassWord_; }
  // Each setter stores the value; while connected it also returns
  // kAmexFtpChangeWhileConnected (0 otherwise).
  int32_t setHost(std::string_view v);
  int32_t setUser(std::string_view v);
  int32_t setPassWord(std::string_view v);
  bool Connected() const { return session_.connected(); }

  // Logs in. False at once when connected. An empty Host or User is asked
  // for through the sink and the stored one is kept; an empty PassWord keeps
  // the stored one. A refused or failed login hands the "Connect Error" box
  // (host and, when the server refused the login, its reply) to the sink.
  bool Connect(std::string_view Host = {}, std::string_view User = {}, std::string_view PassWord = {});
  // Uploads `contents` as `ServerFileAndPath`; TransferType 1 is ASCII, 2
  // binary, 0 the default. False when not connected or the upload fails; no
  // message either way.
  bool PutData(std::string_view contents, const std::string& ServerFileAndPath, int32_t TransferType = 0);
  // The same with the bytes of a local file as they are.
  bool PutFile(const std::string& LocalFileAndPath, const std::string& ServerFileAndPath,
               int32_t TransferType = 0);
  // Ends the login when one is held and empties Host, User and PassWord
  // (the password wiped). Always false.
  bool Disconnect();

  const AmexFtpError& LastError() const { return last_error_; }

 private:
  AmexFTP(MessageSink sink, const FtpLimits& limits) : sink_(std::move(sink)), session_(limits) {}
  void Store(std::string* field, std::string_view v);
  int32_t Change(std::string* field, std::string_view v, const char* member);
  void Tell(UserMessage message) const;

  MessageSink sink_;
  FtpSession session_;
  std::string Host_, User_, PassWord_;
  AmexFtpError last_error_;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_AMEX_FTP_H_
