// Another program that keeps writing to a database, as the payment product
// does while Skelmet reads it: a separate process that commits one small
// insert every 10 ms with the engine's ordinary synced commits, waits for the
// lock no longer than it was told, and counts the writes that did not get
// through.
#ifndef PELLMARK_TESTING_DB_WRITER_H_
#define PELLMARK_TESTING_DB_WRITER_H_

#include <string>

#include "testing/python_child.h"

namespace pellmark::testing {

class DbWriter {
 public:
  struct Result {
    int writes = 0;         // attempts made
    int failures = 0;       // attempts that gave up waiting for the lock
    double longest_ms = 0;  // the longest attempt, from its start to its end
  };

  // Starts the process on the database at `path` and waits until its first
  // write has gone through. Each write inserts a Trans row dated in 2001 and
  // waits at most `busy_ms` for another program's lock.
  DbWriter(const std::string& path, int busy_ms);
  ~DbWriter();
  DbWriter(const DbWriter&) = delete;
  DbWriter& operator=(const DbWriter&) = delete;

  // True once the first write went through; error() tells why not.
  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Stops the writes, waits for the process to end and tells how they went
  // (error() tells when it could not).
  Result Stop();

 private:
  PythonChild child_;
  std::string error_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_DB_WRITER_H_
