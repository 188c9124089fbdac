#include "testing/ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/file_ops.h"

namespace pellmark::testing {
namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Starts `args` with its standard streams on /dev/null; its pid, or -1.
pid_t SpawnQuietly(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs `args` to its end; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& args) {
  pid_t pid = SpawnQuietly(args);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A port nobody listens on right now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool Answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr = Loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string FtpServer::Unavailable() {
  static const std::string reason = [] {
    if (access(kPython, X_OK) != 0) return std::string("/usr/bin/python3 is missing");
    if (RunQuietly({kPython, "-c", "import pyftpdlib"}) != 0) return std::string("pyftpdlib is missing");
    return std::string();
  }();
  return reason;
}

FtpServer::FtpServer(const std::string& user, const std::string& password) {
  mkdir(home().c_str(), 0700);
  if (!Unavailable().empty()) return;
  port_ = FreePort();
  if (port_ == 0) return;
  std::vector<std::string> args = {kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_),
                                   "-w", "-d", home(), "-u", user, "-P", password};
  pid_ = SpawnQuietly(args);
  if (pid_ < 0) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Answers(port_)) {
      running_ = true;
      return;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FtpServer::~FtpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string FtpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

bool FtpServer::HasFile(const std::string& name) const { return FileExists(home() + "/" + name); }

std::string FtpServer::ReadFile(const std::string& name) const {
  std::string contents;
  ReadWholeFile(home() + "/" + name, &contents);
  return contents;
}

}  // namespace pellmark::testing
