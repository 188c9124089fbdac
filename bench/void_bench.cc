// Void figures: one Void command over 2,000 marked rows of a 10,000-record
// VISA batch against the same command over 1 marked row, both measured in
// each iteration, file and database included; and the same for an Amex
// batch of 10,000 records, enciphered at rest; and the VISA command run
// through the batch details window. Then the VISA void at 1 and 2,000 rows
// against its physical minimum (the same reads, journal, UPDATE, writes and
// syncs on the bare system and SQLite calls), with what its journal costs.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QTableView>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "cardprotect/card_data.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "settlement/run_state.h"
#include "settlement/void_journal.h"
#include "ui/compact_grid_model.h"
#include "ui/message_box.h"
#include "workbench/frm_batch_details.h"
#include "workbench/core/void_transactions.h"

namespace pellmark {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;
constexpr int kMarked = 2000;

std::string NumberOf(int record) { return std::to_string(100000 + record); }

struct VoidSetup {
  explicit VoidSetup(const std::string& processor) : processor(processor), card(&install.card_data()) {
    if (!install.ok()) return;
    std::vector<testing::SampleTxn> txns;
    const bool written = install.WriteDatabase([&](testing::ProductDbBuilder& db) {
      for (int k = 1; k <= kRecords; ++k) {
        db.AddTransaction("Trans", NumberOf(k), int64_t{1});
        txns.push_back({processor == "AMEX" ? "05" : "54", processor == "AMEX" ? "1234" : "12.34", NumberOf(k)});
      }
    });
    if (!written) return;
    batch = testing::BuildSampleBatch(processor, txns);
    path = install.product_dir() + (processor == "AMEX" ? "AMEX1.AMX" : "VISA1.ENC");
    ok = Restore();
  }
  bool Restore() {
    bool written = processor == "AMEX" ? card->WriteBatchFileEnciphered(path, batch)
                                       : (install.folder().WriteProductFile("VISA1.ENC", batch), true);
    return written && SyncFile(path) &&
           testing::ProductDbBuilder(install.db_path()).Exec("UPDATE Trans SET Status = NULL");
  }
  // The restored file goes to disk while the clock is paused, so that the
  // next void's sync pushes only what the void wrote.
  static bool SyncFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
  }
  // Seconds for one command voiding `numbers` (with their records' places
  // when given, as the grid knows them); negative when a row failed.
  double Void(const std::vector<std::string>& numbers, const std::vector<int64_t>& places = {}) {
    const Clock::time_point start = Clock::now();
    BatchVoider voider(card, install.product_dir(), path, processor);
    for (const VoidResult& result : voider.VoidBatchRecords(numbers, places)) {
      if (result.outcome != VoidOutcome::kVoided) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  const std::string processor;
  bench::BenchInstall install;
  CardData* const card;
  std::string batch;
  std::string path;
  bool ok = false;
};

void VoidManyAgainstOne(benchmark::State& state, const std::string& processor) {
  VoidSetup s(processor);
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  // Marked rows spread over the whole file, visited bottom-up as the grid does.
  std::vector<std::string> many;
  for (int k = kRecords; k > 0 && static_cast<int>(many.size()) < kMarked; k -= kRecords / kMarked) {
    many.push_back(NumberOf(k));
  }
  const std::vector<std::string> one = {NumberOf(kRecords / 2)};
  double one_total = 0, many_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
    const double one_time = s.Void(one);
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
    const double many_time = s.Void(many);
    if (one_time < 0 || many_time < 0) {
      state.SkipWithError("a row was not voided");
      return;
    }
    one_total += one_time;
    many_total += many_time;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_row_ms"] = one_total * 1000 / n;
  state.counters["rows_2000_ms"] = many_total * 1000 / n;
  state.counters["ratio"] = one_total > 0 ? many_total / one_total : 0;
}

void BM_Void_2000Of10000_VsOneRow_Visa(benchmark::State& state) { VoidManyAgainstOne(state, "VISA"); }
BENCHMARK(BM_Void_2000Of10000_VsOneRow_Visa)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Void_2000Of10000_VsOneRow_Amex(benchmark::State& state) { VoidManyAgainstOne(state, "AMEX"); }
BENCHMARK(BM_Void_2000Of10000_VsOneRow_Amex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The places of the marked rows, as the grid shows them.
std::vector<int64_t> PlacesOf(const std::vector<std::string>& numbers, int headers) {
  std::vector<int64_t> places;
  for (const std::string& number : numbers) places.push_back(std::stoll(number) - 100000 + headers);
  return places;
}

// The rows a command marks: spread over the whole file, bottom-up as the
// grid visits them; or the one row in the middle.
std::vector<std::string> MarkedRows(int rows) {
  if (rows == 1) return {NumberOf(kRecords / 2)};
  std::vector<std::string> many;
  for (int k = kRecords; k > 0 && static_cast<int>(many.size()) < rows; k -= kRecords / rows) many.push_back(NumberOf(k));
  return many;
}

// The physical minimum of one VISA void: each record read at its place and
// marked in memory; a journal of the records' old bytes written, synced and
// its folder synced; one prepared UPDATE a Number in one exclusive
// transaction; each mark written in place and the file synced; the commit;
// the journal removed. Seconds, negative on failure.
class RawVoid {
 public:
  RawVoid(const std::string& db_path, std::string batch_path, std::string folder)
      : batch_path_(std::move(batch_path)), folder_(std::move(folder)) {
    ok_ = sqlite3_open_v2(db_path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_, "UPDATE \"Trans\" SET \"Status\" = 'V' WHERE \"Number\" = ?", -1, &update_,
                             nullptr) == SQLITE_OK;
  }
  ~RawVoid() {
    sqlite3_finalize(update_);
    sqlite3_close(db_);
  }

  double Void(const std::vector<std::string>& numbers, const std::vector<int64_t>& places) {
    constexpr size_t kLength = 512;
    const Clock::time_point start = Clock::now();
    const int fd = ::open(batch_path_.c_str(), O_RDWR | O_CLOEXEC);
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = ok_ && fd >= 0 && dir >= 0 && sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& number : numbers) {
      ok = ok && sqlite3_bind_text(update_, 1, number.c_str(), -1, SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_step(update_) == SQLITE_DONE && sqlite3_reset(update_) == SQLITE_OK;
    }
    std::vector<std::string> records(places.size(), std::string(kLength, ' '));
    std::string journal;
    for (size_t k = 0; k < places.size() && ok; ++k) {
      ok = ::pread(fd, records[k].data(), kLength, (places[k] - 1) * static_cast<off_t>(kLength)) == kLength;
      journal += records[k];
      records[k][164] = 'V';
    }
    const std::string journal_path = folder_ + "/.raw-journal";
    const int jfd = ::open(journal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ok = ok && jfd >= 0 && ::write(jfd, journal.data(), journal.size()) == static_cast<ssize_t>(journal.size()) &&
         ::fdatasync(jfd) == 0 && ::fsync(dir) == 0;
    for (size_t k = 0; k < places.size() && ok; ++k) {
      ok = ::pwrite(fd, records[k].data(), kLength, (places[k] - 1) * static_cast<off_t>(kLength)) == kLength;
    }
    ok = ok && ::fdatasync(fd) == 0 && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
         ::unlink(journal_path.c_str()) == 0;
    if (jfd >= 0) ::close(jfd);
    if (fd >= 0) ::close(fd);
    if (dir >= 0) ::close(dir);
    if (!ok && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
  }

 private:
  const std::string batch_path_;
  const std::string folder_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  bool ok_ = false;
};

// Seconds for making a journal of `rows` VISA records durable and removing
// it again, as a void does.
double JournalAlone(const std::string& batch_path, int rows) {
  VoidJournal journal;
  journal.batch_path = batch_path;
  journal.processor = "VISA";
  for (int k = 1; k <= rows; ++k) {
    journal.numbers.push_back(NumberOf(k));
    journal.entries.push_back({k, std::string(512, 'x')});
  }
  const Clock::time_point start = Clock::now();
  VoidJournalFile file;
  const bool ok = file.Begin(journal) == 0 && file.Remove() == 0;
  return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

// Our VISA void at 1 and 2,000 rows, the grid's places known, against its
// physical minimum; and what the journal costs ours, measured alone.
void BM_Void_VsPhysicalMinimum_Visa(benchmark::State& state) {
  VoidSetup s("VISA");
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  RawVoid raw(s.install.db_path(), s.path, s.install.product_dir());
  struct Figures {
    double ours = 0, raw = 0, journal = 0;
  };
  Figures at[2];
  const int rows[2] = {1, kMarked};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const std::vector<std::string> numbers = MarkedRows(rows[i]);
      const std::vector<int64_t> places = PlacesOf(numbers, 0);
      state.PauseTiming();
      s.Restore();
      state.ResumeTiming();
      const double ours = s.Void(numbers, places);
      state.PauseTiming();
      s.Restore();
      state.ResumeTiming();
      const double minimum = raw.Void(numbers, places);
      const double journal = JournalAlone(s.path, rows[i]);
      if (ours < 0 || minimum < 0 || journal < 0) {
        state.SkipWithError("a void failed");
        return;
      }
      at[i].ours += ours;
      at[i].raw += minimum;
      at[i].journal += journal;
    }
  }
  const double n = static_cast<double>(state.iterations());
  const char* names[2] = {"1_row", "2000_rows"};
  for (int i = 0; i < 2; ++i) {
    state.counters[std::string(names[i]) + "_ms"] = at[i].ours * 1000 / n;
    state.counters[std::string(names[i]) + "_min_ms"] = at[i].raw * 1000 / n;
    state.counters[std::string(names[i]) + "_ratio"] = at[i].raw > 0 ? at[i].ours / at[i].raw : 0;
    state.counters[std::string(names[i]) + "_journal_ms"] = at[i].journal * 1000 / n;
  }
}
BENCHMARK(BM_Void_VsPhysicalMinimum_Visa)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same through the batch details window: the command as the user runs
// it, grid row removals and the recount included.
void BM_VoidWindow_2000Of10000_VsOneRow_Visa(benchmark::State& state) {
  VoidSetup s("VISA");
  RunState& run_state = s.install.state();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  MessageBox::setTesting(true);
  // Seconds for one Void over `rows` marked rows spread over the grid.
  auto void_rows = [&](int rows) {
    state.PauseTiming();
    s.Restore();
    frmBatchDetails window(run_state);
    window.FillBatchData(s.path);
    auto* grid = window.findChild<QTableView*>("BatchGrid");
    auto* marks = dynamic_cast<CompactGridModel*>(grid->model());
    for (int k = 0; k < rows; ++k) {
      const int row = rows == 1 ? kRecords / 2 : k * (kRecords / kMarked);
      marks->FormatRange(row, 0, row, marks->Cols() - 1, true);
    }
    MessageBox::setNextAnswer(MessageBox::Yes);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    window.cmdVoid_Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    const bool all_gone = marks->Rows() == kRecords - rows && MessageBox::takeShown().size() == 1;
    state.ResumeTiming();
    return all_gone ? seconds : -1;
  };
  double one_total = 0, many_total = 0;
  for (auto _ : state) {
    const double one_time = void_rows(1);
    const double many_time = void_rows(kMarked);
    if (one_time < 0 || many_time < 0) {
      state.SkipWithError("a row was not voided");
      break;
    }
    one_total += one_time;
    many_total += many_time;
  }
  MessageBox::setTesting(false);
  const double n = static_cast<double>(state.iterations());
  state.counters["one_row_ms"] = one_total * 1000 / n;
  state.counters["rows_2000_ms"] = many_total * 1000 / n;
  state.counters["ratio"] = one_total > 0 ? many_total / one_total : 0;
}
BENCHMARK(BM_VoidWindow_2000Of10000_VsOneRow_Visa)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
