// The card-data cipher: one object per program run, shared by the key manager
// (signature checks) and the card-data procedures (enciphering card fields).
//
// Our own format over OpenSSL 3, the same in every program that shares
// enciphered data:
//   CipherType 1  AES-128-CBC with PKCS#7 padding. The key is the first 16
//                 bytes of the HashType digest of PassPhrase, the IV the first
//                 16 bytes of the same digest of the IV pass phrase.
//   CipherType 3  RSA: signature checks (PKCS#1 v1.5 over SHA-256) only;
//                 enciphering in this mode fails with status 2.
//   HashType 1    SHA-256;  HashType 2  SHA3-256.
//   Keys          public key: hex of DER SubjectPublicKeyInfo; private key:
//                 hex of DER PKCS#8.
// Texts are bytes (one character per byte); hexadecimal output is uppercase.
//
// Every operation returns a status (0 = success) and leaves its text output in
// ResultString, which reads once. Nothing throws.
#ifndef PELLMARK_CARDPROTECT_CLS_ENCRYPT_H_
#define PELLMARK_CARDPROTECT_CLS_ENCRYPT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pellmark {

class clsEncrypt {
 public:
  enum Status : int32_t {
    kOk = 0,
    kInitFailed = 1,
    kCipherFailed = 2,
    kHashFailed = 4,  // HashString: unknown hash type or digest failure
    kVerifyFailed = 5,
    kSignFailed = 6,
  };
  enum DataType : int32_t { kDataText = 1, kDataFile = 2 };

  clsEncrypt();
  ~clsEncrypt();
  clsEncrypt(const clsEncrypt&) = delete;
  clsEncrypt& operator=(const clsEncrypt&) = delete;

  // Returns the last result and empties it: a result reads once.
  std::string ResultString();
  void setResultString(std::string value) { result_ = std::move(value); }

  // The keying properties; setters trim blanks at both ends.
  const std::string& PassPhrase() const { return pass_phrase_; }
  void setPassPhrase(std::string_view value);
  const std::string& PublicKey() const { return public_key_; }
  void setPublicKey(std::string_view value);
  const std::string& PrivateKey() const { return private_key_; }
  void setPrivateKey(std::string_view value);
  const std::string& Signature() const { return signature_; }
  void setSignature(std::string_view value);
  int32_t CipherType() const { return cipher_type_; }
  void setCipherType(int32_t value) { cipher_type_ = value; }
  int32_t HashType() const { return hash_type_; }
  void setHashType(int32_t value) { hash_type_ = value; }

  // The configured IV pass phrase (a setting, never built into data). Data
  // enciphered under one value deciphers only under the same value. Takes
  // effect at the next InitCipher.
  const std::string& IVPassPhrase() const { return iv_pass_phrase_; }
  void setIVPassPhrase(std::string_view value) { iv_pass_phrase_ = value; }

  // Keys the cipher for CipherType (0 counts as 1, HashType 0 as 1; both are
  // stored). 1: symmetric; refused (1) for an empty pass phrase, so nothing
  // is ever enciphered under an empty key. 2: refused (1). 3: public-key mode.
  // Any other value sets nothing up and returns 0, keeping the previous keying.
  int32_t InitCipher();

  // Enciphers `plain` into uppercase hex (status 0) or gives "" (status 2).
  int32_t EncryptString(std::string_view plain);
  // Deciphers uppercase or lowercase hex back into text (0), or "" (2).
  int32_t DecryptString(std::string_view hex);
  // The same two for a run of texts: the result is appended to *out instead
  // of going to ResultString, and *out is left as it was on failure. Plain
  // text in *out is wiped, not left behind, when *out has to grow.
  int32_t EncryptAppend(std::string_view plain, std::string* out);
  int32_t DecryptAppend(std::string_view hex, std::string* out);
  // Uppercase hex digest of `text` under HashType (0 becomes 1); "" and 4 on
  // failure.
  int32_t HashString(std::string_view text);
  // Checks Signature over `data` (kDataFile: the whole content of the file at
  // path `data`) with PublicKey. 0 when it matches, else 5.
  int32_t VerifySignature(std::string_view data, int32_t data_type);
  // Signs `data` (or the file at path `data`) with PrivateKey; ResultString is
  // the uppercase hex signature. 0, or 6 with an empty result.
  int32_t SignString(std::string_view data, int32_t data_type);

  // Empties and wipes PassPhrase, PrivateKey, PublicKey, ResultString and
  // Signature and forgets the derived key; CipherType and HashType stay.
  void ClearKeys();

  // Converters. Bytes and text are one character per byte.
  static std::string BytesToString(std::string_view bytes) { return std::string(bytes); }
  // Two uppercase hex digits per byte.
  static std::string BytesToHex(std::string_view bytes);
  static std::string StringToHex(std::string_view text) { return BytesToHex(text); }
  // Each pair of digits becomes one character (a last single digit alone); a
  // pair that is not wholly hexadecimal makes the whole result empty.
  static std::string HexToString(std::string_view hex);
  // length / 2 bytes, each from its pair read as a leading hex number (a pair
  // starting with a non-hex character gives 0); empty text gives no bytes; an
  // odd length gives the single byte 0.
  static std::string HexToBytes(std::string_view hex);

 private:
  struct Engine;

  int32_t InitSymmetric();
  int32_t InitPublicKey();

  std::string result_;
  // Ciphertext bytes between the hex and the cipher, kept from call to call.
  std::string cipher_bytes_;
  std::string pass_phrase_;
  std::string public_key_;
  std::string private_key_;
  std::string signature_;
  std::string iv_pass_phrase_;
  int32_t cipher_type_ = 0;
  int32_t hash_type_ = 0;
  // The main object: what InitCipher set up (symmetric key and IV, or the
  // public key), reused by every call until the next keying.
  std::unique_ptr<Engine> engine_;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CLS_ENCRYPT_H_
