// Batch totals figures: GetIndBatchTotal over 100,000-record VISA-layout and
// TELM files against a plain buffered read of the same file in the same run,
// and the total of a 10,000-record enciphered Amex batch against a raw
// OpenSSL decipher pass over the same lines. Each benchmark reports both
// times and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_install.h"
#include "bench/raw_cipher.h"
#include "cardprotect/card_data.h"
#include "settlement/indeterminate_batch.h"
#include "testing/batch_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using Clock = std::chrono::steady_clock;

// A batch of `count` transactions, sales and credits with some voided.
std::string SampleBatch(const char* processor, int count, const char* sale, const char* credit) {
  // Every fifth transaction (i % 5 == 4) is a credit and every 17th is flagged voided. Numbers run
  // from 100000 + i.
  std::vector<testing::SampleTxn> txns;
  txns.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    bool is_credit = i % 5 == 4;
    // AMEX amounts are whole numbers from 100 to 9099. Other processors get "units.cents" with
    // two-digit cents; for example, i = 123 gives "124.43".
    std::string amount = processor == std::string("AMEX") ? std::to_string(100 + i % 9000)
                                                          : std::to_string(1 + i % 500) + "." +
                                                                std::to_string(10 + i % 90);
    txns.push_back({is_credit ? credit : sale, amount, std::to_string(100000 + i), i % 17 == 0});
  }
  return testing::BuildSampleBatch(processor, txns);
}

// What a plain program would do: read the file start to end through a buffer.
size_t PlainBufferedRead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // Returns 0 when the file cannot be opened.
  if (file == nullptr) return 0;
  // One 64 KiB buffer is reused across calls.
  static char buffer[64 * 1024];
  size_t total = 0, n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) total += n + buffer[n - 1];
  std::fclose(file);
  return total;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(benchmark::State& state, double baseline, double measured) {
  // The counters are per-iteration milliseconds. ratio is the totals time over the baseline time,
  // or 0 when the baseline is zero.
  state.counters["baseline_ms"] = baseline * 1000 / static_cast<double>(state.iterations());
  state.counters["totals_ms"] = measured * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
}

void TotalsAgainstPlainRead(benchmark::State& state, const char* processor, const char* sale,
                            const char* credit) {
  testing::TempDir dir;
  // VISA and TELM both use the same 100,000-record file name, each in its own temporary folder.
  std::string path = dir.Write("BATCH1.ENC", SampleBatch(processor, 100000, sale, credit));
  // This untimed read warms the page cache before either side is measured.
  PlainBufferedRead(path);  // both sides start from a warm page cache
  double plain = 0, totals = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(PlainBufferedRead(path));
    plain += Seconds(start);

    start = Clock::now();
    // A fresh batch object each iteration keeps totals from carrying over between runs.
    TlrIndeterminateBatch batch;
    batch.setProcessor(processor);
    if (!batch.GetIndBatchTotal(path)) state.SkipWithError("total not formed");
    // Reading Balance keeps the computed total from being optimized away.
    benchmark::DoNotOptimize(batch.Balance());
    totals += Seconds(start);
  }
  Report(state, plain, totals);
}

void BM_Totals_Visa100k_VsPlainRead(benchmark::State& state) {
  TotalsAgainstPlainRead(state, "VISA", "54", "CR");
}
BENCHMARK(BM_Totals_Visa100k_VsPlainRead)->Unit(benchmark::kMillisecond);

void BM_Totals_Telm100k_VsPlainRead(benchmark::State& state) {
  TotalsAgainstPlainRead(state, "TELM", "54", "CR");
}
BENCHMARK(BM_Totals_Telm100k_VsPlainRead)->Unit(benchmark::kMillisecond);

void BM_Totals_Amex10k_VsRawDecipher(benchmark::State& state) {
  bench::BenchInstall install;
  // The raw cipher is keyed from the same card data as the project code, and ok() reports whether
  // that keying matches.
  bench::RawCipher raw_cipher(install.card_data());
  if (!install.ok() || !raw_cipher.ok()) {
    state.SkipWithError("key store did not load, or the raw keying differs");
    return;
  }
  CardData& card = install.card_data();
  const std::string plain = SampleBatch("AMEX", 9996, "05", "06");
  const std::string path = install.product_dir() + "TID01.AMX";
  if (!card.WriteBatchFileEnciphered(path, plain)) {
    state.SkipWithError("batch could not be enciphered");
    return;
  }
  double decipher = 0, totals = 0;
  size_t deciphered = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    std::string line_plain;
    deciphered = 0;
    bench::ForEachLine(path, [&](std::string_view line) {
      line_plain.clear();
      // A line that fails to decipher returns false and leaves deciphered short, so the check
      // after the loop fails.
      if (!raw_cipher.DecipherLine(line, &line_plain)) return false;
      // The two extra bytes per line let the sum equal the plain batch's size, which is checked
      // after the loop.
      deciphered += line_plain.size() + 2;
      return true;
    });
    benchmark::DoNotOptimize(deciphered);
    decipher += Seconds(start);

    start = Clock::now();
    // The batch gets the card data so it can decipher the file while it totals.
    TlrIndeterminateBatch batch(&card);
    batch.setProcessor("AMEX");
    if (!batch.GetIndBatchTotal(path)) state.SkipWithError("total not formed");
    benchmark::DoNotOptimize(batch.Balance());
    totals += Seconds(start);
  }
  // This check uses only the last iteration's count.
  if (deciphered != plain.size()) state.SkipWithError("the raw pass did not decipher every line");
  Report(state, decipher, totals);
}
BENCHMARK(BM_Totals_Amex10k_VsRawDecipher)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellmark
