// Batch details figures: the rows of a 100,000-record VISA batch whose every
// Number a product database of 100,000 transactions holds, each row's type
// looked up by its Number; set beside the same lookups made raw (prepared
// statements on the bare SQLite API, in read transactions of 500) in the
// same run. The window's fill of the same batch is set beside those lookups
// plus a plain table fill of the same cells.
#include <benchmark/benchmark.h>

#include <QTableWidget>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "bench/raw_lookups.h"
#include "settlement/batch_layout.h"
#include "testing/batch_builder.h"
#include "workbench/core/batch_details_rows.h"
#include "workbench/frm_batch_details.h"

namespace pellmark {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kTransactions = 100000;

std::string NumberOf(int record) { return std::to_string(1 + (record * 7) % kTransactions); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One installation for the whole run: a database of 100,000 transactions and
// a VISA batch whose every record the database holds.
struct DetailsSetup {
  DetailsSetup() {
    if (!install.ok()) return;
    CardData& card = install.card_data();
    const bool written = install.WriteDatabase([](testing::ProductDbBuilder& db) {
      for (int n = 1; n <= kTransactions; ++n) db.AddTransaction("Trans", std::to_string(n), int64_t{1 + n % 11});
    });
    const std::string card_field = card.EncryptData("4111111111111111", 0);
    const std::string expiry = card.EncryptData("1225", 0);
    std::string batch;
    for (int k = 1; k <= kRecords; ++k) {
      numbers.push_back(NumberOf(k));
      batch += testing::BuildBatchRecord(
          "VISA", {{"code", "54"}, {"number", numbers.back()}, {"card", card_field}, {"expiry", expiry},
                   {"date", "0315"}, {"time", "101500"}, {"approval", "A12345"}, {"amount", "12.34"}});
    }
    path = install.folder().WriteProductFile("VISA1.ENC", batch);
    ok = written;
  }
  bench::BenchInstall install;
  std::vector<std::string> numbers;
  std::string path;
  bool ok = false;
};

DetailsSetup& Setup() {
  static DetailsSetup* setup = new DetailsSetup;
  return *setup;
}

void Report(benchmark::State& state, const char* name, double raw, double ours) {
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw * 1000 / n;
  state.counters[name] = ours * 1000 / n;
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}

void BM_DetailsRows_Visa100k_VsRawLookups(benchmark::State& state) {
  DetailsSetup& s = Setup();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  DetailsContext context{&s.install.card_data(), s.install.product_dir(), 2024};
  size_t rows = 0, found = 0;
  double raw = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    found = bench::RawActionLookups(s.install.db_path(), s.numbers);
    raw += Seconds(start);
    start = Clock::now();
    DetailsLoad load = LoadDetailsRows(s.path, *LayoutForProcessor("VISA"), context);
    ours += Seconds(start);
    rows = load.rows.size();
    benchmark::DoNotOptimize(load);
  }
  if (rows != kRecords || found != kRecords) state.SkipWithError("not every record formed a row");
  state.counters["rows"] = static_cast<double>(rows);
  Report(state, "rows_ms", raw, ours);
}
BENCHMARK(BM_DetailsRows_Visa100k_VsRawLookups)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window as the user opens it, grid and totals included, against the raw
// lookups plus a plain table of the same cells.
void BM_DetailsWindow_Visa100k_VsRawLookupsAndTableFill(benchmark::State& state) {
  DetailsSetup& s = Setup();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  DetailsContext context{&s.install.card_data(), s.install.product_dir(), 2024};
  const DetailsLoad cells = LoadDetailsRows(s.path, *LayoutForProcessor("VISA"), context);
  int shown = 0;
  double raw = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(bench::RawActionLookups(s.install.db_path(), s.numbers));
    {
      QTableWidget table(0, kDetailsColumns - 1);
      table.setRowCount(static_cast<int>(cells.rows.size()));
      for (int r = 0; r < table.rowCount(); ++r) {
        const DetailsRow& row = cells.rows[static_cast<size_t>(r)];
        table.setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromLatin1(row.cells[0])));
        for (int c = 1; c < kDetailsColumns; ++c) {
          table.setItem(r, c - 1, new QTableWidgetItem(QString::fromLatin1(row.cells[static_cast<size_t>(c)])));
        }
      }
    }
    raw += Seconds(start);
    start = Clock::now();
    {
      frmBatchDetails window(s.install.state());
      if (!window.FillBatchData(s.path)) state.SkipWithError("window not filled");
      shown = window.findChild<QTableWidget*>("BatchGrid")->rowCount();
    }
    ours += Seconds(start);
  }
  if (shown != kRecords) state.SkipWithError("not every record formed a row");
  Report(state, "window_ms", raw, ours);
}
BENCHMARK(BM_DetailsWindow_Visa100k_VsRawLookupsAndTableFill)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace pellmark
