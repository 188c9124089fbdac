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

}  // namespace pellmark::fuzz

#define FUZZ_CHECK(property) \
  ((property) ? (void)0 : ::pellmark::fuzz::PropertyFailed(#property, __FILE__, __LINE__))

#endif  // PELLMARK_FUZZ_FUZZ_SUPPORT_H_
