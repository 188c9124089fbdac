// Real FTP servers on 127.0.0.1 for tests, run by /usr/bin/python3 on a free
// port: pyftpdlib with one user who may write into a fresh temporary home,
// and a misbehaving server that stops answering at a chosen point. Each is
// started by its constructor and stopped by its destructor.
#ifndef PELLMARK_TESTING_FTP_SERVER_H_
#define PELLMARK_TESTING_FTP_SERVER_H_

#include <sys/types.h>

#include <string>

#include "testing/temp_dir.h"

namespace pellmark::testing {

class FtpServer {
 public:
  // Why a test cannot have a server here ("" when it can): /usr/bin/python3
  // or its pyftpdlib module is missing. Tests hand it to PeerPresent.
  static std::string Unavailable();

  FtpServer(const std::string& user, const std::string& password);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // True once the server answers on port().
  bool running() const { return running_; }
  int port() const { return port_; }
  // "127.0.0.1:<port>", as a host text the FTP client takes.
  std::string host() const;
  // The user's home folder and a file in it.
  std::string home() const { return dir_.File("home"); }
  bool HasFile(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool running_ = false;
};

// A server that takes any login and then misbehaves. It never lets go by
// itself for a minute, so a client that waits on it without a limit is
// still waiting when a test gives up on it.
class StallingFtpServer {
 public:
  enum class Stall {
    kSilentAfterGreeting,  // greets, then answers nothing
    kHangsUpAfterGreeting,  // greets, then drops the connection at the first command
    kNeverReadsData,  // takes the upload's data connection and never reads it or answers
    // A third host (127.0.0.2) connects to the data port that the client
    // announces before the server does, and keeps what it is sent; the
    // server then takes the upload as usual and says it is stored.
    kThirdHostTakesData,
  };

  // `spy_file` (kThirdHostTakesData): where the third host writes what it
  // received once the client lets go of it.
  explicit StallingFtpServer(Stall stall, const std::string& spy_file = "");
  ~StallingFtpServer();
  StallingFtpServer(const StallingFtpServer&) = delete;
  StallingFtpServer& operator=(const StallingFtpServer&) = delete;

  bool running() const { return pid_ > 0; }
  std::string host() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_FTP_SERVER_H_
