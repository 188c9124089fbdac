// Settle figures: Update Database on an indeterminate VISA batch of 100,000
// and of 1,000,000 records whose Numbers Trans holds, against the raw work
// with the same output and durability: the batch file read through one
// buffer, one prepared UPDATE a record and the history's UPDATE in one
// transaction on the bare SQLite API, committed, then the file unlinked.
// Both are measured in each iteration, on the same files.
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_install.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "workbench/core/settle_batch.h"

namespace pellmark {
namespace {

using Clock = std::chrono::steady_clock;

// One VISA batch record is 512 bytes. The raw pass steps through the file in strides of this size,
// and the setup checks that the built batch is exactly records × 512 bytes long.
constexpr size_t kVisaRecord = 512;
constexpr size_t kNumberAt = 415;  // the Number field, 0-based, 10 wide
constexpr size_t kNumberWidth = 10;

// Numbers start at 1,000,000, so record 1 is "1000001" and record 1,000,000 is "2000000". Both are
// seven digits and fit the 10-wide field once the blanks are trimmed. The Trans rows and the batch
// records both take their Numbers from here, so each record matches one row.
std::string NumberOf(int64_t record) { return std::to_string(1000000 + record); }

// Only spaces at the two ends are dropped, and the result is a view into the caller's buffer. For
// example, "1000001   " becomes "1000001", and an all-blank field becomes an empty view.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The raw work: true when every record's transaction and the history row
// were updated and the file is gone.
bool RawSettle(const std::string& db_path, const std::string& batch_path, int64_t records) {
  sqlite3* db = nullptr;
  // A failed open can still hand back a handle, so it is closed before returning.
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 1500);
  sqlite3_stmt* mark = nullptr;
  sqlite3_stmt* history = nullptr;
  // The && chain stops at the first failure and leaves ok false, which skips every later step.
  // BEGIN IMMEDIATE takes the write lock before any record is read, so all record updates and the
  // history update commit together.
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v3(db, "UPDATE \"Trans\" SET \"Status\" = ? WHERE \"Number\" = ?", -1,
                               SQLITE_PREPARE_PERSISTENT, &mark, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "UPDATE \"SettleManager\" SET \"Status\" = ? WHERE \"SettleFileName\" = ? "
                               "COLLATE NOCASE",
                               -1, &history, nullptr) == SQLITE_OK;
  FILE* file = ok ? std::fopen(batch_path.c_str(), "rb") : nullptr;
  ok = ok && file != nullptr;
  int64_t changed = 0;
  // The buffer holds 2048 records (1,048,576 bytes). The inner loop handles only the whole records
  // inside each read. The outer loop ends when a read returns fewer than 512 bytes.
  std::vector<char> buffer(kVisaRecord * 2048);
  size_t got = 0;
  // Status is bound once. Bindings survive sqlite3_reset, so each record rebinds only the Number.
  sqlite3_bind_text(mark, 1, "S", 1, SQLITE_STATIC);
  while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), file)) >= kVisaRecord) {
    for (size_t at = 0; ok && at + kVisaRecord <= got; at += kVisaRecord) {
      const std::string_view number = TrimBlanks(std::string_view(buffer.data() + at + kNumberAt, kNumberWidth));
      // SQLITE_STATIC works here because the buffer is not refilled until after this step and its
      // reset.
      sqlite3_bind_text(mark, 2, number.data(), static_cast<int>(number.size()), SQLITE_STATIC);
      ok = sqlite3_step(mark) == SQLITE_DONE;
      // The rows each UPDATE touched are summed. The total must equal records at the end, so a
      // Number missing from Trans fails the run.
      changed += sqlite3_changes(db);
      sqlite3_reset(mark);
    }
  }
  if (file != nullptr) std::fclose(file);
  // The history row is marked only after every record succeeded. The filename match ignores case
  // and must change exactly one row.
  if (ok) {
    sqlite3_bind_text(history, 1, "Settled", -1, SQLITE_STATIC);
    sqlite3_bind_text(history, 2, batch_path.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(history) == SQLITE_DONE && sqlite3_changes(db) == 1;
  }
  // Both statements are released on every path before COMMIT or ROLLBACK.
  sqlite3_finalize(mark);
  sqlite3_finalize(history);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // On any failure the transaction is rolled back, leaving the database as Restore set it.
  if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The batch file is removed only after a successful commit with the expected change count.
  return ok && changed == records && ::unlink(batch_path.c_str()) == 0;
}

