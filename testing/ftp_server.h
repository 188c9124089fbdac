// A real FTP server on 127.0.0.1 for tests: pyftpdlib run by /usr/bin/python3
// on a free port, with one user who may write into a fresh temporary home.
// Started by the constructor, stopped by the destructor.
#ifndef PELLMARK_TESTING_FTP_SERVER_H_
#define PELLMARK_TESTING_FTP_SERVER_H_

#include <sys/types.h>

#include <string>

#include "testing/temp_dir.h"

namespace pellmark::testing {

class FtpServer {
 public:
  // Why a test cannot have a server here ("" when it can): /usr/bin/python3
  // or its pyftpdlib module is missing. Tests GTEST_SKIP on a non-empty text.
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

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_FTP_SERVER_H_
