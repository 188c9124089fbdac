// Void figures: one Void command over 2,000 marked rows of a 10,000-record
// VISA batch against the same command over 1 marked row, both measured in
// each iteration, file and database included; and the same for an Amex
// batch of 10,000 records, enciphered at rest; and the VISA command run
// through the batch details window.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QTableWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "cardprotect/card_data.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "settlement/run_state.h"
#include "ui/grid_row_marks_adapter.h"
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
  // Seconds for one command voiding `numbers`; negative when a row failed.
  double Void(const std::vector<std::string>& numbers) {
    const Clock::time_point start = Clock::now();
    BatchVoider voider(card, install.product_dir(), path, processor);
    for (const VoidResult& result : voider.VoidBatchRecords(numbers)) {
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
    auto* grid = window.findChild<QTableWidget*>("BatchGrid");
    TableRowMarkGrid marks(grid, true);
    for (int k = 0; k < rows; ++k) {
      const int row = rows == 1 ? kRecords / 2 : k * (kRecords / kMarked);
      marks.FormatRange(row, 0, row, grid->columnCount() - 1, true);
    }
    MessageBox::setNextAnswer(MessageBox::Yes);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    window.cmdVoid_Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    const bool all_gone = grid->rowCount() == kRecords - rows && MessageBox::takeShown().size() == 1;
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