struct SettleSetup {
  // ok becomes true only when the install loaded, the database was written and the batch has the
  // expected size.
  explicit SettleSetup(int64_t records) : records(records) {
    if (!install.ok()) return;
    path = install.product_dir() + "VISA1.TLQ";
    std::vector<testing::SampleTxn> txns;
    txns.reserve(static_cast<size_t>(records));
    const bool written = install.WriteDatabase([&](testing::ProductDbBuilder& db) {
      for (int64_t k = 1; k <= records; ++k) {
        db.AddTransaction("Trans", NumberOf(k), int64_t{1});
        // Each record is a "54" of 12.34 whose Number matches the Trans row written just above.
        txns.push_back({"54", "12.34", NumberOf(k)});
      }
      // The history row's SettleFileName is the same path that RawSettle binds to find it.
      db.Insert("SettleManager", {{"Number", std::string("1")}, {"Status", std::string("Open")},
                                  {"SettleFileName", path}});
    });
    if (!written) return;
    batch = testing::BuildSampleBatch("VISA", txns);
    // For example, 100,000 records must give 51,200,000 bytes.
    ok = batch.size() == static_cast<size_t>(records) * kVisaRecord;
  }
  // The batch file back and nothing settled; written out before the clock
  // runs again, so that both sides read it from the page cache.
  bool Restore() {
    // Both sides delete the file, so it is written again before each timed run.
    install.folder().WriteProductFile("VISA1.TLQ", batch);
    // Clears every Trans Status and reopens the history row, so each run changes the same rows.
    return testing::ProductDbBuilder(install.db_path())
        .Exec("UPDATE Trans SET Status = NULL; UPDATE SettleManager SET Status = 'Open'");
  }
  double Ours() {
    const Clock::time_point start = Clock::now();
    const SettleBatchResult result = SettleIndeterminateBatch(install.product_dir(), path, "VISA");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Any outcome other than settled, with exactly one history row and a delete result of 0, gives
    // -1.
    const bool settled = result.outcome == SettleBatchResult::Outcome::kSettled && result.history_rows == 1 &&
                         result.delete_result == 0;
    return settled ? seconds : -1;
  }
  double Raw() {
    const Clock::time_point start = Clock::now();
    const bool settled = RawSettle(install.db_path(), path, records);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return settled ? seconds : -1;
  }

  const int64_t records;
  bench::BenchInstall install;
  std::string path;
  std::string batch;
  bool ok = false;
};

void BM_Settle_VsRawUpdates(benchmark::State& state) {
  // range(0) is the record count, 100,000 or 1,000,000.
  SettleSetup s(state.range(0));
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  double ours_total = 0, raw_total = 0;
  // Each iteration restores, times ours, restores again, then times the raw work. The library's
  // own time spans both sides; the counters keep them apart.
  for (auto _ : state) {
    state.PauseTiming();
    const bool restored = s.Restore();
    state.ResumeTiming();
    const double ours = restored ? s.Ours() : -1;
    state.PauseTiming();
    const double raw = s.Restore() ? s.Raw() : -1;
    state.ResumeTiming();
    // The first failure on either side ends the benchmark.
    if (ours < 0 || raw < 0) {
      state.SkipWithError("a settle failed");
      return;
    }
    ours_total += ours;
    raw_total += raw;
  }
  // The counters are per-iteration averages, and ratio is ours over raw. target is only reported
  // here, never compared.
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours_total / n;
  state.counters["raw_s"] = raw_total / n;
  state.counters["ratio"] = raw_total > 0 ? ours_total / raw_total : 0;
  state.counters["target"] = 1.3;
}
// Each size runs exactly 3 iterations.
BENCHMARK(BM_Settle_VsRawUpdates)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
