// Window and report figures, each set beside its raw counterpart in the same
// run: the batch history window over 10,000 history rows against a raw scan
// of the table and a plain table fill; the credit report of a 10,000-record
// batch, its lines against raw lookups of their Numbers and its PDF against
// a raw PDF writer pass over the same cells; the Amex archive window listing
// 100 enciphered archives and showing each one's values against a raw scan,
// decipher and list fill; and the enciphered submission copy of a
// 10,000-record archive against a raw read, decipher, encipher and write.
// The windows run on the offscreen platform (bench/main.cc).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sqlite3.h>

#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "amex/frm_amex_archive.h"
#include "amex/core/submission_file.h"
#include "bench/bench_install.h"
#include "bench/raw_cipher.h"
#include "bench/raw_lookups.h"
#include "cardprotect/card_data.h"
#include "platform/dao.h"
#include "settlement/run_state.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "ui/report_preview.h"
#include "workbench/batch_report_preview.h"
#include "workbench/core/credit_report.h"
#include "workbench/frm_batch_history.h"

namespace pellmark {
namespace {

constexpr int kRows = 10000;
constexpr int kArchives = 100;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Report(benchmark::State& state, const char* raw_name, double raw, const char* ours_name, double ours) {
  const double n = static_cast<double>(state.iterations());
  state.counters[raw_name] = raw * 1000 / n;
  state.counters[ours_name] = ours * 1000 / n;
}

void Ratio(benchmark::State& state, double raw, double ours) { state.counters["ratio"] = raw > 0 ? ours / raw : 0; }

// The raw scan: every row of the history by Number, each value as text
// (Null empty, the amount with two decimals), into a plain table.
int RawHistoryFill(const std::string& db_path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  QTableWidget table;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select * from SettleManager order by Number", -1, &stmt, nullptr) == SQLITE_OK) {
    const int columns = sqlite3_column_count(stmt);
    table.setColumnCount(columns);
    char amount[32];
    for (int row = 0; sqlite3_step(stmt) == SQLITE_ROW; ++row) {
      table.setRowCount(row + 1);
      for (int c = 0; c < columns; ++c) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        if (text != nullptr && std::string_view(sqlite3_column_name(stmt, c)) == "Amount") {
          std::snprintf(amount, sizeof amount, "%.2f", sqlite3_column_double(stmt, c));
          text = amount;
        }
        table.setItem(row, c, new QTableWidgetItem(QString::fromUtf8(text == nullptr ? "" : text)));
      }
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return table.rowCount();
}

void BM_Window_BatchHistory10000Rows_VsRawScanAndFill(benchmark::State& state) {
  bench::BenchInstall install;
  const bool written = install.WriteDatabase([](testing::ProductDbBuilder& db) {
    for (int n = 1; n <= kRows; ++n) {
      db.Insert("SettleManager", {{"Number", std::to_string(n)},
                                  {"SettleDate", std::string("2026-12-17")},
                                  {"Processor", std::string("VISA")},
                                  {"Amount", 1.5 * n},
                                  {"SettleFileName", "/p/VISA" + std::to_string(n % 100) + ".TLQ"}});
    }
  });
  if (!written) {
    state.SkipWithError("history could not be written");
    return;
  }
  double raw = 0, ours = 0;
  int raw_rows = 0, shown = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    raw_rows = RawHistoryFill(install.db_path());
    raw += Seconds(start);
    start = Clock::now();
    {
      frmBatchHistory window(install.state());
      window.Form_Load();
      shown = window.findChild<QTableWidget*>()->rowCount();
    }
    ours += Seconds(start);
  }
  if (raw_rows != kRows || shown < kRows) state.SkipWithError("not every history row was shown");
  Report(state, "raw_ms", raw, "window_ms", ours);
  Ratio(state, raw, ours);
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Window_BatchHistory10000Rows_VsRawScanAndFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The raw PDF pass over the report's cells: a Letter page with one-inch
// margins at 1,200 dpi, the report's font, its eight column labels and a
// page number on each page, then 45 lines of eight cells a page.
bool RawReportPdf(const BatchReportData& data, const QString& path) {
  static constexpr int kLefts[] = {0, 1150, 2000, 2700, 4150, 5000, 6200, 7450};
  static constexpr int kWidths[] = {1090, 790, 640, 1390, 790, 1140, 1190, 1850};
  constexpr int kMargin = 1440, kLine = 270, kLinesPerPage = 45;
  QPdfWriter writer(path);
  writer.setResolution(1200);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  painter.scale(writer.logicalDpiX() / 1440.0, writer.logicalDpiY() / 1440.0);
  painter.setFont(ReportFont(10, false));
  const int pages = static_cast<int>((data.rows.size() + kLinesPerPage - 1) / kLinesPerPage);
  for (size_t r = 0; r < data.rows.size(); ++r) {
    const int line = static_cast<int>(r % kLinesPerPage);
    if (line == 0) {
      const int page = static_cast<int>(r / kLinesPerPage);
      if (page > 0) writer.newPage();
      for (int c = 0; c < kBatchReportColumns; ++c) {
        painter.drawText(QRect(kMargin + kLefts[c], kMargin, kWidths[c], kLine), Qt::AlignLeft | Qt::TextSingleLine,
                         QString::fromLatin1(kBatchReportFields[static_cast<size_t>(c)]));
      }
      painter.drawText(QRect(kMargin + 7000, 15840 - kMargin, 1600, kLine), Qt::AlignLeft | Qt::TextSingleLine,
                       QString("%1 of %2").arg(page + 1).arg(pages));
    }
    const int top = kMargin + 360 + line * kLine;
    for (int c = 0; c < kBatchReportColumns; ++c) {
      painter.drawText(QRect(kMargin + kLefts[c], top, kWidths[c], kLine), Qt::AlignLeft | Qt::TextSingleLine,
                       QString::fromLatin1(data.rows[r][static_cast<size_t>(c)]));
    }
  }
  return painter.end();
}

// A VISA batch of 10,000 enciphered card records whose Numbers the database
// holds, as the credit report reads it.
void BM_Report_Credit10000Records_VsRawLookupsAndPdf(benchmark::State& state) {
  bench::BenchInstall install;
  CardData& card = install.card_data();
  const std::string card_field = card.EncryptData("4111111111111111", 0);
  const std::string expiry = card.EncryptData("1225", 0);
  std::string batch;
  std::vector<std::string> numbers;
  const bool written = install.ok() && install.WriteDatabase([&](testing::ProductDbBuilder& db) {
    for (int k = 1; k <= kRows; ++k) {
      numbers.push_back(std::to_string(k));
      db.AddTransaction("Trans", numbers.back(), int64_t{1 + k % 11});
      batch += testing::BuildBatchRecord("VISA", {{"code", k % 7 == 0 ? "CR" : "54"}, {"number", std::to_string(k)},
                                                  {"card", card_field}, {"expiry", expiry}, {"date", "0315"},
                                                  {"approval", "A12345"}, {"amount", "12.34"}});
    }
  });
  if (!written) {
    state.SkipWithError("fixture could not be built");
    return;
  }
  const std::string path = install.folder().WriteProductFile("VISA1.ENC", batch);
  const CreditReportSource source{path, "VISA", install.product_dir(), &card, "12/17/26"};
  const QString pdf = QString::fromStdString(install.product_dir() + "report.pdf");
  const QString raw_pdf = QString::fromStdString(install.product_dir() + "raw.pdf");
  size_t lines = 0, found = 0;
  double raw_lookups = 0, build = 0, raw_render = 0, render = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    found = bench::RawActionLookups(install.db_path(), numbers);
    raw_lookups += Seconds(start);
    start = Clock::now();
    const BatchReportData data = BuildCreditReport(source);
    build += Seconds(start);
    start = Clock::now();
    if (!RawReportPdf(data, raw_pdf)) state.SkipWithError("raw PDF not written");
    raw_render += Seconds(start);
    start = Clock::now();
    if (!ExportReportPdf(MakeBatchReport(data), pdf)) state.SkipWithError("PDF not written");
    render += Seconds(start);
    lines = data.rows.size();
  }
  if (lines != static_cast<size_t>(kRows) || found != static_cast<size_t>(kRows)) {
    state.SkipWithError("not every record made a line");
  }
  Report(state, "raw_lookups_ms", raw_lookups, "build_ms", build);
  Report(state, "raw_pdf_ms", raw_render, "pdf_ms", render);
  state.counters["build_ratio"] = raw_lookups > 0 ? build / raw_lookups : 0;
  state.counters["pdf_ratio"] = raw_render > 0 ? render / raw_render : 0;
  Ratio(state, raw_lookups + raw_render, build + render);
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Report_Credit10000Records_VsRawLookupsAndPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// An Amex archive of `count` sales, enciphered the way archives lie.
std::string AmexArchive(int count) {
  std::vector<testing::SampleTxn> txns;
  for (int k = 1; k <= count; ++k) txns.push_back({k % 5 == 0 ? "06" : "05", std::to_string(100 + k), std::to_string(k)});
  std::string bytes = testing::BuildSampleBatch("AMEX", txns);
  bytes.replace(9, 6, "041103");
  return bytes;
}

struct AmexFolder {
  AmexFolder() : cipher(install.card_data()) {
    RunState& state = install.state();
    state.ProcessorIDs = {"", "AMEX"};
    state.MerchantNumbers = {"", "9100"};
    state.TerminalCount = 1;
    ok = install.ok() && cipher.ok();
  }
  bool WriteArchive(const std::string& name, const std::string& plain) {
    const std::string path = install.folder().WriteProductFile("AMEXARCH/" + name, "");
    return install.card_data().WriteBatchFileEnciphered(path, plain);
  }
  std::string archive_dir() const { return install.product_dir() + "AMEXARCH/"; }
  bench::BenchInstall install;
  bench::RawCipher cipher;
  bool ok = false;
};

// The raw counterpart of the archive window: the folder scanned, each
// archive deciphered line by line and its sales and credits summed, one
// list row per archive.
int RawArchiveScan(bench::RawCipher& cipher, const std::string& folder) {
  QListWidget list;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::string plain;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.find(".AMX") == std::string::npos) continue;
    long long net = 0;
    bench::ForEachLine(folder + name, [&](std::string_view line) {
      plain.clear();
      if (!cipher.DecipherLine(line, &plain)) return false;
      if (plain.size() >= 43 && plain.compare(0, 3, "TAB") == 0) {
        const long long cents = std::atoll(plain.substr(35, 8).c_str());
        net += plain.compare(33, 2, "05") == 0 ? cents : -cents;
      }
      return true;
    });
    list.addItem(QString("Amex for AMEX %1 %2.%3").arg(QString::fromStdString(name)).arg(net / 100).arg(net % 100));
  }
  ::closedir(dir);
  return list.count();
}

