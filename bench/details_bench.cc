// Batch details figures: the rows of a 10,000-record VISA batch built against
// a product database of 100,000 transactions, each row's type looked up by
// its Number with the database opened per lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "settlement/batch_layout.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"
#include "workbench/batch_details_rows.h"

namespace pellmark {
namespace {

constexpr int kRecords = 10000;
constexpr int kTransactions = 100000;

std::string NumberOf(int record) { return std::to_string(record * 7 + 3); }

// One product folder for the whole run: keys, a database of 100,000
// transactions and a VISA batch whose every record the database holds.
struct DetailsSetup {
  DetailsSetup() {
    folder.WriteSettings();
    if (!folder.IssueKeys(1)) return;
    card = std::make_unique<CardData>();
    if (!InitEncryption(*card).empty()) return;
    testing::ProductDbBuilder db(folder.product_dir() + "tlrw.mdb");
    db.BeginBatch();
    for (int n = 1; n <= kTransactions; ++n) db.AddTransaction("Trans", std::to_string(n), int64_t{1 + n % 11});
    db.CommitBatch();
    if (!db.ok()) return;
    const std::string card_field = card->EncryptData("4111111111111111", 0);
    const std::string expiry = card->EncryptData("1225", 0);
    for (int k = 1; k <= kRecords; ++k) {
      batch += testing::BuildBatchRecord(
          "VISA", {{"code", "54"}, {"number", NumberOf(k)}, {"card", card_field}, {"expiry", expiry},
                   {"date", "0315"}, {"time", "101500"}, {"approval", "A12345"}, {"amount", "12.34"}});
    }
    path = folder.WriteProductFile("VISA1.ENC", batch);
    ok = true;
  }
  testing::ProductFolder folder;
  std::unique_ptr<CardData> card;
  std::string batch;
  std::string path;
  bool ok = false;
};

DetailsSetup& Setup() {
  static DetailsSetup* setup = new DetailsSetup;
  return *setup;
}

void BM_DetailsRows_Visa10000(benchmark::State& state) {
  DetailsSetup& s = Setup();
  if (!s.ok) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  DetailsContext context{s.card.get(), s.folder.product_dir(), 2024};
  size_t rows = 0;
  for (auto _ : state) {
    DetailsLoad load = LoadDetailsRows(s.path, *LayoutForProcessor("VISA"), context);
    rows = load.rows.size();
    benchmark::DoNotOptimize(load);
  }
  if (rows != kRecords) state.SkipWithError("not every record formed a row");
  state.counters["rows"] = static_cast<double>(rows);
  // Seconds per row, each one database lookup by Number.
  state.counters["per_lookup"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DetailsRows_Visa10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
