#include "testing/db_writer.h"

#include <sstream>

namespace pellmark::testing {
namespace {

constexpr int kStartTimeoutMs = 20000;

// Writes until its input closes, 10 ms apart; says "ready" after the first
// write went through, and at the end the number of writes, the number that
// failed and the longest in milliseconds. Its commits are the engine's
// ordinary ones, each waiting for the disk, as the payment product's are.
constexpr char kScript[] =
    "import select, sqlite3, sys, time\n"
    "c = sqlite3.connect(sys.argv[1], timeout=int(sys.argv[2]) / 1000, isolation_level=None)\n"
    "writes = failures = 0\n"
    "longest = 0.0\n"
    "while True:\n"
    "    start = time.monotonic()\n"
    "    try:\n"
    "        c.execute('BEGIN IMMEDIATE')\n"
    "        c.execute('INSERT INTO \"Trans\" (\"Number\", \"Date\") VALUES (?, ?)', ('W%d' % writes, '2001-01-01'))\n"
    "        c.execute('COMMIT')\n"
    "    except sqlite3.OperationalError:\n"
    "        failures += 1\n"
    "        if c.in_transaction: c.execute('ROLLBACK')\n"
    "    writes += 1\n"
    "    longest = max(longest, time.monotonic() - start)\n"
    "    if writes == 1: print('ready' if failures == 0 else 'failed', flush=True)\n"
    "    if select.select([sys.stdin], [], [], 0.01)[0]: break\n"
    "print(writes, failures, longest * 1000, flush=True)\n";

}  // namespace

DbWriter::DbWriter(const std::string& path, int busy_ms) : child_(kScript, {path, std::to_string(busy_ms)}) {
  if (!child_.started() || child_.ReadLine(kStartTimeoutMs) != "ready") error_ = "the writer could not write";
}

DbWriter::~DbWriter() { child_.Finish(); }

DbWriter::Result DbWriter::Stop() {
  child_.CloseInput();
  std::istringstream said(child_.ReadLine(kStartTimeoutMs));
  child_.Finish();
  Result result;
  if (!(said >> result.writes >> result.failures >> result.longest_ms)) error_ = "the writer did not report";
  return result;
}

}  // namespace pellmark::testing
