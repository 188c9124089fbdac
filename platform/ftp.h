// One FTP login and its uploads, over libcurl. The session never logs what it
// sends (the password would show), keeps the server's last reply line for
// messages, and uploads bytes from memory exactly as given: an ASCII transfer
// only tells the server "TYPE A", so lines already ending in CR LF go out
// unchanged.
#ifndef PELLMARK_PLATFORM_FTP_H_
#define PELLMARK_PLATFORM_FTP_H_

#include <chrono>
#include <string>
#include <string_view>

namespace pellmark {

enum class FtpTransferType : int {
  kDefault = 0,  // whatever the server has (binary for this client)
  kAscii = 1,
  kBinary = 2,
};

// How long a session waits on its peer. Every wait has an end: a server that
// stops answering, or stops taking the data, ends the call as a failure.
struct FtpLimits {
  // Reaching the server and logging in.
  std::chrono::seconds connect{60};
  // Waiting for one reply, or a transfer moving less than a byte a second.
  std::chrono::seconds stall{60};
  // One login or one upload from start to end; long enough for a large
  // batch over a slow dial-up line.
  std::chrono::seconds total{1200};
};

class FtpSession {
 public:
  explicit FtpSession(const FtpLimits& limits = FtpLimits());
  // Closes the connection when one is held.
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // False when the transfer library could not be set up; nothing works then.
  bool ok() const { return curl_ != nullptr; }

  // Logs in to `host` (a name or address, optionally ":port"; port 21 when
  // none) with `user` and `password`, active-mode transfers: the data
  // connection of an upload is taken only from the address the login reached,
  // so a third host that connects to the announced port first fails the
  // upload instead of receiving the data. False when a
  // connection is already held, the host text is not a plain host, the user
  // or password holds CR, LF or NUL, the server cannot be reached or the
  // login is refused.
  bool Login(const std::string& host, const std::string& user, const std::string& password);
  bool connected() const { return connected_; }

  // Stores `bytes` as `remote_name` in the login's current folder. False when
  // not connected, the name is empty or holds CR, LF or NUL, or the server
  // refuses or breaks off the transfer.
  bool Upload(std::string_view bytes, const std::string& remote_name, FtpTransferType type);

  // Ends the connection (QUIT); harmless when none is held.
  void Close();

  // The server's last reply line of the last Login or Upload ("" when the
  // server did not answer at all, e.g. nobody listens on the port).
  const std::string& last_reply() const { return last_reply_; }
  // True when the last Login or Upload failed because the server said no:
  // its last reply is a refusal (4xx or 5xx). False for a success, and for
  // a server that could not be reached, fell silent or dropped the line.
  bool refused() const { return refused_; }

 private:
  static size_t OnReplyLine(char* data, size_t size, size_t count, void* self);
  bool Perform();
  void SetLimits();

  const FtpLimits limits_;
  void* curl_ = nullptr;  // CURL*, kept for the connection's life
  std::string base_url_;
  std::string server_address_;  // the numeric address the login reached
  std::string last_reply_;
  bool refused_ = false;
  bool connected_ = false;
};

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FTP_H_
