/*
 * Forks a python3 child that runs the script given with -c, with pipes on its standard input and
 * output; the parent writes through to_child_ and reads lines from from_child_. Finish ends it in
 * order: close its input so the script sees end of input, wait for it to exit, then close the
 * output.
 */
#include "testing/python_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellmark::testing {
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr size_t kLongestLine = 256;

}  // namespace

PythonChild::PythonChild(const char* script, const std::vector<std::string>& args) {
  int in[2], out[2];
  // O_CLOEXEC keeps these pipe ends out of other programs; the dup2 copies onto descriptors 0 and
  // 1 do not carry the flag, so the script keeps them.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>("-c"), const_cast<char*>(script)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  // The child exits with 127 when execv fails.
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(kPython, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_child_ = in[1];
  // Its output stays open until it ends, so that it never writes to a
  // closed pipe.
  from_child_ = out[0];
}

PythonChild::~PythonChild() { Finish(); }

std::string PythonChild::ReadLine(int timeout_ms) {
  std::string line;
  char c = 0;
  pollfd ready{from_child_, POLLIN, 0};
  // Reads one byte at a time so nothing past the newline is taken from the pipe; the timeout
  // applies to each byte, and 256 bytes without a newline give "".
  while (from_child_ >= 0 && line.size() < kLongestLine && ::poll(&ready, 1, timeout_ms) == 1 &&
         ::read(from_child_, &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  return c == '\n' ? line : std::string();
}

void PythonChild::CloseInput() {
  if (to_child_ >= 0) ::close(to_child_);
  to_child_ = -1;
}

void PythonChild::Finish() {
  CloseInput();
  // Blocks until the script exits, so a script that keeps running after end of input stalls here.
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
}

}  // namespace pellmark::testing
