// Card-data protection figures: one card number enciphered and deciphered
// through the card-data procedures against the same AES-128-CBC calls made
// directly on OpenSSL, and a 10,000-record Amex batch file converted to
// enciphered lines and back against a plain read+write copy of the file.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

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

}  // namespace
}  // namespace pellmark
