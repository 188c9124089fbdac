/*
 * Implements the shared helpers, each built on first call and kept for the life of the process: a
 * reporter that prints a failed property and aborts, one scratch folder removed at exit,
 * byte-for-byte writes and reads of files in it, a key store issued into a windows folder inside
 * it with card data keyed from that store, and fixed lists of profile keys and processor codes.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "cardprotect/card_data.h"
#include "keystore/key_store_issuer.h"
#include "settlement/code_tables.h"
#include "settlement/init_encryption.h"
#include "testing/temp_dir.h"

namespace pellmark::fuzz {

void PropertyFailed(const char* property, const char* file, int line) {
  std::fprintf(stderr, "==fuzz== property failed at %s:%d: %s\n", file, line, property);
  // abort, not exit, so that libFuzzer counts the run as a crash and keeps the input.
  std::abort();
}

const std::string& ScratchDir() {
  // Writers flush and sync every file they replace; in memory that costs
  // nothing, so the runs stay fast.
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm")) {
    ::setenv("TMPDIR", "/dev/shm", 1);
  }
  static const testing::TempDir* dir = new testing::TempDir;
  // Removed at exit, not by a static destructor that could run while
  // libFuzzer still works in the folder on another path.
  static const bool registered = std::atexit([] { delete dir; }) == 0;
  (void)registered;
  return dir->path();
}

std::string WriteScratchFile(std::string_view name, std::string_view contents) {
  std::filesystem::path file = ScratchDir() + "/" + std::string(name);
  std::filesystem::create_directories(file.parent_path());
  // trunc drops the old contents, so a shorter input does not keep the tail of the previous one.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return file.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened leaves the stream failed, so the iterators meet at once and the
  // result is empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

std::string WindowsDir() { return ScratchDir() + "/windows"; }

}  // namespace

std::string KeyStoreFolder() { return WindowsDir() + "/system32"; }

CardData& KeyedCardData() {
  static CardData* card = [] {
    std::filesystem::create_directories(WindowsDir());
    ::setenv("WINDIR", WindowsDir().c_str(), 1);
    std::string error;
    if (!IssueKeyStore(WindowsDir(), 3, &error)) {
      std::fprintf(stderr, "==fuzz== key store: %s\n", error.c_str());
      std::abort();
    }
    auto* made = new CardData;
    // InitEncryption reports failure as a non-empty text.
    if (!InitEncryption(*made).empty()) {
      std::fprintf(stderr, "==fuzz== the issued key store does not load\n");
      std::abort();
    }
    return made;
  }();
  return *card;
}

const std::vector<ProfileKey>& ProfileKeys() {
  static const std::vector<ProfileKey> keys = {
      {"RiraDedazi", "Path"},    {"Setup", "SettlePassPhrase"}, {"Setup", "ScrambleAlphabet"},
      {"CardData", "PublicKey"}, {"CardData", "IVPassPhrase"},  {"Skelmet", "Recent1"},
      {"Skelmet", "Position"},   {"Skelmet", "TxnidMin"},
  };
  return keys;
}

const std::vector<std::string>& ProcessorCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (int company = 0; company <= 32; ++company) {
      std::string code = GetProcessorCode(company);
      // Companies 0 to 32 are asked for their codes; those without one give "" and are skipped.
      if (!code.empty()) out.push_back(code);
    }
    out.insert(out.end(), {"HPTS", "AMEX", "visa", "XXXX"});
    return out;
  }();
  return codes;
}

}  // namespace pellmark::fuzz
