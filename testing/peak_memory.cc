#include "testing/peak_memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own call: frees its quarantine and gives its free
// memory back to the system.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace pellmark::testing {
namespace {

// Gives what the allocator holds free back to the system: the work could
// otherwise take memory the test freed before without it showing.
void ReleaseFreeMemory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#else
  ::malloc_trim(0);
#endif
}

// A "Vm..." line of /proc/self/status in KiB; -1 when it cannot be read.
int64_t StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  int64_t kib = -1;
  while (status >> name) {
    if (name == key + ":" && status >> kib) return kib;
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

// Starts the peak afresh from the present size; false when it cannot.
bool ResetPeak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  return static_cast<bool>(clear_refs << "5" << std::flush);
}

int64_t Growth(const std::function<void()>& work) {
  ReleaseFreeMemory();
  if (ResetPeak()) {
    const int64_t before = StatusKiB("VmRSS");
    work();
    const int64_t peak = StatusKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
  }
  struct rusage before {}, after {};
  ::getrusage(RUSAGE_SELF, &before);
  work();
  ::getrusage(RUSAGE_SELF, &after);
  return after.ru_maxrss - before.ru_maxrss;
}

}  // namespace

int64_t PeakGrowthKiB(const std::function<void()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(pipe_fds[0]);
    const int64_t growth = Growth(work);
    const bool sent = ::write(pipe_fds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::_exit(sent && growth >= 0 ? 0 : 1);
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
