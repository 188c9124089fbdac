// Window and report figures, each set beside its raw counterpart in the same
// run: the batch history window over a million history rows against a raw
// fill of the same grid model from the same reader, in time and in peak
// memory above the reader's own; the credit report of a 10,000-record
// batch, its lines against raw lookups of their Numbers and its PDF against
// the same texts written straight into a PDF file; the Amex archive window listing
// 100 enciphered archives and showing each one's values against a raw scan,
// decipher and list fill; and the enciphered submission copy of a
// 10,000-record archive against a raw read, decipher, encipher and write.
// The windows run on the offscreen platform (bench/main.cc).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <QListWidget>
#include <QString>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "amex/frm_amex_archive.h"
#include "amex/core/submission_file.h"
#include "bench/bench_install.h"
#include "bench/child_run.h"
#include "bench/raw_cipher.h"
#include "bench/raw_lookups.h"
#include "cardprotect/card_data.h"
#include "platform/dao.h"
#include "settlement/dbio.h"
#include "settlement/run_state.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "ui/compact_grid_model.h"
#include "ui/report_preview.h"
#include "workbench/batch_report_preview.h"
#include "workbench/core/credit_report.h"
#include "workbench/frm_batch_history.h"

namespace pellmark {
namespace {

// The record count for both the credit report batch and the Amex submission archive.
constexpr int kRows = 10000;
constexpr int kArchives = 100;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Divides each total by the iteration count and reports it in milliseconds under the given name.
void Report(benchmark::State& state, const char* raw_name, double raw, const char* ours_name, double ours) {
  const double n = static_cast<double>(state.iterations());
  state.counters[raw_name] = raw * 1000 / n;
  state.counters[ours_name] = ours * 1000 / n;
}

// ratio is ours over raw, or 0 when raw is zero.
void Ratio(benchmark::State& state, double raw, double ours) { state.counters["ratio"] = raw > 0 ? ours / raw : 0; }

constexpr int kHistoryRows = 1000000;


// The history's reader: the query's recordset, each value as the grid
// shows it, `row` given each row's texts.
bool ReadHistory(const RunState& state, const std::function<void(const std::vector<std::string>&)>& row) {
  // A null recordset means the query could not be opened, and the read fails.
  std::unique_ptr<Recordset> rs = OpenRS(state.ProductPath, kSettleHistoryQuery, "", nullptr);
  if (rs == nullptr) return false;
  std::vector<std::string> headers, cells;
  // Column names are read once and passed with each value, so every cell is formatted for its
  // column.
  for (int f = 0; f < rs->FieldCount(); ++f) headers.push_back(rs->FieldName(f));
  for (bool more = rs->MoveFirst(); more; more = rs->MoveNext()) {
    cells.clear();
    for (int f = 0; f < rs->FieldCount(); ++f) {
      DbValue value;
      // A field that fails to read becomes an empty cell, which keeps the columns aligned.
      cells.push_back(rs->Field(f, &value).ok() ? HistoryCellText(headers[static_cast<size_t>(f)], value) : "");
    }
    // The same cells vector is reused for every row, so the callback must copy whatever it keeps.
    row(cells);
  }
  // Success means reading every row and finding exactly 1,000,000 records.
  return rs->RecordCount() == kHistoryRows;
}

bool RawHistoryFill(const RunState& state) {
  std::unique_ptr<CompactGridModel> model;
  const bool read = ReadHistory(state, [&](const std::vector<std::string>& cells) {
    // The model is built on the first row so its column count comes from the query. An empty
    // history leaves it null and the fill fails.
    if (model == nullptr) {
      model = std::make_unique<CompactGridModel>(CompactGridModel::Options{.encoding = CompactGridModel::Encoding::kUtf8},
                                                 std::vector<std::string>(cells.size()));
    }
    // Each call appends one row, and the getter returns the cell at the column index it is given.
    model->AppendRows(1, [&](size_t, size_t text) -> std::string_view { return cells[text]; });
  });
  return read && model != nullptr && model->rowCount() == kHistoryRows;
}

void BM_Window_BatchHistory1MRows_VsRawModelFill(benchmark::State& state) {
  bench::BenchInstall install;
  const bool written = install.WriteDatabase([](testing::ProductDbBuilder& db) {
    for (int n = 1; n <= kHistoryRows; ++n) {
      // Amount grows as 1.5 × n (row 3 gives 4.5), and the file name cycles through 100 names by n
      // % 100.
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
  // Each side runs in its own child process. The reader-only run is the base that the raw fill and
  // the window are reported against.
  bench::ChildRun reader, raw, window;
  for (auto _ : state) {
    // The reader runs alone with a callback that does nothing.
    reader = bench::RunInChild([&] { return ReadHistory(install.state(), [](const std::vector<std::string>&) {}); });
    raw = bench::RunInChild([&] { return RawHistoryFill(install.state()); });
    window = bench::RunInChild([&] {
      frmBatchHistory history(install.state());
      history.Form_Load();
      return history.findChild<QTableView*>()->model()->rowCount() == kHistoryRows;
    });
  }
  bench::ReportGridFill(state, reader, raw, window, kHistoryRows);
  // Idle database connections are closed once the benchmark ends.
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Window_BatchHistory1MRows_VsRawModelFill)->Unit(benchmark::kMillisecond)->Iterations(1);

// The physical minimum of the report's PDF: the same texts (the eight
// column labels and a page number on each page, then 45 lines of eight
// cells a page) written straight into a PDF file as text operators in a
// built-in font, with its page tree and cross-reference table, through one
// buffered file.
bool RawReportPdf(const BatchReportData& data, const std::string& path) {
  // Column left edges are in twips (1/20 point) and are added to a 1440-twip margin.
  static constexpr int kLefts[] = {0, 1150, 2000, 2700, 4150, 5000, 6200, 7450};
  constexpr int kLinesPerPage = 45;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  // Each object's number is its position here, so the first object written is object 1.
  std::vector<long> offsets;  // of objects 1, 2, ...
  auto object = [&](const std::string& body) {
    offsets.push_back(std::ftell(out));
    std::fprintf(out, "%zu 0 obj\n%s\nendobj\n", offsets.size(), body.c_str());
  };
  // Parentheses and backslashes get a backslash prefix for PDF literal strings. Twips become
  // points, and y is flipped from the page top: y = 1440 gives 792 − 72 = 720.
  auto text = [](std::string* page, int twips_x, int twips_y, std::string_view value) {
    std::string escaped;
    for (char c : value) {
      if (c == '(' || c == ')' || c == '\\') escaped += '\\';
      escaped += c;
    }
    *page += "BT /F1 10 Tf " + std::to_string(twips_x / 20) + " " + std::to_string(792 - twips_y / 20) + " Td (" +
             escaped + ") Tj ET\n";
  };
  // Pages are rounded up: 10,000 rows give 223 pages, the last holding 10 lines.
  const int pages = static_cast<int>((data.rows.size() + kLinesPerPage - 1) / kLinesPerPage);
  std::fputs("%PDF-1.4\n", out);
  // Object numbers are fixed by write order: 1 is the catalog, 2 the page tree, 3 the font, then
  // page p's Page object is 4 + 2p and its content stream is 5 + 2p. The Kids list relies on this
  // order.
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) kids += std::to_string(4 + 2 * page) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  std::string content;
  for (int page = 0; page < pages; ++page) {
    content.clear();
    for (int c = 0; c < kBatchReportColumns; ++c) text(&content, 1440 + kLefts[c], 1440, kBatchReportFields[c]);
    // The page number "n of N" sits 7000 twips right of the margin and 1440 twips above the page
    // bottom.
    text(&content, 1440 + 7000, 15840 - 1440, std::to_string(page + 1) + " of " + std::to_string(pages));
    const size_t end = std::min(data.rows.size(), static_cast<size_t>(page + 1) * kLinesPerPage);
    for (size_t r = static_cast<size_t>(page) * kLinesPerPage; r < end; ++r) {
      const int top = 1440 + 360 + static_cast<int>(r % kLinesPerPage) * 270;
      for (int c = 0; c < kBatchReportColumns; ++c) text(&content, 1440 + kLefts[c], top, data.rows[r][static_cast<size_t>(c)]);
    }
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(5 + 2 * page) + " 0 R >>");
    // Length is the content's byte count, written before the stream body.
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  const long xref = std::ftell(out);
  std::fprintf(out, "xref\n0 %zu\n0000000000 65535 f \n", offsets.size() + 1);
  // Each entry is exactly 20 bytes, as the cross-reference table's fixed layout needs.
  for (long offset : offsets) std::fprintf(out, "%010ld 00000 n \n", offset);
  // %%%% prints as "%%EOF".
  std::fprintf(out, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", offsets.size() + 1, xref);
  // fclose flushes the buffered file, and its result decides success.
  return std::fclose(out) == 0;
}

// A VISA batch of 10,000 enciphered card records whose Numbers the database
// holds, as the credit report reads it.
void BM_Report_Credit10000Records_VsRawLookupsAndPdf(benchmark::State& state) {
  bench::BenchInstall install;
  CardData& card = install.card_data();
  // Card and expiry are enciphered once and reused in every record.
  const std::string card_field = card.EncryptData("4111111111111111", 0);
  const std::string expiry = card.EncryptData("1225", 0);
  std::string batch;
  std::vector<std::string> numbers;
  const bool written = install.ok() && install.WriteDatabase([&](testing::ProductDbBuilder& db) {
    for (int k = 1; k <= kRows; ++k) {
      numbers.push_back(std::to_string(k));
      db.AddTransaction("Trans", numbers.back(), int64_t{1 + k % 11});
      // Every seventh record is a credit. All records share the same enciphered card and expiry.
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
  const std::string raw_pdf = install.product_dir() + "raw.pdf";
  size_t lines = 0, found = 0;
  double raw_lookups = 0, build = 0, raw_render = 0, render = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // Counts the Numbers that found a row, which must reach 10,000.
    found = bench::RawActionLookups(install.db_path(), numbers);
    raw_lookups += Seconds(start);
    start = Clock::now();
    // The report is built and timed apart from its PDF, so the lookups and the rendering each have
    // their own raw counterpart.
    const BatchReportData data = BuildCreditReport(source);
    build += Seconds(start);
    start = Clock::now();
    // The raw PDF takes the same report data, so both sides draw the same texts.
    if (!RawReportPdf(data, raw_pdf)) state.SkipWithError("raw PDF not written");
    raw_render += Seconds(start);
    start = Clock::now();
    if (!ExportReportPdf(MakeBatchReport(data), pdf)) state.SkipWithError("PDF not written");
    render += Seconds(start);
    lines = data.rows.size();
  }
  // Only the last iteration's counts are checked, and both must equal 10,000.
  if (lines != static_cast<size_t>(kRows) || found != static_cast<size_t>(kRows)) {
    state.SkipWithError("not every record made a line");
  }
  Report(state, "raw_lookups_ms", raw_lookups, "build_ms", build);
  Report(state, "raw_pdf_ms", raw_render, "pdf_ms", render);
  // Each stage gets its own ratio. The overall ratio compares ours to raw over the whole report.
  state.counters["build_ratio"] = raw_lookups > 0 ? build / raw_lookups : 0;
  state.counters["pdf_ratio"] = raw_render > 0 ? render / raw_render : 0;
  Ratio(state, raw_lookups + raw_render, build + render);
  Database::CloseIdleConnections();
}
BENCHMARK(BM_Report_Credit10000Records_VsRawLookupsAndPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// An Amex archive of `count` sales, enciphered the way archives lie.
std::string AmexArchive(int count) {
  std::vector<testing::SampleTxn> txns;
  // Every fifth record is "06" and the rest are "05". The amounts are 100 + k and the Numbers are
  // k.
  for (int k = 1; k <= count; ++k) txns.push_back({k % 5 == 0 ? "06" : "05", std::to_string(100 + k), std::to_string(k)});
  std::string bytes = testing::BuildSampleBatch("AMEX", txns);
  bytes.replace(9, 6, "041103");
  return bytes;
}

struct AmexFolder {
  // ok needs both the install and a raw cipher keyed the same way as the card data.
  AmexFolder() : cipher(install.card_data()) {
    RunState& state = install.state();
    state.ProcessorIDs = {"", "AMEX"};
    state.MerchantNumbers = {"", "9100"};
    state.TerminalCount = 1;
    ok = install.ok() && cipher.ok();
  }
  bool WriteArchive(const std::string& name, const std::string& plain) {
    // The file is first created empty through the install's folder, then overwritten with the
    // enciphered bytes.
    const std::string path = install.folder().WriteProductFile("AMEXARCH/" + name, "");
    return install.card_data().WriteBatchFileEnciphered(path, plain);
  }
  // Ends in a separator, so entry names are appended directly.
  std::string archive_dir() const { return install.product_dir() + "AMEXARCH/"; }
  bench::BenchInstall install;
  bench::RawCipher cipher;
  bool ok = false;
};

// The raw counterpart of the archive window: the folder scanned, each
// archive deciphered line by line and its sales and credits summed, one
// list row per archive.
int RawArchiveScan(bench::RawCipher& cipher, const std::string& folder) {
  // A real list widget is filled, so the raw side also pays for list items.
  QListWidget list;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened lists nothing and returns 0.
  if (dir == nullptr) return 0;
  std::string plain;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.find(".AMX") == std::string::npos) continue;
    long long net = 0;
    bench::ForEachLine(folder + name, [&](std::string_view line) {
      plain.clear();
      if (!cipher.DecipherLine(line, &plain)) return false;
      // Only "TAB" lines of at least 43 characters count. A code of "05" adds the eight-digit
      // cents at columns 35 to 42, and any other code subtracts them.
      if (plain.size() >= 43 && plain.compare(0, 3, "TAB") == 0) {
        const long long cents = std::atoll(plain.substr(35, 8).c_str());
        net += plain.compare(33, 2, "05") == 0 ? cents : -cents;
      }
      return true;
    });
    // Net cents are split into units and cents; for example, 12345 shows as 123.45.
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
    // Names run from "04110001.AMX" to "04119901.AMX", 12 characters that fit the 16-byte buffer.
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
      // Selecting each row in turn makes the window show every archive's values.
      for (int row = 0; row < listed; ++row) list->setCurrentRow(row);
    }
    ours += Seconds(start);
  }
  // Both the window and the raw scan must list all 100 archives.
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
  // A line that fails to decipher, encipher or append stops the pass, and the copy is not
  // committed.
  const bool read = bench::ForEachLine(archive, [&](std::string_view line) {
    plain.clear();
    line_out.clear();
    if (!cipher.DecipherLine(line, &plain) || !cipher.EncipherLine(plain, &line_out)) return false;
    // Each enciphered line is followed by a CR LF pair.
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
  // The raw side writes its own file in the archive folder and overwrites it each iteration.
  const std::string raw_copy = amex.archive_dir() + "RAWCOPY.BIN";
  double raw = 0, ours = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!RawSubmissionCopy(amex.cipher, archive, raw_copy)) state.SkipWithError("raw copy not written");
    raw += Seconds(start);
    start = Clock::now();
    // The project's copy is built from the same archive name in each iteration.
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
