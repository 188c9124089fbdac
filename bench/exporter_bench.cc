// Skelmet figures on a product database of 100,000 transactions: opening it
// with the query and the tree filled, a click and a tick on one row with all
// of them shown, and the export of every row. Each is set beside a plain
// SQLite read of the same rows in the same run (for the export, plus each
// line enciphered with bare OpenSSL calls); "ratio" is ours over that.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "exporter/frm_main.h"
#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

constexpr int kTransactions = 100000;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A key store, a database of 100,000 Trans rows dated inside the filter with
// their cards enciphered, the engine and the main window over it.
struct SkelmetSetup {
  SkelmetSetup() {
    if (!install.ok()) return;
    card = &install.card_data();
    db_path = app.File("tlrw.mdb");
    {
      testing::ProductDbBuilder db(db_path);
      db.Insert("System", {{"KeyNum", int64_t{3}}});
      static const char* const kProcessors[] = {"VISA", "MC", "AMEX"};
      db.BeginBatch();
      for (int n = 1; n <= kTransactions; ++n) {
        const std::string number = std::to_string(100000 + n);
        db.Insert("Trans", {{"Number", number}, {"TxnID", number}, {"Date", std::string("2026-12-10")},
                            {"Time", std::string("10:15:00")}, {"Action", int64_t{1 + n % 5}},
                            {"Processor", std::string(kProcessors[n % 3])}, {"TID", std::string("0001")},
                            {"Result", std::string(n % 7 == 0 ? "D" : "A")}, {"Amount", 10.0 + n % 100},
                            {"Gratuity", 1.5}, {"Member", std::string("M") + number},
                            {"EncryptedCard", card->EncryptData("4111" + std::to_string(100000000000 + n), 3)},
                            {"ExpDate", card->EncryptData("1228", 3)}, {"Street", std::string("1 Main St")},
                            {"Zip", std::string("12345")}, {"Ticket", std::string("T") + number},
                            {"Ref", std::string("R1")}, {"Auth", std::string("A12345")},
                            {"Business_Type", std::string("1")}, {"CID Number", std::string("C1")}});
      }
      db.CommitBatch();
      if (!db.ok()) return;
    }
    system = std::make_unique<clsSystem>(*card, app.path(), [] { return CalendarDate{2026, 12, 15}; });
    system->setAppPath(app.path() + "/");
    system->setStartDate("12/01/2026");
    system->setEndDate("12/31/2026");
    system->setTxnidMin("0");
    system->setTxnidMax("9999999999");
    for (auto set : {&clsSystem::setActionCode, &clsSystem::setProcessor, &clsSystem::setTID}) (system.get()->*set)("*");
    system->setWexlowPath(app.path() + "/");
    system->setWexlowFile("Skelform.wxl");
    window = std::make_unique<frmMain>(*system);
    ok = true;
  }

  int Load() {
    system->setReloadFilters(true);
    system->LoadTransactionTree(db_path);
    QTreeWidget* tree = window->findChild<QTreeWidget*>("tvList");
    return tree->topLevelItemCount() == 0 ? 0 : tree->topLevelItem(0)->childCount();
  }

  bench::BenchInstall install{3};
  testing::TempDir app;
  CardData* card = nullptr;
  std::string db_path;
  std::unique_ptr<clsSystem> system;
  std::unique_ptr<frmMain> window;
  bool ok = false;
};

SkelmetSetup& Setup() {
  static SkelmetSetup* setup = new SkelmetSetup;
  return *setup;
}

void Bind(sqlite3_stmt* stmt, const std::vector<DbValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    const DbValue& v = params[i];
    if (v.kind() == DbValue::Kind::kReal) {
      sqlite3_bind_double(stmt, at, v.real());
    } else {
      sqlite3_bind_text(stmt, at, v.text().c_str(), -1, SQLITE_TRANSIENT);
    }
  }
}

// The plain read: one prepared statement over the rows, every column of
// every row fetched; `row` sees each row.
int PlainRead(const std::string& path, const Query& query, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3* db = nullptr;
  int rows = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, query.sql.c_str(), -1, &stmt, nullptr);
    Bind(stmt, query.params);
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      if (row) row(stmt);
      ++rows;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

