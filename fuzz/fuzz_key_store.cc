// Key blocks and the key store file "Vantorel.kst": a key block that the
// store did not sign never loads, whether it arrives as enciphered bytes, as
// a plain block enciphered the store's way, or inside the store file that
// the key-store library reads. A block the store did sign loads, so the
// property is not met by a manager that loads nothing.
#include <algorithm>
#include <cstring>
#include <string>

#include "cardprotect/cls_encrypt.h"
#include "cardprotect/cls_key_manager.h"
#include "fuzz/fuzz_support.h"
#include "keystore/key_store_issuer.h"
#include "platform/vb.h"

namespace {

using namespace pellmark::fuzz;
using pellmark::clsEncrypt;
using pellmark::clsKeyManager;
using pellmark::KeyStoreIssuer;

// Hands the manager one block, whatever was asked for.
class FixedBlock : public pellmark::KeyBlockSource {
 public:
  std::string block;
  bool GetBlock(std::string_view, const std::string&, int, char* buffer) override {
    std::memcpy(buffer, block.data(), std::min(block.size(), pellmark::kKeyBlockBufferSize - 1));
    return true;
  }
};

struct Store {
  KeyStoreIssuer issuer;
  std::string folder = pellmark::fuzz::ScratchDir() + "/store/system32";
  bool written = issuer.ok() && (issuer.AddKey(1), issuer.WriteTo(folder));
  std::string kst = folder + "/Vantorel.kst";
  clsEncrypt cipher;
  clsKeyManager manager{cipher, issuer.PublicKeyHex()};
  FixedBlock source;

  // `plain` enciphered as the store enciphers its blocks.
  std::string Encipher(std::string_view plain) {
    clsEncrypt store_cipher;
    store_cipher.setHashType(1);
    if (store_cipher.HashString(issuer.PublicKeyHex()) != clsEncrypt::kOk) return "";
    store_cipher.setCipherType(1);
    store_cipher.setPassPhrase(store_cipher.ResultString());
    if (store_cipher.InitCipher() != clsEncrypt::kOk || store_cipher.EncryptString(plain) != clsEncrypt::kOk) {
      return "";
    }
    return store_cipher.ResultString();
  }
};

Store& TheStore() {
  static Store* store = [] {
    auto* made = new Store;
    FUZZ_CHECK(made->written);
    made->manager.setKeyPath(made->folder);
    return made;
  }();
  return *store;
}

// A pass phrase the block format can carry: no field delimiter, no line
// break, no blanks around it, short enough for the block buffer.
std::string CarriablePassPhrase(std::string text) {
  std::erase_if(text, [](char c) { return c == '|' || c == '\r' || c == '\n' || c == '\0'; });
  text = pellmark::Trim(text.substr(0, 64));
  return text.empty() ? "x" : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store& store = TheStore();
  FuzzedDataProvider in(data, size);
  const auto mode = in.ConsumeIntegralInRange<uint8_t>(0, kKeyStoreModeCount - 1);
  const int key_number = in.ConsumeIntegralInRange<int>(-1, 99999);
  const std::string text = in.ConsumeRemainingBytesAsString();

  store.manager.SetKeyBlockSourceForTesting(&store.source);
  switch (mode) {
    case kRawBlock:
      store.source.block = text;
      break;
    case kPlainBlock:
      store.source.block = store.Encipher(text);
      break;
    case kSignedBlock: {
      const std::string pass = CarriablePassPhrase(text);
      // Stores number their keys from 1.
      const int number = std::max(key_number, 1);
      const std::string field = KeyStoreIssuer::KeyField(number);
      store.source.block = store.Encipher(KeyStoreIssuer::PlainBlock(pass, store.issuer.Sign(pass), field));
      // A fresh manager: one keeps the keys it has proved, by number.
      clsKeyManager manager(store.cipher, store.issuer.PublicKeyHex());
      manager.setKeyPath(store.folder);
      manager.SetKeyBlockSourceForTesting(&store.source);
      FUZZ_CHECK(manager.LoadKey(number) == clsKeyManager::kOk);
      FUZZ_CHECK(manager.Key() == pass && manager.KeyIndex() == field);
      return 0;
    }
    default:
      store.manager.SetKeyBlockSourceForTesting(nullptr);
      pellmark::fuzz::WriteScratchFile("store/system32/Vantorel.kst", text);
      break;
  }
  FUZZ_CHECK(store.manager.LoadKey(key_number) != clsKeyManager::kOk);
  FUZZ_CHECK(store.manager.Key().empty() && store.manager.KeyIndex().empty());
  return 0;
}
