// A Python script run as a program of its own, for tests that need another
// process to act on a file (a lock, a write) the way a separate program would.
// Its input and output are pipes: the script reads its orders from its input
// and reports on its output, a line at a time.
#ifndef PELLMARK_TESTING_PYTHON_CHILD_H_
#define PELLMARK_TESTING_PYTHON_CHILD_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace pellmark::testing {

class PythonChild {
 public:
  // Starts /usr/bin/python3 with `script` and its arguments.
  PythonChild(const char* script, const std::vector<std::string>& args);
  // Closes its input and waits for it to end.
  ~PythonChild();
  PythonChild(const PythonChild&) = delete;
  PythonChild& operator=(const PythonChild&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of its output, without the line end; "" when none came
  // within `timeout_ms` or the output ended.
  std::string ReadLine(int timeout_ms);
  // Closes its input: the script sees the end of its input.
  void CloseInput();
  // Closes its input, then waits for it to end. Safe to call more than once.
  void Finish();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_PYTHON_CHILD_H_
