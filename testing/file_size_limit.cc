/*
 * Sets the soft RLIMIT_FSIZE for the guard's lifetime. The constructor saves the old limit and
 * SIGXFSZ action, ignores the signal and lowers the limit, and puts the signal back if the limit
 * can't be set. The destructor restores both only when ok_.
 */
#include "testing/file_size_limit.h"

namespace pellmark::testing {

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct sigaction quiet = {};
  quiet.sa_handler = SIG_IGN;
  if (getrlimit(RLIMIT_FSIZE, &previous_limit_) != 0) return;
  if (sigaction(SIGXFSZ, &quiet, &previous_action_) != 0) return;
  struct rlimit low = previous_limit_;
  low.rlim_cur = static_cast<rlim_t>(bytes);
  ok_ = setrlimit(RLIMIT_FSIZE, &low) == 0;
  if (!ok_) sigaction(SIGXFSZ, &previous_action_, nullptr);
}

FileSizeLimit::~FileSizeLimit() {
  if (!ok_) return;
  setrlimit(RLIMIT_FSIZE, &previous_limit_);
  sigaction(SIGXFSZ, &previous_action_, nullptr);
}

}  // namespace pellmark::testing