void BM_Skelmet_OpenQueryTree_100000(benchmark::State& state) {
  SkelmetSetup& s = Setup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  const Query query = s.system->BuildQuery(1);
  int rows = 0, plain_rows = 0;
  double plain = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    plain_rows = PlainRead(s.db_path, query, {});
    plain += SecondsSince(start);
    start = Clock::now();
    rows = s.Load();
    state.SetIterationTime(SecondsSince(start));
    ours += SecondsSince(start);
  }
  if (rows != kTransactions || plain_rows != kTransactions) state.SkipWithError("not every row was read");
  state.counters["plain_ms"] = benchmark::Counter(plain * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["rows"] = rows;
}
BENCHMARK(BM_Skelmet_OpenQueryTree_100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A click on, or a tick of, one row of the 100,000 shown.
void RowEvent(benchmark::State& state, bool tick) {
  SkelmetSetup& s = Setup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  if (s.Load() != kTransactions) return state.SkipWithError("tree not filled");
  QTreeWidgetItem* table = s.window->findChild<QTreeWidget*>("tvList")->topLevelItem(0);
  int k = 0;
  for (auto _ : state) {
    QTreeWidgetItem* row = table->child((k++ * 7919) % kTransactions);
    if (tick) {
      row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    } else {
      s.window->tvList_NodeClick(row);
    }
  }
}
void BM_Skelmet_RowClick_100000(benchmark::State& state) { RowEvent(state, false); }
void BM_Skelmet_RowTick_100000(benchmark::State& state) { RowEvent(state, true); }
BENCHMARK(BM_Skelmet_RowClick_100000)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Skelmet_RowTick_100000)->Unit(benchmark::kMillisecond)->Iterations(50);

// The tick of the table node, passed on to all 100,000 rows.
void BM_Skelmet_TableTick_100000(benchmark::State& state) {
  SkelmetSetup& s = Setup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  if (s.Load() != kTransactions) return state.SkipWithError("tree not filled");
  QTreeWidgetItem* table = s.window->findChild<QTreeWidget*>("tvList")->topLevelItem(0);
  for (auto _ : state) {
    table->setCheckState(0, table->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}
BENCHMARK(BM_Skelmet_TableTick_100000)->Unit(benchmark::kMillisecond)->Iterations(4);

// Enciphers each line under AES-128-CBC with bare EVP calls and writes it
// as uppercase hex, as a Wexlow line is.
class PlainCipher {
 public:
  PlainCipher() {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest("pass phrase", 11, digest, &size, EVP_sha256(), nullptr);
    std::copy(digest, digest + 16, key_);
    std::copy(digest + 16, digest + 32, iv_);
  }
  ~PlainCipher() { EVP_CIPHER_CTX_free(ctx_); }
  void Line(const std::string& text, std::FILE* out) {
    std::vector<unsigned char> cipher(text.size() + 16);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx_, EVP_aes_128_cbc(), nullptr, key_, iv_);
    EVP_EncryptUpdate(ctx_, cipher.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(ctx_, cipher.data() + n, &tail);
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = "#E00003";
    for (int i = 0; i < n + tail; ++i) {
      line.push_back(kHex[cipher[static_cast<size_t>(i)] >> 4]);
      line.push_back(kHex[cipher[static_cast<size_t>(i)] & 15]);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }

 private:
  EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
  unsigned char key_[16];
  unsigned char iv_[16];
};

void BM_Skelmet_Export_100000(benchmark::State& state) {
  SkelmetSetup& s = Setup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  if (s.Load() != kTransactions) return state.SkipWithError("tree not filled");
  QTreeWidgetItem* table = s.window->findChild<QTreeWidget*>("tvList")->topLevelItem(0);
  table->setCheckState(0, Qt::Checked);
  const Query query{"SELECT * FROM \"Trans\"", {}};
  const std::string plain_path = s.app.File("plain.wxl");
  int64_t written = 0;
  int plain_rows = 0;
  double plain = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    {
      PlainCipher cipher;
      std::FILE* out = std::fopen(plain_path.c_str(), "wb");
      plain_rows = PlainRead(s.db_path, query, [&](sqlite3_stmt* stmt) {
        std::string text;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const unsigned char* v = sqlite3_column_text(stmt, c);
          text += "[F]";
          if (v != nullptr) text += reinterpret_cast<const char*>(v);
        }
        cipher.Line(text, out);
      });
      std::fclose(out);
    }
    plain += SecondsSince(start);
    start = Clock::now();
    written = s.system->WriteWexlowRecords(clsSystem::GetCheckedItems(s.window->TreeNodes()));
    state.SetIterationTime(SecondsSince(start));
    ours += SecondsSince(start);
  }
  if (written != kTransactions || plain_rows != kTransactions) state.SkipWithError("not every row was written");
  state.counters["plain_ms"] = benchmark::Counter(plain * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_Skelmet_Export_100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace pellmark
