// Batch details figures over a VISA batch of a million records whose every
// Number a product database of a million transactions holds, each row's
// type looked up by its Number:
// - the rows against the same lookups made raw (prepared statements on the
//   bare SQLite API, in read transactions of 500), in the same run;
// - the window's fill against a raw fill of the same grid model from the
//   same reader (no window, no widths, no totals), in time and in peak
//   memory above what the reader alone takes, each in a child process of
//   its own so that nothing else counts.
#include <benchmark/benchmark.h>

#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "bench/child_run.h"
#include "bench/raw_lookups.h"
#include "settlement/batch_layout.h"
#include "testing/batch_builder.h"
#include "ui/compact_grid_model.h"
#include "workbench/core/batch_details_rows.h"
#include "workbench/frm_batch_details.h"

namespace pellmark {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 1000000;
constexpr int kTransactions = 1000000;

std::string NumberOf(int record) { return std::to_string(1 + (record * 7) % kTransactions); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One installation for the whole run: a database of a million transactions
// and a VISA batch whose every record the database holds.
struct DetailsSetup {
  DetailsSetup() {
    if (!install.ok()) return;
    CardData& card = install.card_data();
    const bool written = install.WriteDatabase([](testing::ProductDbBuilder& db) {
      for (int n = 1; n <= kTransactions; ++n) db.AddTransaction("Trans", std::to_string(n), int64_t{1 + n % 11});
    });
    const std::string card_field = card.EncryptData("4111111111111111", 0);
    const std::string expiry = card.EncryptData("1225", 0);
    path = install.folder().WriteProductFile("VISA1.ENC", "");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool appended = out != nullptr;
    for (int k = 1; k <= kRecords && appended; ++k) {
      numbers.push_back(NumberOf(k));
      const std::string record = testing::BuildBatchRecord(
          "VISA", {{"code", "54"}, {"number", numbers.back()}, {"card", card_field}, {"expiry", expiry},
                   {"date", "0315"}, {"time", "101500"}, {"approval", "A12345"}, {"amount", "12.34"}});
      appended = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    }
    ok = written && out != nullptr && std::fclose(out) == 0 && appended;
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

DetailsContext Context(DetailsSetup& s) { return {&s.install.card_data(), s.install.product_dir(), 2024}; }

void BM_DetailsRows_Visa1M_VsRawLookups(benchmark::State& state) {
  DetailsSetup& s = Setup();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  DetailsContext context = Context(s);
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
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["raw_ms"] = raw * 1000 / n;
  state.counters["rows_ms"] = ours * 1000 / n;
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}
BENCHMARK(BM_DetailsRows_Visa1M_VsRawLookups)->Unit(benchmark::kMillisecond)->Iterations(1);


// The reader alone: every slice formed and dropped.
bool ReadOnly(DetailsSetup& s) {
  DetailsRowReader reader(s.path, *LayoutForProcessor("VISA"), Context(s));
  std::vector<DetailsRow> slice;
  while (reader.NextSlice(&slice)) slice.clear();
  return reader.RecordCount() == kRecords;
}

// The raw fill: the same reader's slices appended to the same model.
bool RawModelFill(DetailsSetup& s) {
  std::vector<std::string> headers(kDetailsHeaders.begin(), kDetailsHeaders.end());
  CompactGridModel model({.row_headers = true}, headers);
  DetailsRowReader reader(s.path, *LayoutForProcessor("VISA"), Context(s));
  std::vector<DetailsRow> slice;
  for (bool more = true; more;) {
    slice.clear();
    more = reader.NextSlice(&slice);
    model.AppendRows(slice.size(), [&slice](size_t row, size_t text) -> std::string_view {
      return slice[row].cells[text];
    });
  }
  return model.rowCount() == kRecords;
}

bool WindowFill(DetailsSetup& s) {
  frmBatchDetails window(s.install.state());
  return window.FillBatchData(s.path) && window.findChild<QTableView*>("BatchGrid")->model()->rowCount() == kRecords;
}

void BM_DetailsWindow_Visa1M_VsRawModelFill(benchmark::State& state) {
  DetailsSetup& s = Setup();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  bench::ChildRun reader, raw, window;
  for (auto _ : state) {
    reader = bench::RunInChild([&] { return ReadOnly(s); });
    raw = bench::RunInChild([&] { return RawModelFill(s); });
    window = bench::RunInChild([&] { return WindowFill(s); });
  }
  bench::ReportGridFill(state, reader, raw, window, kRecords);
}
BENCHMARK(BM_DetailsWindow_Visa1M_VsRawModelFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pellmark
