/*
 * Loads one key at a time through the shared clsEncrypt, either from kept copies or from the key
 * store. The key store is first checked: the first line of Vantorel.dat must be a valid signature
 * over the bytes of Vantorel.dll. The key block is then fetched, deciphered under the SHA-256 hex
 * of the public key, split into key, signature and index, and the key is checked against its
 * signature. Each step rekeys or clears the shared cipher, so steps run one after another and none
 * keeps keys in it.
 */
#include "cardprotect/cls_key_manager.h"

#include <openssl/crypto.h>

#include <regex>
#include <vector>

#include "cardprotect/cls_reg_ex.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/line_reader.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

// The delimiter as it may stand inside a bracketed class: the characters
// with a meaning there are escaped, so every delimiter splits literally.
std::string ClassMember(char delimiter) {
  // For example, ']' becomes "\]", so the class "[\]]" matches it literally.
  if (delimiter == ']' || delimiter == '\\' || delimiter == '^') return std::string{'\\', delimiter};
  return std::string(1, delimiter);
}

}  // namespace

clsKeyManager::clsKeyManager(clsEncrypt& cipher, std::string public_key)
    : cipher_(cipher), configured_public_key_(Trim(public_key)) {
  ClearKey();
}

clsKeyManager::~clsKeyManager() {
  ClearKey();
  // Kept copies lie outside ClearKey and are wiped here.
  for (auto& [number, kept] : kept_) WipeKept(kept);
}

void clsKeyManager::WipeKept(KeptKey& kept) {
  Wipe(kept.key);
  Wipe(kept.signature);
  Wipe(kept.index);
}

void clsKeyManager::setKeyPath(std::string_view value) {
  key_path_ = Trim(value);
  // An empty value becomes "/".
  if (key_path_.empty() || key_path_.back() != '/') key_path_ += '/';
}

void clsKeyManager::setActiveKeyIndex(std::string_view value) { active_key_index_ = Trim(value); }

void clsKeyManager::ClearKey() {
  Wipe(public_key_);
  Wipe(key_);
  Wipe(key_index_);
  Wipe(key_signature_);
}

int32_t clsKeyManager::LoadKey(int key_number) {
  // Number 0 always loads from the store, and the result is then kept under the number in the
  // loaded index field.
  if (key_number != 0 && TakeKept(key_number)) return kOk;
  int32_t status = Load(key_number);
  if (status != kOk) {
    ClearKey();
    return status;
  }
  Keep(key_number != 0 ? key_number : KeyNumber(key_index_));
  return kOk;
}

int clsKeyManager::KeyNumber(std::string_view field) {
  double number = Val(field);
  // Only values from 1 up to 99999 count, so "12.7" gives 12; anything else gives 0.
  return number >= 1 && number < 100000 ? static_cast<int>(number) : 0;
}

bool clsKeyManager::TakeKept(int key_number) {
  auto it = kept_.find(key_number);
  // A kept key is served only while a public key is configured, and the call also restores
  // public_key_ after ClearKey wiped it.
  if (it == kept_.end() || LoadPublicKey() != kOk) return false;
  key_ = it->second.key;
  key_signature_ = it->second.signature;
  key_index_ = it->second.index;
  return true;
}

void clsKeyManager::Keep(int key_number) {
  KeptKey& kept = kept_[key_number];
  // The old copy is wiped before it is overwritten.
  WipeKept(kept);  // a reload of the current key replaces it
  kept.key = key_;
  kept.signature = key_signature_;
  kept.index = key_index_;
}

