// Enciphered "#E" lines and the card-data procedures, under a freshly issued
// key store. Enciphering then deciphering gives the input back; a file
// deciphered or enciphered at rest still reads as the same plain text (or,
// when it cannot be converted, stays byte for byte as it was); an Amex total
// leaves the batch enciphered at rest, holding the same plain text.
#include <string>

#include "cardprotect/card_data.h"
#include "fuzz/fuzz_support.h"
#include "platform/line_reader.h"
#include "settlement/indeterminate_batch.h"

namespace {

using namespace pellmark::fuzz;
using pellmark::CardData;

void CheckRoundTrip(CardData& card, const std::string& text) {
  const std::string hex = card.EncryptData(text, 0);
  FUZZ_CHECK(!hex.empty());
  FUZZ_CHECK(card.DecryptData(hex, 0) == text);
  card.DecryptData(text, 0);  // anything at all as ciphertext
  card.DecryptCardNumber(text);
}

// The plain text of the file at `path` (as records of `record_length`
// bytes, when given); `ok` tells whether it deciphered.
std::string Deciphered(CardData& card, const std::string& path, bool* ok, size_t record_length = 0) {
  std::string plain;
  *ok = card.ReadBatchFileDeciphered(path, &plain, nullptr, record_length);
  return plain;
}

// True when every line of `bytes` that holds anything is enciphered.
bool AtRest(const std::string& bytes) {
  for (const std::string& line : pellmark::SplitLines(bytes)) {
    if (!line.empty() && !line.starts_with("#E")) return false;
  }
  return true;
}

// A conversion of the whole file either keeps its plain text or leaves it
// untouched.
void CheckConversions(CardData& card, const std::string& path) {
  bool ok = false;
  const std::string plain = Deciphered(card, path, &ok);
  for (bool encipher : {true, false, true}) {
    const std::string before = ReadFile(path);
    const bool converted = encipher ? card.EncryptBatchFile(path) : card.DecryptBatchFile(path);
    bool now_ok = false;
    const std::string now = Deciphered(card, path, &now_ok);
    if (!converted) {
      FUZZ_CHECK(ReadFile(path) == before);
      continue;
    }
    FUZZ_CHECK(now_ok == ok);
    if (ok) FUZZ_CHECK(now == plain);
    if (encipher) FUZZ_CHECK(AtRest(ReadFile(path)));
  }
}

void CheckAmexTotal(CardData& card, const std::string& path, const std::string& bytes) {
  // An Amex batch is read as its 200-byte records.
  constexpr size_t kAmexRecord = 200;
  bool ok = false;
  const std::string plain = Deciphered(card, path, &ok, kAmexRecord);
  pellmark::TlrIndeterminateBatch batch(&card);
  batch.setProcessor("AMEX");
  batch.GetIndBatchTotal(path);
  const std::string after = ReadFile(path);
  if (after == bytes) return;
  // Put back to rest: enciphered, and the same text when read.
  FUZZ_CHECK(ok);
  FUZZ_CHECK(AtRest(after));
  bool now_ok = false;
  FUZZ_CHECK(Deciphered(card, path, &now_ok, kAmexRecord) == plain && now_ok);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CardData& card = pellmark::fuzz::KeyedCardData();
  FuzzedDataProvider in(data, size);
  const auto mode = in.ConsumeIntegralInRange<uint8_t>(0, kCardDataModeCount - 1);
  std::string text = in.ConsumeRemainingBytesAsString();
  if (mode == kRoundTrip) {
    CheckRoundTrip(card, text);
    return 0;
  }
  if (mode == kEncipheredLine) {
    // One line enciphered by the program itself, its plain text anything.
    text = "#E" + card.gKeyManager().ActiveKeyIndex() + card.EncryptData(text, 0) + "\r\n";
  }
  const std::string path = pellmark::fuzz::WriteScratchFile("AMEX0001.AMX", text);
  if (mode == kAmexTotal) {
    CheckAmexTotal(card, path, text);
  } else {
    CheckConversions(card, path);
  }
  return 0;
}
