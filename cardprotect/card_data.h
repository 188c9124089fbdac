// The card-data protection of one program run: the shared cipher, the shared
// key manager, and the procedures the rest of the program calls to encipher
// and decipher card fields and batch files.
//
// Enciphered line (one line of a text file):
//   "#E" + the 5-character number of the key that enciphered it + the
//   uppercase hex ciphertext of the line's text; lines end in CR LF.
// A line is enciphered exactly when it starts with "#E" (case-sensitive).
//
// Nothing here throws, logs or shows key material or plain card data.
#ifndef PELLMARK_CARDPROTECT_CARD_DATA_H_
#define PELLMARK_CARDPROTECT_CARD_DATA_H_

#include <string>
#include <string_view>

#include "cardprotect/card_data_config.h"
#include "cardprotect/cls_encrypt.h"
#include "cardprotect/cls_key_manager.h"

namespace pellmark {

class CardData {
 public:
  // Reads the settings from CardDataConfigPath().
  CardData();
  explicit CardData(const CardDataConfig& config);
  CardData(const CardData&) = delete;
  CardData& operator=(const CardData&) = delete;

  clsEncrypt& gEncrypt() { return encrypt_; }
  clsKeyManager& gKeyManager() { return key_manager_; }

  // Deciphers hex ciphertext under key `key_number`; 0 means the active key
  // and is replaced, in the caller's variable, by its number. The key is
  // loaded when another one is loaded, and the cipher keyed when its keying is
  // not this key's. "" on any failure (also: key 0 with no active key).
  std::string DecryptData(std::string_view data, int& key_number);
  std::string DecryptData(std::string_view data, int&& key_number) {
    return DecryptData(data, key_number);
  }
  // Enciphers `data` into uppercase hex under key `key_number`, as above.
  std::string EncryptData(std::string_view data, int& key_number);
  std::string EncryptData(std::string_view data, int&& key_number) {
    return EncryptData(data, key_number);
  }

  // "" for a blank card field, else DecryptData under the active key.
  // `legacy` is always false in this system and not read.
  std::string DecryptCardNumber(std::string_view card, bool legacy = false);

  // Turns every plain line of the file into an enciphered line under the
  // active key; enciphered lines are copied unchanged. `record_length` is not
  // read. The file is replaced through a flushed temporary file (0600) renamed
  // over it, and only when something changed. False, with the file left byte
  // for byte as it was and no temporary file, when the name is blank, the
  // file cannot be read or replaced, the active key number is not 5
  // characters, or any line fails to encipher.
  bool EncryptBatchFile(const std::string& file_name, int record_length = 200);
  // The reverse: every enciphered line deciphered under its own key number;
  // plain lines copied unchanged. Same failure rules.
  bool DecryptBatchFile(const std::string& file_name);

  // Reads the file (read-only, never created) deciphered into memory: each
  // enciphered line deciphered, other lines taken as they are, every line
  // followed by CR LF. False, with *plain cleared, when the file cannot be
  // read or any enciphered line fails. *had_plain_lines (when given) tells
  // whether any non-empty plain line was found.
  bool ReadBatchFileDeciphered(const std::string& path, std::string* plain,
                               bool* had_plain_lines = nullptr);
  // As ReadBatchFileDeciphered, and a file found holding plain lines is put
  // back to rest enciphered at once; *left_plain (when given) tells that this
  // failed and the file still lies plain.
  bool ReadBatchFileAtRest(const std::string& path, std::string* plain, bool* left_plain = nullptr);
  // Writes every line of `plain` to `path` as an enciphered line under the
  // active key, through a flushed temporary file (0600) renamed over `path`.
  // False leaves the original untouched and no temporary file.
  bool WriteBatchFileEnciphered(const std::string& path, std::string_view plain);

 private:
  // The one path behind DecryptData and EncryptData; false on any failure.
  bool Convert(bool encrypt, std::string_view data, int& key_number, std::string* out);
  // "#E" + active key number + ciphertext of `line`; false when it fails.
  bool EncipherLine(std::string_view line, const std::string& key_field, std::string* out);
  bool DecipherLine(std::string_view line, std::string* out);
  // The active key number as written into enciphered lines, or "" when it is
  // not exactly 5 characters.
  std::string ActiveKeyField() const;
  bool ConvertFile(const std::string& file_name, bool encrypt);

  clsEncrypt encrypt_;
  clsKeyManager key_manager_;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CARD_DATA_H_
