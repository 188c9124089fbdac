/*
 * Runs FTP servers as child Python processes. SpawnQuietly forks and execs with standard streams
 * on /dev/null, and FreePort asks the kernel for a loopback port. StartAnswering then polls that
 * port until the child accepts a connection, exits, or 15 seconds pass. FtpServer runs pyftpdlib
 * with a writable home once Unavailable reports nothing missing, and StallingFtpServer runs the
 * embedded script in one stall mode. Each destructor sends SIGTERM and reaps its child.
 */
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
  // fork returns 0 in the child, which goes on below; the parent gets the child's pid, or -1 when
  // fork failed.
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
  // execv returns only on failure; _exit(127) then ends the child without running atexit handlers
  // or flushing the stdio buffers copied from the parent.
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs `args` to its end; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& args) {
  pid_t pid = SpawnQuietly(args);
  int status = 0;
  // A child ended by a signal also gives -1.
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
  // Binding port 0 makes the kernel choose a port, which getsockname reads back. 0 is returned on
  // any failure, and the callers then start nothing.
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
  // Only a completed connection counts, so a port with no listener fails at once with a refusal.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// Starts `args` and waits until it answers on `port`; its pid, or -1 when it
// ends or stays silent.
pid_t StartAnswering(const std::vector<std::string>& args, int port) {
  pid_t pid = SpawnQuietly(args);
  if (pid < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // Answering is checked before reaping, so a server that is up wins. A child that has already
    // exited is reaped by the WNOHANG wait and gives -1.
    if (Answers(port)) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On timeout the silent child is terminated and reaped, so no zombie stays behind.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

void Stop(pid_t pid) {
  // A pid of 0 or -1 means nothing was started, and kill with either would signal a whole process
  // group or every process, so both are skipped.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// One connection at a time: greets, takes any login, and stalls where argv[2]
// says. A held connection is let go when the client leaves or after a minute.
constexpr char kStallingServer[] = R"py(
import os, socket, sys, threading, time
port, stall, spy_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(8)
REPLIES = {"USER": "331 password please", "PASS": "230 logged in", "PWD": '257 "/"', "QUIT": "221 bye"}

def hold(control, until):
    while time.monotonic() < until:
        control.settimeout(until - time.monotonic())
        try:
            if not control.recv(4096):
                return
        except socket.timeout:
            return

def data_address(verb, arg):
    if verb == "EPRT":
        parts = arg.split(arg[0])
        return parts[2], int(parts[3])
    n = arg.split(",")
    return ".".join(n[:4]), int(n[4]) * 256 + int(n[5])

def spy_on(address):
    spy = socket.socket()
    spy.bind(("127.0.0.2", 0))
    spy.connect(address)
    def keep():
        got = b""
        spy.settimeout(30)
        try:
            while True:
                chunk = spy.recv(65536)
                if not chunk:
                    break
                got += chunk
        except OSError:
            pass
        with open(spy_file + ".part", "wb") as out:
            out.write(got)
        os.rename(spy_file + ".part", spy_file)
    threading.Thread(target=keep, daemon=True).start()

def store_anyway(control, address):
    control.sendall(b"150 send it\r\n")
    try:
        data = socket.create_connection(address, timeout=2)
        while data.recv(65536):
            pass
        data.close()
    except OSError:
        pass
    control.sendall(b"226 stored\r\n")

def serve(control):
    until = time.monotonic() + 60
    control.sendall(b"220 ready\r\n")
    if stall == "silent":
        return hold(control, until)
    address = None
    for raw in control.makefile("rb"):
        if stall == "hangup":
            return
        verb, _, arg = raw.decode("latin-1").strip().partition(" ")
        verb = verb.upper()
        if verb in ("EPRT", "PORT"):
            address = data_address(verb, arg)
            if stall == "spy":
                spy_on(address)
        if verb == "STOR" and address and stall == "spy":
            store_anyway(control, address)
            continue
        if verb == "STOR" and address:
            control.sendall(b"150 send it\r\n")
            data = socket.socket()
            data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            data.connect(address)
            hold(control, until)
            data.close()
            return
        control.sendall((REPLIES.get(verb, "200 ok") + "\r\n").encode())
        if verb == "QUIT":
            return

while True:
    control, _ = server.accept()
    try:
        serve(control)
    except OSError:
        pass
    control.close()
)py";

const char* StallName(StallingFtpServer::Stall stall) {
  // Gives the word the script compares with argv[2]. "never-reads" matches none of the script's
  // checks, so a STOR reaches the branch that connects the data socket with a small receive buffer
  // and then holds the control connection.
  switch (stall) {
    case StallingFtpServer::Stall::kSilentAfterGreeting: return "silent";
    case StallingFtpServer::Stall::kHangsUpAfterGreeting: return "hangup";
    case StallingFtpServer::Stall::kNeverReadsData: return "never-reads";
    case StallingFtpServer::Stall::kThirdHostTakesData: return "spy";
  }
  // Reached only for a value outside the enum; an empty mode then behaves in the script like
  // "never-reads".
  return "";
}

}  // namespace

std::string FtpServer::Unavailable() {
  // A function-local static, so the checks run once per process on the first call and every later
  // call returns the same reason.
  static const std::string reason = [] {
    if (access(kPython, X_OK) != 0) return std::string("/usr/bin/python3 is missing");
    // Any non-zero exit from python3 -c "import pyftpdlib", including failure to start it, counts
    // as missing.
    if (RunQuietly({kPython, "-c", "import pyftpdlib"}) != 0) return std::string("pyftpdlib is missing");
    return std::string();
  }();
  return reason;
}

FtpServer::FtpServer(const std::string& user, const std::string& password) {
  // The home folder is made before the availability check, so home() names an existing folder even
  // when no server starts; mkdir's result is ignored.
  mkdir(home().c_str(), 0700);
  if (!Unavailable().empty()) return;
  port_ = FreePort();
  if (port_ == 0) return;
  // pyftpdlib's options: -i the interface, -p the port, -w write permission, -d the root folder,
  // -u and -P the single user's name and password.
  pid_ = StartAnswering({kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-w", "-d",
                         home(), "-u", user, "-P", password},
                        port_);
  running_ = pid_ > 0;
}

FtpServer::~FtpServer() { Stop(pid_); }

std::string FtpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

bool FtpServer::HasFile(const std::string& name) const { return FileExists(home() + "/" + name); }

std::string FtpServer::ReadFile(const std::string& name) const {
  std::string contents;
  ReadWholeFile(home() + "/" + name, &contents);
  return contents;
}

StallingFtpServer::StallingFtpServer(Stall stall, const std::string& spy_file) {
  // Needs only python3, since the script uses only the standard library. On an early return pid_
  // stays -1, so running() is false.
  if (access(kPython, X_OK) != 0) return;
  port_ = FreePort();
  if (port_ == 0) return;
  // With -c, sys.argv[0] is "-c", so port, mode and spy file arrive as argv[1] to argv[3] as the
  // script reads them.
  pid_ = StartAnswering({kPython, "-c", kStallingServer, std::to_string(port_), StallName(stall), spy_file}, port_);
}

StallingFtpServer::~StallingFtpServer() { Stop(pid_); }

std::string StallingFtpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace pellmark::testing
