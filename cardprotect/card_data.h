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

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "cardprotect/card_data_config.h"
#include "cardprotect/cls_encrypt.h"
#include "cardprotect/cls_key_manager.h"
#include "platform/file_replace.h"

namespace pellmark {

// The longest line, without its line end, that the readers here take, plain
// or enciphered; no writer here writes a longer one. Longer than any line
// the payment product writes: its longest record is 512 bytes, 1,063
// characters once enciphered. A longer line is damage.
inline constexpr size_t kLongestLine = 16 * 1024;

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
  // read. The file is read line by line under its advisory lock and replaced
  // through a streamed replacement, only when something changed and only if
  // nobody changed it meanwhile. False, with the file left byte for byte as
  // it was and no temporary file, when the name is blank, the file cannot be
  // read, locked or replaced, the active key number is not 5 characters, or
  // any line fails to encipher or would do so into a line longer than
  // kLongestLine.
  bool EncryptBatchFile(const std::string& file_name, int record_length = 200);
  // The reverse: every enciphered line deciphered under its own key number;
  // plain lines copied unchanged. Same failure rules; a line that deciphers
  // to text holding CR or LF, or beginning with "#E", is a failure too.
  bool DecryptBatchFile(const std::string& file_name);

  // Reads the file (read-only, never created) deciphered into memory.
  // With `record_length` 0: each enciphered line deciphered, other lines
  // taken as they are, every line followed by CR LF. With a record length L
  // the result is a run of L-byte records: each enciphered line gives one
  // record (the line, blanks up to L - 2, CR LF; a longer line is cut to L),
  // while plain lines are taken byte for byte with their own line ends, as
  // the product's layout lays its records out (a file without enciphered
  // lines is taken whole, as it lies). False, with *plain cleared, when
  // the file cannot be read or any enciphered line fails (also when it
  // deciphers to text holding CR or LF). *had_plain_lines (when given) tells
  // whether any non-empty plain line was found.
  bool ReadBatchFileDeciphered(const std::string& path, std::string* plain,
                               bool* had_plain_lines = nullptr, size_t record_length = 0);
  // As ReadBatchFileDeciphered, under the file's advisory lock, and a file
  // found holding plain lines is put back to rest enciphered at once;
  // *left_plain (when given) tells that this failed and the file still lies
  // plain, as it does when it is not whole records of `record_length` or
  // a record holds a line end.
  bool ReadBatchFileAtRest(const std::string& path, std::string* plain, bool* left_plain = nullptr,
                           size_t record_length = 0);
  // As ReadBatchFileAtRest with a record length L, but each L-byte record
  // goes to `each` (valid during the call only) instead of into memory: a
  // file that lies enciphered is deciphered line by line, in memory that
  // does not grow with the file. One found holding plain lines is read
  // whole and put to rest as ReadBatchFileAtRest does. False as there;
  // `each` may have seen records by then.
  bool ForEachRecordAtRest(const std::string& path, size_t record_length,
                           const std::function<void(std::string_view)>& each, bool* left_plain = nullptr);
  // Puts a file of `record_length`-byte records to rest: one holding plain
  // lines is enciphered record by record as ReadBatchFileAtRest does it, and
  // one without is left alone, read but not deciphered. False when the file
  // cannot be read or still lies plain (its records would not read back as
  // they lie, or the write failed): it is then left as it was.
  bool PutBatchFileToRest(const std::string& path, size_t record_length);
  // Writes `plain` to `path` as enciphered lines under the active key,
  // streamed into a replacement of the file. With `record_length` 0 each
  // line of `plain` becomes one enciphered line; with L, each L-byte record
  // does, without its line end (CR LF, or a lone CR); text that is not whole
  // records, or a record that would not read back byte for byte (a CR or LF
  // inside, a lone LF at its end), is refused, as is a line that enciphered
  // would be longer than kLongestLine. False leaves the original
  // untouched and no temporary file.
  bool WriteBatchFileEnciphered(const std::string& path, std::string_view plain,
                                size_t record_length = 0);
  // The same for a read-modify-write: `lock` was taken on `path` before the
  // file was read, and the file is replaced only if it is still the one the
  // lock found. 0, or the VB error (58 when it changed meanwhile; 57 when a
  // line could not be enciphered).
  int ReplaceBatchFileEnciphered(const std::string& path, std::string_view plain, const FileLock& lock,
                                 size_t record_length = 0);

 private:
  // Loads key `key_number` (0: the active key, and the number is set) and
  // keys the cipher for it, each only when not done already; false when it
  // fails.
  bool KeyCipherFor(int& key_number);
  // The one path behind DecryptData and EncryptData; false on any failure.
  bool Convert(bool encrypt, std::string_view data, int& key_number, std::string* out);
  // "#E" + active key number + ciphertext of `line`; false when it fails.
  bool EncipherLine(std::string_view line, const std::string& key_field, std::string* out);
  // Appends the plain text of an enciphered line (without line end); false
  // when it fails or holds a line end.
  bool DecipherLine(std::string_view line, std::string* out);
  // What kinds of line a file holds; empty lines count as neither.
  struct LinesFound {
    bool enciphered = false;
    bool plain = false;
    bool unreadable = false;  // the file could not be read to its end
  };
  // What kinds of line the file holds, read without deciphering anything;
  // the scan ends at the first plain line.
  static LinesFound ScanLines(const std::string& path);
  // Reads the lines of the file, each enciphered one deciphered and each
  // ended by the record rule into *out; with `each`, every record goes there
  // and *out is wiped after it. False when the file cannot be read or a line
  // fails.
  bool DecipherLines(const std::string& path, size_t record_length, std::string* out,
                     const std::function<void(std::string_view)>* each, LinesFound* found);
  bool ReadDeciphered(const std::string& path, std::string* plain, bool* had_plain_lines,
                      size_t record_length);
  // ReadBatchFileAtRest under `lock` (held when `locked`).
  bool ReadAtRest(const std::string& path, const FileLock& lock, bool locked, std::string* plain,
                  bool* left_plain, size_t record_length);
  int WriteEnciphered(const std::string& path, std::string_view plain, const FileLock* lock,
                      size_t record_length);
  // The active key number as written into enciphered lines, or "" when it is
  // not exactly 5 characters.
  std::string ActiveKeyField() const;
  bool ConvertFile(const std::string& file_name, bool encrypt);

  clsEncrypt encrypt_;
  clsKeyManager key_manager_;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CARD_DATA_H_
