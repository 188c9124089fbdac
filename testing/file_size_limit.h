// A file-size limit on this process, as a quota or a service manager sets
// one, for as long as the guard lives. SIGXFSZ is ignored meanwhile, so a
// write past the limit fails with EFBIG instead of ending the test run.
#ifndef PELLMARK_TESTING_FILE_SIZE_LIMIT_H_
#define PELLMARK_TESTING_FILE_SIZE_LIMIT_H_

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace pellmark::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set; nothing is then changed.
  bool ok() const { return ok_; }

 private:
  struct rlimit previous_limit_ = {};
  struct sigaction previous_action_ = {};
  bool ok_ = false;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_FILE_SIZE_LIMIT_H_
