// Card-data protection figures, each set beside the raw work in the same
// run: one card number enciphered and deciphered through the card-data
// procedures against one kept OpenSSL context per direction restarted from
// the IV; a 10,000-record Amex batch file converted to enciphered lines and
// back against the same lines ciphered raw through 64 KB reads and writes;
// and a 50 MB batch enciphered against the same raw conversion of its lines.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_install.h"
#include "bench/raw_cipher.h"
#include "cardprotect/card_data.h"
#include "platform/file_ops.h"

namespace pellmark {
namespace {

using bench::BenchInstall;
using bench::RawCipher;

constexpr char kCard[] = "4111111111111111";
constexpr int kRecords = 10000;
constexpr int kRecordLength = 200;
constexpr int kRoundTripsPerTiming = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(benchmark::State& state, const char* raw_name, double raw, const char* ours_name, double ours,
            double per = 1000) {
  const double n = static_cast<double>(state.iterations());
  state.counters[raw_name] = raw * per / n;
  state.counters[ours_name] = ours * per / n;
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}

// Both sides time a run of round trips, so that the clock's own cost stays
// out of the figures.
void BM_CardData_CardNumberRoundTrip_VsRawEvp(benchmark::State& state) {
  BenchInstall install;
  RawCipher raw_cipher(install.card_data());
  if (!install.ok() || !raw_cipher.ok()) {
    state.SkipWithError("key store did not load, or the raw keying differs");
    return;
  }
  CardData& card = install.card_data();
  std::string hex, plain;
  double raw = 0, ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerTiming; ++i) {
      hex.clear();
      plain.clear();
      raw_cipher.Encipher(kCard, &hex);
      raw_cipher.Decipher(hex, &plain);
      benchmark::DoNotOptimize(plain);
    }
    raw += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerTiming; ++i) {
      int key = 0;
      std::string cipher = card.EncryptData(kCard, key);
      plain = card.DecryptData(cipher, key);
      benchmark::DoNotOptimize(plain);
    }
    ours += Seconds(start);
  }
  if (plain != kCard) state.SkipWithError("the round trip lost the card number");
  Report(state, "raw_ns", raw, "ours_ns", ours, 1e9 / kRoundTripsPerTiming);
}
BENCHMARK(BM_CardData_CardNumberRoundTrip_VsRawEvp)->Unit(benchmark::kMillisecond);

std::string AmexFile() {
  std::string file;
  for (int i = 0; i < kRecords; ++i) {
    std::string record = "AMEX" + std::to_string(100000 + i) + "371449635398431";
    record.resize(kRecordLength, ' ');
    file += record + "\r\n";
  }
  return file;
}

// EncryptBatchFile then DecryptBatchFile against the same two conversions
// done raw (64 KB reads, one kept context, 64 KB writes into a synced
// replacement), each on its own copy of the file.
void BM_CardData_BatchRoundTrip_VsRawCopyAndCipher(benchmark::State& state) {
  BenchInstall install;
  RawCipher raw_cipher(install.card_data());
  if (!install.ok() || !raw_cipher.ok()) {
    state.SkipWithError("key store did not load, or the raw keying differs");
    return;
  }
  const std::string plain = AmexFile();
  const std::string path = install.folder().WriteProductFile("0001.AMX", plain);
  const std::string raw_path = install.folder().WriteProductFile("0002.AMX", plain);
  double raw = 0, ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const bool raw_done = bench::RawConvertFile(raw_cipher, raw_path, raw_path, true) > 0 &&
                          bench::RawConvertFile(raw_cipher, raw_path, raw_path, false) > 0;
    raw += Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool done = install.card_data().EncryptBatchFile(path, kRecordLength) &&
                      install.card_data().DecryptBatchFile(path);
    ours += Seconds(start);
    if (!raw_done || !done) {
      state.SkipWithError("conversion failed");
      return;
    }
  }
  if (install.folder().ReadProductFile("0001.AMX") != plain || install.folder().ReadProductFile("0002.AMX") != plain) {
    state.SkipWithError("a round trip changed the file");
  }
  Report(state, "raw_ms", raw, "ours_ms", ours);
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_CardData_BatchRoundTrip_VsRawCopyAndCipher)->Unit(benchmark::kMillisecond);

// A 50 MB plain batch of 198-character records ending in CR LF, written
// through a small buffer so that the process never holds it.
constexpr size_t kLargeBytes = 50u * 1000 * 1000;

bool WriteLargePlainFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string record;
  for (size_t written = 0, k = 0; written < kLargeBytes; written += record.size(), ++k) {
    record = "TAB" + std::to_string(1000000 + k) + "  371449635398431    05" + std::to_string(k % 9000);
    record.resize(198, ' ');
    record += "\r\n";
    std::fwrite(record.data(), 1, record.size(), file);
  }
  return std::fclose(file) == 0;
}

size_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// EncryptBatchFile of 50 MB against one raw pass over the same lines (64 KB
// reads, AES on one kept context, hex by a table, 64 KB writes into a synced
// copy), both timed in each iteration; DecryptBatchFile of the result beside
// them. The peak memory of a process that only enciphers the
// file is taken from a child, against the enciphered file's size.
void BM_CardData_EncryptBatchFile50MB_VsRawAesHex(benchmark::State& state) {
  BenchInstall install;
  RawCipher raw_cipher(install.card_data());
  if (!install.ok() || !raw_cipher.ok()) {
    state.SkipWithError("key store did not load, or the raw keying differs");
    return;
  }
  CardData& card = install.card_data();
  const std::string path = install.product_dir() + "BIG1.AMX";
  const std::string raw_copy = install.product_dir() + "BIG2.AMX";
  double raw = 0, encrypt = 0, decrypt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!WriteLargePlainFile(path)) {
      state.SkipWithError("file could not be written");
      return;
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const size_t raw_bytes = bench::RawConvertFile(raw_cipher, path, raw_copy, true);
    raw += Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool enciphered = card.EncryptBatchFile(path, kRecordLength);
    encrypt += Seconds(start);
    // The raw pass must have made every byte the real one wrote.
    const bool same_size = raw_bytes == FileSize(path);
    start = std::chrono::steady_clock::now();
    const bool deciphered = card.DecryptBatchFile(path);
    decrypt += Seconds(start);
    if (!enciphered || !deciphered || !same_size) {
      state.SkipWithError("conversion failed, or the raw pass did less");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_aes_hex_ms"] = raw * 1000 / n;
  state.counters["encrypt_ms"] = encrypt * 1000 / n;
  state.counters["decrypt_ms"] = decrypt * 1000 / n;
  state.counters["ratio"] = raw > 0 ? encrypt / raw : 0;

  const pid_t child = ::fork();
  if (child == 0) ::_exit(card.EncryptBatchFile(path, kRecordLength) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  const double output = static_cast<double>(FileSize(path));
  state.counters["peak_rss_mb"] = peak / 1e6;
  state.counters["output_mb"] = output / 1e6;
  state.counters["rss_vs_output"] = output > 0 ? peak / output : 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("child failed to encipher");
}
BENCHMARK(BM_CardData_EncryptBatchFile50MB_VsRawAesHex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pellmark
