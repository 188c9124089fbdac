#include "platform/process_hardening.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

// What a child process found wrong, one bit each, as its exit status.
enum Fault {
  kCoreAllowed = 1,
  kDumpable = 2,
  kSizeSignalNotIgnored = 4,
  kReplaceBroken = 8,
  kWritePastLimitAccepted = 16,
  kHardeningFailed = 32,
};

int CheckedInChild(const testing::TempDir& dir) {
  // Start from a process whose core limit is not 0, as one started from a
  // shell with core files switched on; a byte is too little for any core
  // file, so a child that this test sees die leaves none behind.
  rlimit core = {};
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = std::min<rlim_t>(1, core.rlim_max);
  setrlimit(RLIMIT_CORE, &core);
  prctl(PR_SET_DUMPABLE, 1);

  int faults = HardenProcess() ? 0 : kHardeningFailed;
  getrlimit(RLIMIT_CORE, &core);
  if (core.rlim_cur != 0 || core.rlim_max != 0) faults |= kCoreAllowed;
  if (prctl(PR_GET_DUMPABLE) != 0) faults |= kDumpable;
  struct sigaction size_signal = {};
  sigaction(SIGXFSZ, nullptr, &size_signal);
  if (size_signal.sa_handler != SIG_IGN) faults |= kSizeSignalNotIgnored;

  // A process that is not dumpable still links its own temporary files
  // into place through /proc/self/fd.
  if (ReplaceWholeFile(dir.File("small.txt"), "fits") != kVbOk) faults |= kReplaceBroken;

  // Under a file-size limit a longer write fails as an error of its own.
  const rlimit size = {4096, 4096};
  setrlimit(RLIMIT_FSIZE, &size);
  if (ReplaceWholeFile(dir.File("large.txt"), std::string(64 * 1024, 'x')) == kVbOk) {
    faults |= kWritePastLimitAccepted;
  }
  return faults;
}

TEST(ProcessHardeningTest, NoCoreNoDumpAndFileSizeLimitsFailWrites) {
  testing::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CheckedInChild(dir));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "faults found in the child (bits of Fault)";
  EXPECT_EQ(dir.Read("small.txt"), "fits");
}

}  // namespace
}  // namespace pellmark
