// Card-data protection figures: one card number enciphered and deciphered
// through the card-data procedures against the same AES-128-CBC calls made
// directly on OpenSSL, and a 10,000-record Amex batch file converted to
// enciphered lines and back against a plain read+write copy of the file.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "keystore/key_store_issuer.h"
#include "platform/file_ops.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

constexpr char kCard[] = "4111111111111111";
constexpr int kRecords = 10000;
constexpr int kRecordLength = 200;

// A freshly issued key store with its current key loaded and active.
struct LoadedCardData {
  LoadedCardData() {
    std::string error;
    if (!IssueKeyStore(dir.path(), 2, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    card = std::make_unique<CardData>(ReadCardDataConfig(CardDataConfigPath(dir.path())));
    card->gKeyManager().setKeyPath(dir.path() + "/system32");
    ok = card->gKeyManager().LoadKey(0) == clsKeyManager::kOk;
    card->gKeyManager().setActiveKeyIndex(card->gKeyManager().KeyIndex());
  }
  testing::TempDir dir;
  std::unique_ptr<CardData> card;
  bool ok = false;
};

void BM_CardData_EncryptDecryptCardNumber(benchmark::State& state) {
  LoadedCardData loaded;
  if (!loaded.ok) {
    state.SkipWithError("key store did not load");
    return;
  }
  for (auto _ : state) {
    int key = 0;
    std::string cipher = loaded.card->EncryptData(kCard, key);
    std::string plain = loaded.card->DecryptData(cipher, key);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_CardData_EncryptDecryptCardNumber);

// The same work on OpenSSL alone: a context per call, encipher, then decipher.
void BM_CardData_DirectOpenSslAes128Cbc(benchmark::State& state) {
  unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  unsigned char cipher[64], plain[64];
  const auto* in = reinterpret_cast<const unsigned char*>(kCard);
  for (auto _ : state) {
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, cipher, &n, in, 16);
    EVP_EncryptFinal_ex(ctx, cipher + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    int cipher_len = n + tail;
    ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_DecryptUpdate(ctx, plain, &n, cipher, cipher_len);
    EVP_DecryptFinal_ex(ctx, plain + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_CardData_DirectOpenSslAes128Cbc);

std::string AmexFile() {
  std::string file;
  for (int i = 0; i < kRecords; ++i) {
    std::string record = "AMEX" + std::to_string(100000 + i) + "371449635398431";
    record.resize(kRecordLength, ' ');
    file += record + "\r\n";
  }
  return file;
}

void BM_CardData_BatchFileEncryptThenDecrypt(benchmark::State& state) {
  LoadedCardData loaded;
  if (!loaded.ok) {
    state.SkipWithError("key store did not load");
    return;
  }
  std::string path = loaded.dir.Write("product/0001.ENC", AmexFile());
  for (auto _ : state) {
    if (!loaded.card->EncryptBatchFile(path, kRecordLength) ||
        !loaded.card->DecryptBatchFile(path)) {
      state.SkipWithError("conversion failed");
      return;
    }
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CardData_BatchFileEncryptThenDecrypt)->Unit(benchmark::kMillisecond);

// Reference: the same file read whole and written to a copy.
void BM_CardData_BatchFilePlainCopy(benchmark::State& state) {
  testing::TempDir dir;
  std::string path = dir.Write("product/0001.ENC", AmexFile());
  std::string copy = dir.File("product/0001.CPY");
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CardData_BatchFilePlainCopy)->Unit(benchmark::kMillisecond);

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

// What one raw pass costs: the file's lines read through a buffer, each
// enciphered with AES-128-CBC on one context and hex-encoded with a table.
size_t RawAesHexPass(const std::string& path) {
  static const auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      pairs[static_cast<size_t>(2 * b)] = kDigits[b >> 4];
      pairs[static_cast<size_t>(2 * b + 1)] = kDigits[b & 15];
    }
    return pairs;
  }();
  unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
  std::ifstream in(path, std::ios::binary);
  std::string line, out;
  std::vector<unsigned char> cipher;
  size_t total = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    cipher.resize(line.size() + 32);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);
    EVP_EncryptUpdate(ctx, cipher.data(), &n, reinterpret_cast<const unsigned char*>(line.data()),
                      static_cast<int>(line.size()));
    EVP_EncryptFinal_ex(ctx, cipher.data() + n, &tail);
    out.assign("#E00001");
    for (int i = 0; i < n + tail; ++i) out.append(&kHexPairs[2u * cipher[static_cast<size_t>(i)]], 2);
    total += out.size() + 2;
  }
  EVP_CIPHER_CTX_free(ctx);
  return total;
}

size_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// EncryptBatchFile of 50 MB against one raw AES pass with hex encoding over
// the same lines, both timed in each iteration; DecryptBatchFile of the
// result beside them. The peak memory of a process that only enciphers the
// file is taken from a child, against the enciphered file's size.
void BM_CardData_EncryptBatchFile50MB_VsRawAesHex(benchmark::State& state) {
  LoadedCardData loaded;
  if (!loaded.ok) {
    state.SkipWithError("key store did not load");
    return;
  }
  const std::string path = loaded.dir.File("product/BIG1.AMX");
  ::mkdir(loaded.dir.File("product").c_str(), 0700);
  double raw = 0, encrypt = 0, decrypt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!WriteLargePlainFile(path)) {
      state.SkipWithError("file could not be written");
      return;
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RawAesHexPass(path));
    raw += Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool enciphered = loaded.card->EncryptBatchFile(path, kRecordLength);
    encrypt += Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool deciphered = loaded.card->DecryptBatchFile(path);
    decrypt += Seconds(start);
    if (!enciphered || !deciphered) {
      state.SkipWithError("conversion failed");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_aes_hex_ms"] = raw * 1000 / n;
  state.counters["encrypt_ms"] = encrypt * 1000 / n;
  state.counters["decrypt_ms"] = decrypt * 1000 / n;
  state.counters["ratio"] = raw > 0 ? encrypt / raw : 0;

  const pid_t child = ::fork();
  if (child == 0) ::_exit(loaded.card->EncryptBatchFile(path, kRecordLength) ? 0 : 1);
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
