/*
 * Generates an RSA key pair and keeps it as hex of DER bytes. That key pair then signs each key's
 * pass phrase and the library bytes. Key blocks, each "7C|pass|signature|field", are enciphered
 * under a pass phrase hashed from the public key hex and held in a number-ordered map until
 * WriteTo puts them into Vantorel.kst beside the copied library and its signature file. Keys must
 * be added before WriteTo, and nothing works unless the constructor succeeded (ok()).
 * IssueKeyStore runs these steps in that order for a Windows folder and then stores the public key
 * in its CardData settings.
 */
#include "keystore/key_store_issuer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>

#include "platform/file_ops.h"

#ifndef PELLMARK_VANTOREL_DLL
#error "PELLMARK_VANTOREL_DLL must name the built Vantorel.dll"
#endif

namespace pellmark {
namespace {

// DER bytes from an i2d function that allocates its output.
template <typename T>
std::string Der(int (*i2d)(T*, unsigned char**), T* object) {
  // i2d with a pointer to nullptr allocates the DER itself; the bytes are copied out, then the
  // allocation is wiped and freed, and an empty string reports failure.
  unsigned char* der = nullptr;
  int length = i2d(object, &der);
  std::string bytes;
  if (length > 0 && der != nullptr) bytes.assign(reinterpret_cast<char*>(der), length);
  if (der != nullptr) OPENSSL_clear_free(der, length > 0 ? length : 0);
  return bytes;
}

std::string RandomPassPhrase() {
  unsigned char bytes[16];
  // A failed random source gives an empty pass phrase rather than a weak one.
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::string();
  std::string hex = clsEncrypt::BytesToHex(std::string_view(reinterpret_cast<char*>(bytes), 16));
  // Only the hex copy leaves the function; the raw bytes are wiped.
  OPENSSL_cleanse(bytes, sizeof(bytes));
  return hex;
}

}  // namespace

KeyStoreIssuer::KeyStoreIssuer(std::string_view iv_pass_phrase, int rsa_bits) {
  cipher_.setIVPassPhrase(iv_pass_phrase);
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(rsa_bits));
  // On any failure public_key_ stays empty, which is exactly what ok() reports as false.
  if (key == nullptr) return;
  std::string public_der = Der<const EVP_PKEY>(i2d_PUBKEY, key);
  std::string private_der;
  if (PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key)) {
    private_der = Der<const PKCS8_PRIV_KEY_INFO>(i2d_PKCS8_PRIV_KEY_INFO, info);
    PKCS8_PRIV_KEY_INFO_free(info);
  }
  EVP_PKEY_free(key);
  if (public_der.empty() || private_der.empty()) return;
  public_key_ = clsEncrypt::BytesToHex(public_der);
  private_key_ = clsEncrypt::BytesToHex(private_der);
  // The private DER is wiped once its hex form exists, so only private_key_ holds the key.
  OPENSSL_cleanse(private_der.data(), private_der.size());
}

KeyStoreIssuer::~KeyStoreIssuer() {
  OPENSSL_cleanse(private_key_.data(), private_key_.size());
  cipher_.ClearKeys();
}

std::string KeyStoreIssuer::Sign(std::string_view data) {
  // The private key is loaded into the cipher only for this one call and replaced with an empty
  // one afterwards, so cipher_ does not carry it into Encipher.
  cipher_.setPrivateKey(private_key_);
  int32_t status = cipher_.SignString(data, clsEncrypt::kDataText);
  cipher_.setPrivateKey("");
  return status == clsEncrypt::kOk ? cipher_.ResultString() : std::string();
}

std::string KeyStoreIssuer::KeyField(int number) {
  char field[16];
  // Zero-padded to five digits: key 7 becomes "00007"; the 16-byte buffer also fits wider or
  // negative numbers.
  std::snprintf(field, sizeof(field), "%05d", number);
  return field;
}

std::string KeyStoreIssuer::PlainBlock(std::string_view pass_phrase, std::string_view signature,
                                       std::string_view key_field) {
  std::string block = "7C|";
  block.append(pass_phrase).append("|").append(signature).append("|").append(key_field);
  return block;
}

