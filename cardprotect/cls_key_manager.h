// The key manager: fetches card-data keys from the key store and proves them
// genuine before anything is enciphered or deciphered with them.
//
// A load checks, in order, that the key store's library carries a valid RSA
// signature (first line of Vantorel.dat), that the fetched key block deciphers
// and splits into its fields, and that the key carries a valid RSA signature;
// all three under the configured public key (there is no built-in one).
//
// The manager keys the shared cipher for its checks, so after a load the
// cipher is in public-key mode; users of the key key it again themselves.
// Key material is wiped from memory when it is cleared.
//
// Keys that loaded are kept, per key number, for the rest of the run: data
// that alternates between keys does not fetch and verify them again. Key 0
// always asks the store, whose current key may change meanwhile. The kept
// keys are wiped when the manager goes.
#ifndef PELLMARK_CARDPROTECT_CLS_KEY_MANAGER_H_
#define PELLMARK_CARDPROTECT_CLS_KEY_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "cardprotect/cls_encrypt.h"
#include "cardprotect/key_store_library.h"

namespace pellmark {

class clsKeyManager {
 public:
  enum Status : int32_t {
    kOk = 0,
    kBadKeyBlock = 3,
    kNoPublicKey = 7,
    kLoadFailed = 8,
    kKeyInvalid = 9,
    kKeyStoreInvalid = 10,
  };

  // `cipher` is the program's shared cipher and must outlive the manager.
  // `public_key` is the configured public key (hex DER SubjectPublicKeyInfo).
  clsKeyManager(clsEncrypt& cipher, std::string public_key);
  ~clsKeyManager();
  clsKeyManager(const clsKeyManager&) = delete;
  clsKeyManager& operator=(const clsKeyManager&) = delete;

  // Folder of Vantorel.dll and Vantorel.dat; the setter trims and makes it
  // end in exactly one "/".
  const std::string& KeyPath() const { return key_path_; }
  void setKeyPath(std::string_view value);
  // Number of the key that new encipherment uses; only callers set it (a load
  // never does).
  const std::string& ActiveKeyIndex() const { return active_key_index_; }
  void setActiveKeyIndex(std::string_view value);
  // The loaded key: its number (5 characters, as the store writes it), its
  // pass phrase and the hex signature of the pass phrase.
  const std::string& KeyIndex() const { return key_index_; }
  const std::string& Key() const { return key_; }
  const std::string& KeySignature() const { return key_signature_; }
  // The public key in use, set by each load.
  const std::string& PublicKey() const { return public_key_; }

  // Loads key `key_number` (0: the store's current key), or takes it from
  // the keys kept. 0 on success; 8 load failure (no public key configured, no
  // block, a block that does not decipher or split, a key number outside
  // 1-99999), 9 the key's signature is not valid, 10 the key store's
  // signature is missing or not valid. Any failure clears the key.
  int32_t LoadKey(int key_number);

  // The number a key field stands for (leading-number rule), or 0 when that
  // is not a key number 1-99999.
  static int KeyNumber(std::string_view field);

  // Empties and wipes PublicKey, Key, KeyIndex and KeySignature; KeyPath,
  // ActiveKeyIndex and the kept keys stay.
  void ClearKey();

  // Test seam: where key blocks come from (nullptr: the verified library).
  // The source must outlive its use here.
  void SetKeyBlockSourceForTesting(KeyBlockSource* source) { source_override_ = source; }

 private:
  int32_t LoadPublicKey();
  int32_t ValidateKeyStore(std::string* library);
  int32_t ParseKeyBlock(std::string_view block);
  int32_t ValidateKey(std::string_view text);
  int32_t Load(int key_number);
  // Makes the kept key `key_number` the loaded one; false when none is kept.
  bool TakeKept(int key_number);
  void Keep(int key_number);

  struct KeptKey {
    std::string key;
    std::string signature;
    std::string index;
  };
  static void WipeKept(KeptKey& kept);
  // Keys the shared cipher for a signature check against `signature`.
  int32_t KeyForSignature(std::string_view signature);

  clsEncrypt& cipher_;
  const std::string configured_public_key_;
  std::string key_path_;
  std::string active_key_index_;
  std::string key_index_;
  std::string key_;
  std::string key_signature_;
  std::string public_key_;
  std::map<int, KeptKey> kept_;
  KeyStoreLibrary library_;
  KeyBlockSource* source_override_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CLS_KEY_MANAGER_H_
