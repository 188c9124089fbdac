// Issues a key store, the stand-in for the one a payment product is installed
// with: a fresh RSA key pair (2048 bits unless told otherwise; stores issued
// before with 1536-bit keys still load), numbered card-data keys each signed with
// it, their blocks enciphered under the store pass phrase (the uppercase
// SHA-256 hex digest of the public key's hex text), the current key, and
// Vantorel.dat holding the signature of the library's bytes.
//
// Files written into the system folder: Vantorel.dll (a copy of the built
// library), Vantorel.dat, Vantorel.kst (the key blocks).
// The private key lives only in this object and is never written.
#ifndef PELLMARK_KEYSTORE_KEY_STORE_ISSUER_H_
#define PELLMARK_KEYSTORE_KEY_STORE_ISSUER_H_

#include <map>
#include <string>
#include <string_view>

#include "cardprotect/card_data_config.h"
#include "cardprotect/cls_encrypt.h"

namespace pellmark {

class KeyStoreIssuer {
 public:
  // Strong enough for card data.
  static constexpr int kRsaBits = 2048;

  // Generates a key pair of `rsa_bits`; ok() tells whether that worked.
  explicit KeyStoreIssuer(std::string_view iv_pass_phrase = kDefaultIVPassPhrase, int rsa_bits = kRsaBits);
  KeyStoreIssuer(const KeyStoreIssuer&) = delete;
  KeyStoreIssuer& operator=(const KeyStoreIssuer&) = delete;
  ~KeyStoreIssuer();

  bool ok() const { return !public_key_.empty(); }
  // Hex of the DER SubjectPublicKeyInfo: the value of the PublicKey setting.
  const std::string& PublicKeyHex() const { return public_key_; }
  // Hex of the DER PKCS#8 private key, for tests of the signer only.
  const std::string& PrivateKeyHex() const { return private_key_; }
  // Uppercase hex signature of `data` under the private key ("" on failure).
  std::string Sign(std::string_view data);
  // The key number as blocks and enciphered lines carry it: 5 digits.
  static std::string KeyField(int number);

  // Adds key `number` with `pass_phrase` (a random one when empty), signed.
  // Returns the pass phrase.
  std::string AddKey(int number, std::string pass_phrase = "");
  // Adds `plain_block` as the block of `number`, enciphered as the store does
  // (for blocks of an unusual shape).
  void AddPlainBlock(int number, std::string_view plain_block);
  // The plain block of a well-formed key: "7C" "|" pass "|" signature "|" field.
  static std::string PlainBlock(std::string_view pass_phrase, std::string_view signature,
                                std::string_view key_field);
  // The key that key number 0 gives (default: the highest number added).
  void SetCurrent(int number) { current_ = number; }

  // Writes the store into `system_dir` (created when missing), copying the
  // library from `library_path`. False when any file cannot be written.
  bool WriteTo(const std::string& system_dir,
               const std::string& library_path = DefaultLibraryPath());

  // The Vantorel.dll this build made.
  static std::string DefaultLibraryPath();

 private:
  std::string Encipher(std::string_view plain_block);

  clsEncrypt cipher_;
  std::string public_key_;
  std::string private_key_;
  std::map<int, std::string> blocks_;  // number -> enciphered hex
  int current_ = 0;
};

// Issues a complete store for a Windows folder: keys 1 to `key_count`, the
// last one current, written into <windows_dir>/system32, and the public key
// written into <windows_dir>/CardData.ini (its IV pass phrase, when set, is
// kept and used). On failure `error` says which step failed.
bool IssueKeyStore(const std::string& windows_dir, int key_count, std::string* error);

}  // namespace pellmark

#endif  // PELLMARK_KEYSTORE_KEY_STORE_ISSUER_H_
