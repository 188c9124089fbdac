// Skelmet figures on a product database of 100,000 transactions: opening it
// with the query and the tree filled, a click and a tick on one row with all
// of them shown, and the export of every row. Each is set beside a plain
// SQLite read of the same rows in the same run (for the export, plus each
// line enciphered with bare OpenSSL calls); "ratio" is ours over that.
// Then opening and exporting 1,000,000 transactions: memory, time, and a
// writer beside them.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <malloc.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_install.h"
#include "bench/raw_cipher.h"
#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "exporter/frm_main.h"
#include "testing/db_writer.h"
#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

constexpr int kTransactions = 100000;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A key store, a database of `transactions` Trans rows dated inside the
// filter with their cards enciphered, the engine and the main window over it.
struct SkelmetSetup {
  explicit SkelmetSetup(int transactions) {
    if (!install.ok()) return;
    card = &install.card_data();
    db_path = app.File("tlrw.mdb");
    {
      testing::ProductDbBuilder db(db_path);
      db.Insert("System", {{"KeyNum", int64_t{3}}});
      static const char* const kProcessors[] = {"VISA", "MC", "AMEX"};
      db.BeginBatch();
      for (int n = 1; n <= transactions; ++n) {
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
    return Tree()->rowCount(TableNode());
  }
  // The tree as the window shows it, and its table node.
  QAbstractItemModel* Tree() const { return window->findChild<QTreeView*>("tvList")->model(); }
  QModelIndex TableNode() const { return Tree()->index(0, 0); }
  // A tick or untick of a node's check box.
  void Tick(const QModelIndex& node, bool checked) const {
    Tree()->setData(node, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }
  bool Ticked(const QModelIndex& node) const { return Tree()->data(node, Qt::CheckStateRole).toInt() == Qt::Checked; }

  bench::BenchInstall install{3};
  testing::TempDir app;
  CardData* card = nullptr;
  std::string db_path;
  std::unique_ptr<clsSystem> system;
  std::unique_ptr<frmMain> window;
  bool ok = false;
};

SkelmetSetup& Setup() {
  static SkelmetSetup* setup = new SkelmetSetup(kTransactions);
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

// Runs `work` on one prepared statement of `query` over a read-only
// connection; its result, or 0 when the database does not open.
int WithStatement(const std::string& path, const Query& query, const std::function<int(sqlite3_stmt*)>& work) {
  sqlite3* db = nullptr;
  int result = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, query.sql.c_str(), -1, &stmt, nullptr);
    Bind(stmt, query.params);
    result = work(stmt);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

// The plain read: one prepared statement over the rows, every column of
// every row fetched; `row` sees each row.
int PlainRead(const std::string& path, const Query& query, const std::function<void(sqlite3_stmt*)>& row) {
  return WithStatement(path, query, [&](sqlite3_stmt* stmt) {
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      if (row) row(stmt);
      ++rows;
    }
    return rows;
  });
}

// A figure of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 when absent.
int64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
  }
  return 0;
}

// The resident set now, with the peak started again from it.
int64_t RestartPeak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusBytes("VmRSS:");
}

// The raw loop that gives what a load shows: one prepared statement of the
// same selection, each row's Number kept in one buffer, and the distinct
// values of the three filter columns gathered; no project code in the loop.
int RawTreeLoop(const std::string& path, const Query& query) {
  return WithStatement(path, query, [](sqlite3_stmt* stmt) {
    const auto column = [&](const char* name) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (std::strcmp(sqlite3_column_name(stmt, c), name) == 0) return c;
      }
      return -1;
    };
    const int number = column("Number");
    const int filters[] = {column("Processor"), column("Action"), column("Result")};
    std::string numbers;
    std::vector<uint32_t> ends;
    std::unordered_set<std::string> distinct[3];
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, number);
      if (text != nullptr) numbers.append(reinterpret_cast<const char*>(text));
      ends.push_back(static_cast<uint32_t>(numbers.size()));
      for (int f = 0; f < 3; ++f) {
        const unsigned char* value = sqlite3_column_text(stmt, filters[f]);
        if (value != nullptr) distinct[f].emplace(reinterpret_cast<const char*>(value));
      }
      ++rows;
    }
    benchmark::DoNotOptimize(numbers.data());
    return rows;
  });
}

