#include "testing/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellmark::testing {

int64_t PeakGrowthKiB(const std::function<void()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(pipe_fds[0]);
    struct rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    work();
    ::getrusage(RUSAGE_SELF, &after);
    const int64_t growth = after.ru_maxrss - before.ru_maxrss;
    const bool sent = ::write(pipe_fds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  int64_t growth = -1;
  if (::read(pipe_fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return growth;
}

}  // namespace pellmark::testing
