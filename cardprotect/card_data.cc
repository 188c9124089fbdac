#include "cardprotect/card_data.h"

#include <openssl/crypto.h>

#include <vector>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/line_reader.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr std::string_view kLineMarker = "#E";
constexpr size_t kKeyFieldWidth = 5;
constexpr std::string_view kLineEnd = "\r\n";

bool IsEncipheredLine(std::string_view line) { return line.substr(0, 2) == kLineMarker; }

int KeyNumberOf(std::string_view text) { return static_cast<int>(Val(text)); }

}  // namespace

CardData::CardData() : CardData(ReadCardDataConfig(CardDataConfigPath())) {}

CardData::CardData(const CardDataConfig& config) : key_manager_(encrypt_, config.public_key) {
  encrypt_.setIVPassPhrase(config.iv_pass_phrase);
}

bool CardData::Convert(bool encrypt, std::string_view data, int& key_number, std::string* out) {
  out->clear();
  if (key_number == 0) key_number = KeyNumberOf(key_manager_.ActiveKeyIndex());
  if (key_number == 0) return false;  // no active key: nothing to key with
  if (key_number != KeyNumberOf(key_manager_.KeyIndex())) {
    key_manager_.ClearKey();
    if (key_manager_.LoadKey(key_number) != clsKeyManager::kOk) return false;
  }
  // A key load or a signature check in between leaves the cipher keyed for
  // something else; key it again only then, so that repeated calls under one
  // key cost no key derivation.
  if (encrypt_.CipherType() != 1 || encrypt_.HashType() != 1 ||
      encrypt_.PassPhrase() != key_manager_.Key()) {
    encrypt_.ClearKeys();
    encrypt_.setCipherType(1);
    encrypt_.setHashType(1);
    encrypt_.setPassPhrase(key_manager_.Key());
    if (encrypt_.InitCipher() != clsEncrypt::kOk) return false;
  }
  int32_t status = encrypt ? encrypt_.EncryptString(data) : encrypt_.DecryptString(data);
  *out = encrypt_.ResultString();
  return status == clsEncrypt::kOk;
}

std::string CardData::DecryptData(std::string_view data, int& key_number) {
  std::string out;
  Convert(false, data, key_number, &out);
  return out;
}

std::string CardData::EncryptData(std::string_view data, int& key_number) {
  std::string out;
  Convert(true, data, key_number, &out);
  return out;
}

std::string CardData::DecryptCardNumber(std::string_view card, bool /*legacy*/) {
  if (Trim(card).empty()) return std::string();
  return DecryptData(card, KeyNumberOf(key_manager_.ActiveKeyIndex()));
}

std::string CardData::ActiveKeyField() const {
  // Enciphered lines carry the key number in a 5-character field; any other
  // width would misplace the ciphertext for every reader.
  std::string field = Trim(key_manager_.ActiveKeyIndex());
  return field.size() == kKeyFieldWidth ? field : std::string();
}

bool CardData::EncipherLine(std::string_view line, const std::string& key_field,
                            std::string* out) {
  int key_number = 0;
  std::string cipher;
  if (!Convert(true, line, key_number, &cipher)) return false;
  out->append(kLineMarker).append(key_field).append(cipher).append(kLineEnd);
  return true;
}

bool CardData::DecipherLine(std::string_view line, std::string* out) {
  int key_number = KeyNumberOf(line.substr(kLineMarker.size(), kKeyFieldWidth));
  std::string_view cipher = line.substr(std::min(line.size(), kLineMarker.size() + kKeyFieldWidth));
  std::string plain;
  bool ok = Convert(false, cipher, key_number, &plain);
  if (ok) out->append(plain).append(kLineEnd);
  Wipe(plain);
  return ok;
}

bool CardData::ConvertFile(const std::string& file_name, bool encrypt) {
  if (Trim(file_name).empty()) return false;
  std::string key_field;
  if (encrypt && (key_field = ActiveKeyField()).empty()) return false;
  std::string contents;
  if (!ReadWholeFile(file_name, &contents)) return false;
  std::vector<std::string> lines = SplitLines(contents);
  Wipe(contents);

  std::string out;
  bool changed = false;
  bool ok = true;
  for (const std::string& line : lines) {
    if (IsEncipheredLine(line) != encrypt) {
      ok = encrypt ? EncipherLine(line, key_field, &out) : DecipherLine(line, &out);
      if (!ok) break;  // a line that fails must not be written in any form
      changed = true;
    } else {
      out.append(line).append(kLineEnd);
    }
  }
  Wipe(lines);
  if (ok && changed) ok = ReplaceFileAtomically(file_name, out);
  Wipe(out);
  return ok;
}

bool CardData::EncryptBatchFile(const std::string& file_name, int /*record_length*/) {
  return ConvertFile(file_name, true);
}

bool CardData::DecryptBatchFile(const std::string& file_name) {
  return ConvertFile(file_name, false);
}

bool CardData::ReadBatchFileDeciphered(const std::string& path, std::string* plain,
                                       bool* had_plain_lines) {
  plain->clear();
  if (had_plain_lines != nullptr) *had_plain_lines = false;
  std::string contents;
  if (!ReadWholeFile(path, &contents)) return false;
  std::vector<std::string> lines = SplitLines(contents);
  Wipe(contents);
  bool ok = true;
  for (const std::string& line : lines) {
    if (IsEncipheredLine(line)) {
      ok = DecipherLine(line, plain);
      if (!ok) break;
    } else {
      if (!line.empty() && had_plain_lines != nullptr) *had_plain_lines = true;
      plain->append(line).append(kLineEnd);
    }
  }
  Wipe(lines);
  if (!ok) Wipe(*plain);
  return ok;
}

bool CardData::ReadBatchFileAtRest(const std::string& path, std::string* plain, bool* left_plain) {
  if (left_plain != nullptr) *left_plain = false;
  bool had_plain_lines = false;
  if (!ReadBatchFileDeciphered(path, plain, &had_plain_lines)) return false;
  if (had_plain_lines && !WriteBatchFileEnciphered(path, *plain) && left_plain != nullptr) *left_plain = true;
  return true;
}

bool CardData::WriteBatchFileEnciphered(const std::string& path, std::string_view plain) {
  std::string key_field = ActiveKeyField();
  if (key_field.empty()) return false;
  std::vector<std::string> lines = SplitLines(plain);
  std::string out;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = EncipherLine(line, key_field, &out);
    if (!ok) break;
  }
  Wipe(lines);
  ok = ok && ReplaceFileAtomically(path, out);
  return ok;
}

}  // namespace pellmark
