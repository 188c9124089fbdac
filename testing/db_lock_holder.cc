#include "testing/db_lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace pellmark::testing {
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr int kStartTimeoutMs = 20000;

// Takes the lock, says so on its output, then holds it for argv[2] seconds
// or, for 0, until its input closes.
constexpr char kScript[] =
    "import sqlite3, sys, time\n"
    "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
    "c.execute('BEGIN EXCLUSIVE')\n"
    "print('locked', flush=True)\n"
    "hold = float(sys.argv[2])\n"
    "time.sleep(hold) if hold > 0 else sys.stdin.read()\n"
    "c.execute('ROLLBACK')\n";

}  // namespace

DbLockHolder::DbLockHolder(const std::string& path, int hold_ms) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    error_ = "no pipe";
    return;
  }
  const std::string hold = std::to_string(hold_ms / 1000.0);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>("-c"), const_cast<char*>(kScript),
                               const_cast<char*>(path.c_str()), const_cast<char*>(hold.c_str()), nullptr};
    ::execv(kPython, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_child_ = in[1];
  // Its output stays open until it ends, so that it never writes to a
  // closed pipe.
  from_child_ = out[0];
  std::string said;
  char c = 0;
  pollfd ready{from_child_, POLLIN, 0};
  while (pid_ > 0 && said.size() < 16 && ::poll(&ready, 1, kStartTimeoutMs) == 1 && ::read(from_child_, &c, 1) == 1 &&
         c != '\n') {
    said.push_back(c);
  }
  if (said != "locked") error_ = "the lock holder did not take the lock";
}

DbLockHolder::~DbLockHolder() { Release(); }

void DbLockHolder::Release() {
  if (to_child_ >= 0) ::close(to_child_);
  to_child_ = -1;
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
}

}  // namespace pellmark::testing