std::string KeyStoreIssuer::AddKey(int number, std::string pass_phrase) {
  if (pass_phrase.empty()) pass_phrase = RandomPassPhrase();
  // The pass phrase is signed before the block is built, so the signature sits inside the
  // enciphered block.
  std::string block = PlainBlock(pass_phrase, Sign(pass_phrase), KeyField(number));
  AddPlainBlock(number, block);
  // The plain block is wiped once enciphered; only the pass phrase goes back to the caller.
  OPENSSL_cleanse(block.data(), block.size());
  return pass_phrase;
}

void KeyStoreIssuer::AddPlainBlock(int number, std::string_view plain_block) {
  // Adding a number again replaces its block; current_ only ever rises here, so a later SetCurrent
  // can still lower it.
  blocks_[number] = Encipher(plain_block);
  if (number > current_) current_ = number;
}

std::string KeyStoreIssuer::Encipher(std::string_view plain_block) {
  // Keys are cleared first and last, so nothing left from Sign or an earlier block affects the
  // hash or escapes afterwards.
  cipher_.ClearKeys();
  cipher_.setHashType(1);
  if (cipher_.HashString(public_key_) != clsEncrypt::kOk) return std::string();
  cipher_.setCipherType(1);
  // The store pass phrase is the hash of the public key hex, so any holder of the public key can
  // derive it.
  cipher_.setPassPhrase(cipher_.ResultString());
  std::string hex;
  if (cipher_.InitCipher() == clsEncrypt::kOk &&
      cipher_.EncryptString(plain_block) == clsEncrypt::kOk) {
    hex = cipher_.ResultString();
  }
  cipher_.ClearKeys();
  return hex;
}

bool KeyStoreIssuer::WriteTo(const std::string& system_dir, const std::string& library_path) {
  std::error_code ec;
  std::filesystem::create_directories(system_dir, ec);
  std::string library;
  if (!ok() || !ReadWholeFile(library_path, &library)) return false;
  std::string signature = Sign(library);
  if (signature.empty()) return false;
  // CURRENT comes first, then the blocks in ascending number order from the map; an empty block (a
  // failed Encipher) stops before any file is written.
  std::string store = "CURRENT=" + KeyField(current_) + "\r\n";
  for (const auto& [number, hex] : blocks_) {
    if (hex.empty()) return false;
    store += KeyField(number) + "=" + hex + "\r\n";
  }
  std::string dir = system_dir + "/";
  // The files are replaced one by one and the chain stops at the first failure, so the library is
  // copied before its signature and the key blocks.
  return ReplaceFileAtomically(dir + "Vantorel.dll", library) &&
         ReplaceFileAtomically(dir + "Vantorel.dat", signature + "\r\n") &&
         ReplaceFileAtomically(dir + "Vantorel.kst", store);
}

std::string KeyStoreIssuer::DefaultLibraryPath() { return PELLMARK_VANTOREL_DLL; }

bool IssueKeyStore(const std::string& windows_dir, int key_count, std::string* error) {
  std::string config_path = CardDataConfigPath(windows_dir);
  CardDataConfig config = ReadCardDataConfig(config_path);
  KeyStoreIssuer issuer(config.iv_pass_phrase);
  if (!issuer.ok()) {
    *error = "the RSA key pair could not be generated";
    return false;
  }
  // Keys go in ascending order, so the last one added, key_count, becomes current.
  for (int number = 1; number <= key_count; ++number) issuer.AddKey(number);
  if (!issuer.WriteTo(windows_dir + "/system32")) {
    *error = "the key store could not be written to " + windows_dir + "/system32";
    return false;
  }
  // The settings gain the public key only after the store is on disk, so the config never names a
  // key whose store failed to write.
  config.public_key = issuer.PublicKeyHex();
  if (!WriteCardDataConfig(config, config_path)) {
    *error = "the settings could not be written to " + config_path;
    return false;
  }
  return true;
}

}  // namespace pellmark
