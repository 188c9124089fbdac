#include "platform/process_hardening.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace pellmark {

bool HardenProcess() {
  // A core file would hold the loaded key's pass phrase and any card number
  // in memory at the moment of the crash.
  const rlimit no_core = {0, 0};
  const bool core_off = setrlimit(RLIMIT_CORE, &no_core) == 0;
  const bool not_dumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  // Killed by the signal, the program could not tell the user that a write
  // failed; ignored, the write returns EFBIG like any other failed write.
  const bool size_signal_ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  return core_off && not_dumpable && size_signal_ignored;
}

}  // namespace pellmark
