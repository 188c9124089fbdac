// Another program holding a database's write lock, as the payment product
// does while it works: a separate process, so that the lock is a real file
// lock between programs and not a shortcut inside this one.
#ifndef PELLMARK_TESTING_DB_LOCK_HOLDER_H_
#define PELLMARK_TESTING_DB_LOCK_HOLDER_H_

#include <string>

#include "testing/python_child.h"

namespace pellmark::testing {

class DbLockHolder {
 public:
  // Starts the process and waits until it holds an exclusive lock on the
  // database at `path`. It lets go after `hold_ms` milliseconds, or, when
  // `hold_ms` is 0, when Release() is called or this object goes. With a
  // `gap_ms`, it takes the lock again `gap_ms` after each time it let go, as
  // a busy program does, until Release().
  DbLockHolder(const std::string& path, int hold_ms, int gap_ms = 0);
  ~DbLockHolder();
  DbLockHolder(const DbLockHolder&) = delete;
  DbLockHolder& operator=(const DbLockHolder&) = delete;

  // True once the lock was taken; error() tells why not.
  bool locked() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Lets go of the lock and waits for the process to end.
  void Release();

 private:
  PythonChild child_;
  std::string error_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_DB_LOCK_HOLDER_H_
