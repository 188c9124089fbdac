// What the fuzz targets share: a property check that ends the run with a
// report libFuzzer records as a crash, a scratch folder for parsers that read
// files, and a Windows folder with a freshly issued key store.
#ifndef PELLMARK_FUZZ_FUZZ_SUPPORT_H_
#define PELLMARK_FUZZ_FUZZ_SUPPORT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark {
class CardData;
}

namespace pellmark::fuzz {

// Prints the failed property and aborts, so that libFuzzer saves the input.
[[noreturn]] void PropertyFailed(const char* property, const char* file, int line);

// The folder of this process's scratch files, without a trailing "/";
// removed when the process ends normally.
const std::string& ScratchDir();
// Writes `contents` as the file `name` in the scratch folder (creating
// sub-folders) and returns its path.
std::string WriteScratchFile(std::string_view name, std::string_view contents);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// A Windows folder inside the scratch folder (WINDIR points at it) with a key
// store of three keys, and card-data protection keyed with its current key,
// made once per process. Aborts when that cannot be done.
CardData& KeyedCardData();
// <the Windows folder>/system32.
std::string KeyStoreFolder();

// What the selector byte at the end of an input chooses; the seed maker
// writes the same values.
enum CardDataMode : uint8_t { kRoundTrip, kFile, kEncipheredLine, kAmexTotal, kCardDataModeCount };
enum KeyStoreMode : uint8_t { kRawBlock, kPlainBlock, kSignedBlock, kStoreFile, kKeyStoreModeCount };
enum SetupKind : uint8_t { kCredit, kDial, kSettle, kTerminals, kSetupKindCount };

// The sections and keys of the programs' profile files.
struct ProfileKey {
  const char* section;
  const char* key;
};
const std::vector<ProfileKey>& ProfileKeys();

// Every code of the processor table, those with a layout but no number, and
// some that have neither.
const std::vector<std::string>& ProcessorCodes();

}  // namespace pellmark::fuzz

#define FUZZ_CHECK(property) \
  ((property) ? (void)0 : ::pellmark::fuzz::PropertyFailed(#property, __FILE__, __LINE__))

#endif  // PELLMARK_FUZZ_FUZZ_SUPPORT_H_
