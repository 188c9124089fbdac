// The raw work that the card-data figures are set against: AES-128-CBC on
// OpenSSL alone with one context per direction, keyed once and restarted
// from the IV for each text; hex through tables; files through 64 KB read()
// and write() calls. No project code runs inside these loops.
#ifndef PELLMARK_BENCH_RAW_CIPHER_H_
#define PELLMARK_BENCH_RAW_CIPHER_H_

#include <openssl/evp.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark {
class CardData;
}

namespace pellmark::bench {

class RawCipher {
 public:
  // Keyed as `card_data` keys its cipher for the active key. ok() is false
  // unless a card number enciphers here exactly as the project enciphers it.
  explicit RawCipher(CardData& card_data);
  ~RawCipher();
  RawCipher(const RawCipher&) = delete;
  RawCipher& operator=(const RawCipher&) = delete;

  bool ok() const { return ok_; }

  // Appends the uppercase hex ciphertext of `plain`, or the plain text of
  // `hex`; false when OpenSSL refuses.
  bool Encipher(std::string_view plain, std::string* hex);
  bool Decipher(std::string_view hex, std::string* plain);
  // The same for an enciphered line: "#E", the 5-character key field, hex.
  bool EncipherLine(std::string_view plain, std::string* line);
  bool DecipherLine(std::string_view line, std::string* plain);

 private:
  bool Run(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t size);

  EVP_CIPHER_CTX* const encrypt_;
  EVP_CIPHER_CTX* const decrypt_;
  unsigned char iv_[16] = {};
  std::string key_field_;
  std::vector<unsigned char> input_;  // one text's ciphertext, unhexed
  std::vector<unsigned char> bytes_;  // one text's cipher output
  bool ok_ = false;
};

// Hands each line of the file at `path` to `line`, without its line end,
// reading through 64 KB read() calls. False when the file cannot be read or
// `line` returns false.
bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& line);

// Writes a replacement of `target` through a 64 KB buffer and write();
// Commit syncs it, renames it over `target` and syncs the folder, as a safe
// replacement must.
class RawFileWriter {
 public:
  explicit RawFileWriter(const std::string& target);
  ~RawFileWriter();
  RawFileWriter(const RawFileWriter&) = delete;
  RawFileWriter& operator=(const RawFileWriter&) = delete;

  bool Append(std::string_view bytes);
  bool Commit();

 private:
  bool Flush();

  const std::string target_;
  const std::string temp_;
  int fd_;
  std::string buffer_;
  bool ok_;
};

// Every line of the file at `from` enciphered (or deciphered), each ending
// in CR LF, into a new file at `to` (which may be `from`). Gives the bytes
// written, 0 on failure.
size_t RawConvertFile(RawCipher& cipher, const std::string& from, const std::string& to, bool encrypt);

}  // namespace pellmark::bench

#endif  // PELLMARK_BENCH_RAW_CIPHER_H_