int32_t clsKeyManager::Load(int key_number) {
  if (LoadPublicKey() != kOk) return kLoadFailed;
  std::string library;
  if (ValidateKeyStore(&library) != kOk) return kKeyStoreInvalid;

  // The store pass phrase is the uppercase SHA-256 hex of the public key text.
  cipher_.setHashType(1);
  if (cipher_.HashString(public_key_) != clsEncrypt::kOk) return kLoadFailed;
  std::string store_pass_phrase = cipher_.ResultString();
  WipeOnExit wipe_pass_phrase(store_pass_phrase);

  std::string buffer(kKeyBlockBufferSize, '\0');
  WipeOnExit wipe_buffer(buffer);
  KeyBlockSource* source = source_override_ != nullptr ? source_override_ : &library_;
  if (!source->GetBlock(library, key_path_, key_number, buffer.data())) return kLoadFailed;
  // NUL padding becomes blanks, so the Trim below strips it along with the blanks.
  for (char& c : buffer) {
    if (c == '\0') c = ' ';
  }

  // This drops the signature keying left by ValidateKeyStore before symmetric mode is set.
  cipher_.ClearKeys();
  cipher_.setCipherType(1);
  cipher_.setPassPhrase(store_pass_phrase);
  if (cipher_.InitCipher() != clsEncrypt::kOk) return kLoadFailed;
  if (cipher_.DecryptString(Trim(buffer)) != clsEncrypt::kOk) return kLoadFailed;
  std::string block = cipher_.ResultString();
  WipeOnExit wipe_block(block);
  cipher_.ClearKeys();  // the store's pass phrase does not stay in the cipher

  // An index outside 1 to 99999 fails the load, so LoadKey always has a number under which to keep
  // the key.
  if (ParseKeyBlock(block) != kOk || KeyNumber(key_index_) == 0) return kLoadFailed;
  if (ValidateKey(key_) != kOk) return kKeyInvalid;
  return kOk;
}

int32_t clsKeyManager::LoadPublicKey() {
  // The value is reloaded on each call because ClearKey wipes public_key_.
  public_key_ = configured_public_key_;
  return public_key_.empty() ? kNoPublicKey : kOk;
}

int32_t clsKeyManager::KeyForSignature(std::string_view signature) {
  // The cipher's old keys, result and signature are wiped before keying; InitCipher returns 1 when
  // the public key hex does not parse.
  cipher_.ClearKeys();
  cipher_.setCipherType(3);
  cipher_.setPublicKey(public_key_);
  cipher_.setSignature(signature);
  return cipher_.InitCipher();
}

int32_t clsKeyManager::ValidateKeyStore(std::string* library) {
  std::string dat;
  // A missing file, or an empty first line, fails the check.
  if (!ReadWholeFile(ResolveInFolder(key_path_, "Vantorel.dat"), &dat)) return kKeyStoreInvalid;
  std::vector<std::string> lines = SplitLines(dat);
  std::string signature = lines.empty() ? std::string() : Trim(lines[0]);
  // The library's bytes are read once: the check and the load see the same.
  if (signature.empty() ||
      !ReadWholeFile(ResolveInFolder(key_path_, "Vantorel.dll"), library) ||
      KeyForSignature(signature) != clsEncrypt::kOk ||
      cipher_.VerifySignature(*library, clsEncrypt::kDataText) != clsEncrypt::kOk) {
    // On failure no library bytes reach the caller.
    library->clear();
    return kKeyStoreInvalid;
  }
  return kOk;
}

int32_t clsKeyManager::ParseKeyBlock(std::string_view block) {
  // The first two characters are the delimiter's hex code, so a block starting "7C" splits on '|'.
  // The groups are greedy, so any extra delimiters stay in the first field.
  char delimiter = static_cast<char>(ValHex(block.substr(0, 2)));
  std::string pattern = "^(.*)";
  for (int i = 0; i < 3; ++i) pattern.append("[").append(ClassMember(delimiter)).append("](.*)");
  pattern.append("$");
  std::vector<std::string> fields;
  try {
    fields = clsRegEx().Tokenize(block, pattern, true, true, true, false);
  } catch (const std::regex_error&) {
    fields.clear();
  }
  // Exactly five fields with "4" first are required; fields 2 to 4 are the key, its signature and
  // its index.
  int32_t status = fields.size() == 5 && fields[0] == "4" ? kOk : kBadKeyBlock;
  if (status == kOk) {
    key_ = Trim(fields[2]);
    key_signature_ = Trim(fields[3]);
    key_index_ = Trim(fields[4]);
  } else {
    Wipe(key_);
    Wipe(key_signature_);
    Wipe(key_index_);
  }
  // Every parsed copy holds key material.
  for (std::string& f : fields) Wipe(f);
  return status;
}

// This needs public_key_ and key_signature_ to be loaded already.
int32_t clsKeyManager::ValidateKey(std::string_view text) {
  if (KeyForSignature(key_signature_) != clsEncrypt::kOk ||
      cipher_.VerifySignature(text, clsEncrypt::kDataText) != clsEncrypt::kOk) {
    return kKeyInvalid;
  }
  return kOk;
}

}  // namespace pellmark
