#include "testing/db_lock_holder.h"

namespace pellmark::testing {
namespace {

constexpr int kStartTimeoutMs = 20000;

// Takes the lock, says so on its output, then holds it for argv[2] seconds
// or, for 0, until its input closes. With a gap (argv[3] seconds) it takes
// the lock again after each gap until its input closes.
constexpr char kScript[] =
    "import select, sqlite3, sys, time\n"
    "c = sqlite3.connect(sys.argv[1], timeout=30, isolation_level=None)\n"
    "hold, gap = float(sys.argv[2]), float(sys.argv[3])\n"
    "c.execute('BEGIN EXCLUSIVE')\n"
    "print('locked', flush=True)\n"
    "while gap > 0:\n"
    "    time.sleep(hold)\n"
    "    c.execute('ROLLBACK')\n"
    "    if select.select([sys.stdin], [], [], gap)[0]: sys.exit(0)\n"
    "    c.execute('BEGIN EXCLUSIVE')\n"
    "time.sleep(hold) if hold > 0 else sys.stdin.read()\n"
    "c.execute('ROLLBACK')\n";

}  // namespace

DbLockHolder::DbLockHolder(const std::string& path, int hold_ms, int gap_ms)
    : child_(kScript, {path, std::to_string(hold_ms / 1000.0), std::to_string(gap_ms / 1000.0)}) {
  if (!child_.started() || child_.ReadLine(kStartTimeoutMs) != "locked") {
    error_ = "the lock holder did not take the lock";
  }
}

DbLockHolder::~DbLockHolder() { Release(); }

void DbLockHolder::Release() { child_.Finish(); }

}  // namespace pellmark::testing