void BM_Window_AmexArchive100Archives_VsRawScan(benchmark::State& state) {
  AmexFolder amex;
  bool written = amex.ok;
  char name[16];
  for (int k = 0; k < kArchives && written; ++k) {
    std::snprintf(name, sizeof name, "04%04d01.AMX", 1100 + k);
    written = amex.WriteArchive(name, AmexArchive(200));
  }
  if (!written) {
    state.SkipWithError("archives could not be written");
    return;
  }
  int listed = 0, raw_listed = 0;
  double raw = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    raw_listed = RawArchiveScan(amex.cipher, amex.archive_dir());
    raw += Seconds(start);
    start = Clock::now();
    {
      frmAmexArchive window(amex.install.state(), {});
      window.Form_Load();
      auto* list = window.findChild<QListWidget*>("lstBatchArchive");
      listed = list->count();
      for (int row = 0; row < listed; ++row) list->setCurrentRow(row);
    }
    ours += Seconds(start);
  }
  if (listed != kArchives || raw_listed != kArchives) state.SkipWithError("not every archive was listed");
  state.counters["archives"] = listed;
  Report(state, "raw_ms", raw, "window_ms", ours);
  Ratio(state, raw, ours);
}
BENCHMARK(BM_Window_AmexArchive100Archives_VsRawScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// The raw counterpart of the submission copy: the archive read and
// deciphered line by line, each line enciphered again and written into a
// synced copy.
bool RawSubmissionCopy(bench::RawCipher& cipher, const std::string& archive, const std::string& copy) {
  bench::RawFileWriter out(copy);
  std::string plain, line_out;
  const bool read = bench::ForEachLine(archive, [&](std::string_view line) {
    plain.clear();
    line_out.clear();
    if (!cipher.DecipherLine(line, &plain) || !cipher.EncipherLine(plain, &line_out)) return false;
    line_out.append("\r\n");
    return out.Append(line_out);
  });
  return read && out.Commit();
}

void BM_Amex_SubmissionCopyOf10000Records_VsRawReadAndWrite(benchmark::State& state) {
  AmexFolder amex;
  if (!amex.ok || !amex.WriteArchive("04110301.AMX", AmexArchive(kRows))) {
    state.SkipWithError("archive could not be written");
    return;
  }
  const std::string archive = amex.archive_dir() + "04110301.AMX";
  const std::string raw_copy = amex.archive_dir() + "RAWCOPY.BIN";
  double raw = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!RawSubmissionCopy(amex.cipher, archive, raw_copy)) state.SkipWithError("raw copy not written");
    raw += Seconds(start);
    start = Clock::now();
    if (!CloseAmexArchiveFile(amex.install.state(), "04110301.AMX", 1)) state.SkipWithError("copy not built");
    ours += Seconds(start);
  }
  state.counters["records"] = kRows;
  Report(state, "raw_ms", raw, "copy_ms", ours);
  Ratio(state, raw, ours);
}
BENCHMARK(BM_Amex_SubmissionCopyOf10000Records_VsRawReadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