// Open + query + tree fill beside the raw loop that gives the same output,
// and the memory that opening adds at its peak to what the window held
// before.
void OpenQueryTree(benchmark::State& state, SkelmetSetup& s, int transactions) {
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  const Query query = s.system->BuildQuery(1);
  int rows = 0, plain_rows = 0;
  double plain = 0, ours = 0;
  int64_t added = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    plain_rows = RawTreeLoop(s.db_path, query);
    plain += SecondsSince(start);
    const int64_t before = RestartPeak();
    start = Clock::now();
    rows = s.Load();
    state.SetIterationTime(SecondsSince(start));
    ours += SecondsSince(start);
    added = std::max(added, StatusBytes("VmHWM:") - before);
  }
  if (rows != transactions || plain_rows != transactions) state.SkipWithError("not every row was read");
  state.counters["plain_ms"] = benchmark::Counter(plain * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["rows"] = rows;
  state.counters["peak_bytes_per_row"] = static_cast<double>(added) / transactions;
  state.counters["alone_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
}

void BM_Skelmet_OpenQueryTree_100000(benchmark::State& state) { OpenQueryTree(state, Setup(), kTransactions); }
BENCHMARK(BM_Skelmet_OpenQueryTree_100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A click on, or a tick of, one row of the 100,000 shown.
void RowEvent(benchmark::State& state, bool tick) {
  SkelmetSetup& s = Setup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  if (s.Load() != kTransactions) return state.SkipWithError("tree not filled");
  int k = 0;
  for (auto _ : state) {
    const QModelIndex row = s.Tree()->index((k++ * 7919) % kTransactions, 0, s.TableNode());
    if (tick) {
      s.Tick(row, !s.Ticked(row));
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
  for (auto _ : state) s.Tick(s.TableNode(), !s.Ticked(s.TableNode()));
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
  s.Tick(s.TableNode(), true);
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

// ---- Skelmet at 1,000,000 transactions ----------------------------------------
// What a merchant with years of transactions meets: the memory that opening
// adds to the empty window at its peak, open + query + tree fill beside the
// raw loop that gives the same output, the export beside a raw pass that
// writes the same kind of lines, and the longest a writer in another process
// (committing every 10 ms with synced commits, waiting at most 500 ms for
// its lock) waits while Skelmet opens and exports, with their times beside
// the same work alone.

constexpr int kMillion = 1000000;
constexpr int kWriterBusyMs = 500;

SkelmetSetup& MillionSetup() {
  static SkelmetSetup* setup = new SkelmetSetup(kMillion);
  return *setup;
}

void WriterCounters(benchmark::State& state, const testing::DbWriter& writer, const testing::DbWriter::Result& r) {
  if (!writer.running()) return state.SkipWithError(writer.error().c_str());
  state.counters["writes"] = r.writes;
  state.counters["write_failures"] = r.failures;
  state.counters["longest_write_ms"] = r.longest_ms;
}

void BM_Skelmet_OpenQueryTree_1000000(benchmark::State& state) {
  SkelmetSetup& s = MillionSetup();
  OpenQueryTree(state, s, kMillion);
  if (!s.ok) return;
  // The same open once more, while the other program writes.
  testing::DbWriter writer(s.db_path, kWriterBusyMs);
  const Clock::time_point start = Clock::now();
  const int rows = s.Load();
  state.counters["beside_writer_ms"] = SecondsSince(start) * 1000;
  state.counters["beside_over_alone"] = state.counters["beside_writer_ms"] / state.counters["alone_ms"];
  WriterCounters(state, writer, writer.Stop());
  if (rows != kMillion) state.SkipWithError("not every row was read beside the writer");
}
BENCHMARK(BM_Skelmet_OpenQueryTree_1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The raw pass that writes what the export writes for the first `rows` rows:
// a row id walk in read transactions of 500 rows, card and expiry
// deciphered, the record text built in one reused buffer, enciphered and
// hexed, 64 KB writes, then sync and rename. No project code in the loop.
size_t RawExportPass(SkelmetSetup& s, int rows) {
  bench::RawCipher cipher(*s.card);
  bench::RawFileWriter out(s.app.File("raw.wxl"));
  sqlite3* db = nullptr;
  size_t written = 0;
  if (cipher.ok() && sqlite3_open_v2(s.db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, \"Processor\", \"TID\", \"Action\", \"Member\", \"EncryptedCard\", "
                       "\"ExpDate\", \"Amount\", \"Street\", \"Ticket\", \"Zip\", \"TxnID\" FROM \"Trans\" "
                       "WHERE rowid > ? ORDER BY rowid LIMIT 500",
                       -1, &stmt, nullptr);
    std::string text, card, exp, line;
    const auto column = [&](int c) {
      const unsigned char* v = sqlite3_column_text(stmt, c);
      return v == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(v));
    };
    char amount[32];
    for (int64_t after = 0; static_cast<int>(written) < rows;) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_bind_int64(stmt, 1, after);
      int in_batch = 0;
      while (static_cast<int>(written) < rows && sqlite3_step(stmt) == SQLITE_ROW) {
        after = sqlite3_column_int64(stmt, 0);
        ++in_batch;
        card.clear();
        exp.clear();
        cipher.Decipher(column(5), &card);
        cipher.Decipher(column(6), &exp);
        std::snprintf(amount, sizeof amount, "%.2f", sqlite3_column_double(stmt, 7));
        text.clear();
        text.append("[WXLSequence]").append(std::to_string(written + 1));
        text.append("[Processor]").append(column(1)).append("[TID]").append(column(2));
        text.append("[Action]").append(column(3)).append("[Member]").append(column(4));
        text.append("[Card]").append(card).append("[Exp]").append(exp);
        text.append("[Amount]").append(amount).append("[Street]").append(column(8));
        text.append("[Ticket]").append(column(9)).append("[Zip]").append(column(10));
        text.append("[OriginalAuthAmount]").append(amount).append("[CVV2][ServerID][CardPresent][GratuityEst]");
        line.clear();
        cipher.EncipherLine(text, &line);
        line.append("\r\n");
        out.Append(line);
        ++written;
      }
      sqlite3_reset(stmt);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (in_batch == 0) break;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out.Commit() ? written : 0;
}

// Every row but the last ticked and exported, so that the run ends part-way
// through a batch of reads; then the same export once more, while the other
// program writes.
void BM_Skelmet_Export_1000000(benchmark::State& state) {
  SkelmetSetup& s = MillionSetup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  if (s.Load() != kMillion) return state.SkipWithError("tree not filled");
  s.Tick(s.TableNode(), true);
  s.Tick(s.Tree()->index(kMillion - 1, 0, s.TableNode()), false);
  constexpr int kTicked = kMillion - 1;
  const auto run = [&] { return s.system->WriteWexlowRecords(clsSystem::GetCheckedItems(s.window->TreeNodes())); };
  int64_t written = 0;
  int64_t added = 0;
  double ours = 0, raw = 0;
  size_t raw_rows = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    raw_rows = RawExportPass(s, kTicked);
    raw += SecondsSince(start);
    const int64_t before = RestartPeak();
    start = Clock::now();
    written = run();
    ours += SecondsSince(start);
    added = StatusBytes("VmHWM:") - before;
  }
  state.counters["alone_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
  state.counters["raw_ms"] = benchmark::Counter(raw * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
  testing::DbWriter writer(s.db_path, kWriterBusyMs);
  const Clock::time_point start = Clock::now();
  const int64_t written_again = run();
  state.counters["beside_writer_ms"] = SecondsSince(start) * 1000;
  state.counters["beside_over_alone"] = state.counters["beside_writer_ms"] / state.counters["alone_ms"];
  WriterCounters(state, writer, writer.Stop());
  if (raw_rows != static_cast<size_t>(kTicked)) state.SkipWithError("the raw pass did not write every row");
  if (written != kTicked || written_again != kTicked) state.SkipWithError("not every ticked row was written");
  state.counters["rows"] = static_cast<double>(written);
  state.counters["peak_bytes_per_row"] = static_cast<double>(added) / kTicked;
}
BENCHMARK(BM_Skelmet_Export_1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window shown and the table node opened, as a merchant looks through the
// rows: the memory that opening and unfolding add at their peak, then the
// tick of the table node and a row's tick and click far down, each with the
// window's repaint.
void BM_Skelmet_UnfoldedTree_1000000(benchmark::State& state) {
  SkelmetSetup& s = MillionSetup();
  if (!s.ok) return state.SkipWithError("fixture could not be built");
  QTreeView* view = s.window->findChild<QTreeView*>("tvList");
  s.window->show();
  const auto timed = [](const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    QCoreApplication::processEvents();
    return SecondsSince(start) * 1000;
  };
  for (auto _ : state) {
    const int64_t empty = RestartPeak();
    if (s.Load() != kMillion) return state.SkipWithError("tree not filled");
    state.counters["unfold_ms"] = timed([&] { view->expand(s.TableNode()); });
    state.counters["peak_bytes_per_row"] = static_cast<double>(StatusBytes("VmHWM:") - empty) / kMillion;
    state.counters["table_tick_ms"] = timed([&] { s.Tick(s.TableNode(), !s.Ticked(s.TableNode())); });
    const QModelIndex row = s.Tree()->index(kMillion - 4321, 0, s.TableNode());
    view->scrollTo(row);
    QCoreApplication::processEvents();
    state.counters["row_tick_ms"] = timed([&] { s.Tick(row, !s.Ticked(row)); });
    state.counters["row_click_ms"] = timed([&] { s.window->tvList_NodeClick(row); });
  }
  s.window->hide();
}
BENCHMARK(BM_Skelmet_UnfoldedTree_1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pellmark
