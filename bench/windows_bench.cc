// Window and report figures: the batch history window over 10,000 history
// rows, the credit report of a 10,000-record batch built and rendered to
// PDF, the Amex archive window listing 100 enciphered archives and showing
// each one's values, and the enciphered submission copy of a 10,000-record
// archive. The windows run on the offscreen platform (bench/main.cc).
#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QString>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "amex/frm_amex_archive.h"
#include "amex/submission_file.h"
#include "cardprotect/card_data.h"
#include "platform/dao.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"
#include "ui/report_preview.h"
#include "workbench/batch_report_preview.h"
#include "workbench/credit_report.h"
#include "workbench/frm_batch_history.h"

namespace pellmark {
namespace {

constexpr int kRows = 10000;
constexpr int kArchives = 100;

void BM_Window_BatchHistory10000Rows(benchmark::State& state) {
  testing::ProductFolder folder;
  folder.WriteSettings();
  testing::ProductDbBuilder db(folder.product_dir() + "tlrw.mdb");
  db.BeginBatch();
  for (int n = 1; n <= kRows; ++n) {
    db.Insert("SettleManager", {{"Number", std::to_string(n)},
                                {"SettleDate", std::string("2026-12-17")},
                                {"Processor", std::string("VISA")},
                                {"Amount", 1.5 * n},
                                {"SettleFileName", "/p/VISA" + std::to_string(n % 100) + ".TLQ"}});
  }
  db.CommitBatch();
  db.Close();
  RunState run_state;
  run_state.ProductPath = folder.product_dir();
  for (auto _ : state) {
    frmBatchHistory window(run_state);
    window.Form_Load();
    benchmark::DoNotOptimize(&window);
  }
  state.counters["rows"] = kRows;
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Window_BatchHistory10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// A VISA batch of 10,000 enciphered card records whose Numbers the database
// holds, as the credit report reads it.
void BM_Report_Credit10000RecordsToPdf(benchmark::State& state) {
  testing::ProductFolder folder;
  folder.WriteSettings();
  if (!folder.IssueKeys(1)) {
    state.SkipWithError("key store could not be issued");
    return;
  }
  CardData card;
  if (!InitEncryption(card).empty()) {
    state.SkipWithError("key store did not load");
    return;
  }
  testing::ProductDbBuilder db(folder.product_dir() + "tlrw.mdb");
  db.BeginBatch();
  const std::string card_field = card.EncryptData("4111111111111111", 0);
  const std::string expiry = card.EncryptData("1225", 0);
  std::string batch;
  for (int k = 1; k <= kRows; ++k) {
    db.AddTransaction("Trans", std::to_string(k), int64_t{1 + k % 11});
    batch += testing::BuildBatchRecord("VISA", {{"code", k % 7 == 0 ? "CR" : "54"}, {"number", std::to_string(k)},
                                                {"card", card_field}, {"expiry", expiry}, {"date", "0315"},
                                                {"approval", "A12345"}, {"amount", "12.34"}});
  }
  db.CommitBatch();
  db.Close();
  const std::string path = folder.WriteProductFile("VISA1.ENC", batch);
  const CreditReportSource source{path, "VISA", folder.product_dir(), &card, "12/17/26"};
  const QString pdf = QString::fromStdString(folder.product_dir() + "report.pdf");
  size_t lines = 0;
  double build = 0, render = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const BatchReportData data = BuildCreditReport(source);
    build += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    if (!ExportReportPdf(MakeBatchReport(data), pdf)) state.SkipWithError("PDF not written");
    render += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lines = data.rows.size();
  }
  if (lines != static_cast<size_t>(kRows)) state.SkipWithError("not every record made a line");
  const double n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build * 1000 / n;
  state.counters["pdf_ms"] = render * 1000 / n;
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Report_Credit10000RecordsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// An Amex archive of `count` sales, enciphered the way archives lie.
std::string AmexArchive(int count) {
  std::vector<testing::SampleTxn> txns;
  for (int k = 1; k <= count; ++k) txns.push_back({k % 5 == 0 ? "06" : "05", std::to_string(100 + k), std::to_string(k)});
  std::string bytes = testing::BuildSampleBatch("AMEX", txns);
  bytes.replace(9, 6, "041103");
  return bytes;
}

struct AmexFolder {
  AmexFolder() {
    folder.WriteSettings();
    if (!folder.IssueKeys(1) || !InitEncryption(state.card_data()).empty()) return;
    state.ProcessorIDs = {"", "AMEX"};
    state.MerchantNumbers = {"", "9100"};
    state.TerminalCount = 1;
    state.ProductPath = folder.product_dir();
    ok = true;
  }
  bool WriteArchive(const std::string& name, const std::string& plain) {
    const std::string path = folder.WriteProductFile("AMEXARCH/" + name, "");
    return state.card_data().WriteBatchFileEnciphered(path, plain);
  }
  testing::ProductFolder folder;
  RunState state;
  bool ok = false;
};

void BM_Window_AmexArchive100Archives(benchmark::State& state) {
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
  int listed = 0;
  for (auto _ : state) {
    frmAmexArchive window(amex.state, {});
    window.Form_Load();
    auto* list = window.findChild<QListWidget*>("lstBatchArchive");
    listed = list->count();
    for (int row = 0; row < listed; ++row) list->setCurrentRow(row);
  }
  if (listed != kArchives) state.SkipWithError("not every archive was listed");
  state.counters["archives"] = listed;
}
BENCHMARK(BM_Window_AmexArchive100Archives)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Amex_SubmissionCopyOf10000Records(benchmark::State& state) {
  AmexFolder amex;
  if (!amex.ok || !amex.WriteArchive("04110301.AMX", AmexArchive(kRows))) {
    state.SkipWithError("archive could not be written");
    return;
  }
  for (auto _ : state) {
    if (!CloseAmexArchiveFile(amex.state, "04110301.AMX", 1)) state.SkipWithError("copy not built");
  }
  state.counters["records"] = kRows;
}
BENCHMARK(BM_Amex_SubmissionCopyOf10000Records)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
