/*
 * Enciphers card data with OpenSSL alone, keyed the same way as the project's cipher. RawCipher
 * derives its AES-128 key and IV from the project cipher's passphrases and checks one sample round
 * trip against the project's output. It then turns texts into uppercase hex and back, reusing one
 * context per direction. ForEachLine streams a file's lines, RawFileWriter buffers output into a
 * temporary file that Commit renames over the target, and RawConvertFile joins them one line at a
 * time.
 */
#include "bench/raw_cipher.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "cardprotect/card_data.h"

namespace pellmark::bench {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::string_view kMarker = "#E";
constexpr size_t kKeyField = 5;

// Holds two uppercase hex characters for each byte value at index 2*b; byte 171 (0xAB) sits at 342
// and 343 as 'A' and 'B'.
const std::array<char, 512>& HexPairs() {
  static const std::array<char, 512> pairs = [] {
    std::array<char, 512> p{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t b = 0; b < 256; ++b) {
      p[2 * b] = kDigits[b >> 4];
      p[2 * b + 1] = kDigits[b & 15];
    }
    return p;
  }();
  return pairs;
}

// Maps each hex character, in either case, to its value and every other character to -1, so
// Decipher can reject it.
const std::array<int, 256>& HexValues() {
  static const std::array<int, 256> values = [] {
    std::array<int, 256> v{};
    v.fill(-1);
    for (int d = 0; d < 10; ++d) v['0' + d] = d;
    for (int d = 0; d < 6; ++d) v['A' + d] = v['a' + d] = 10 + d;
    return v;
  }();
  return values;
}

// The first 16 bytes of the digest of `text`.
bool Derive(const EVP_MD* md, const std::string& text, unsigned char* out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Fails when the digest is shorter than the 16 bytes an AES-128 key or IV needs.
  if (EVP_Digest(text.data(), text.size(), digest, &size, md, nullptr) != 1 || size < 16) return false;
  std::memcpy(out, digest, 16);
  return true;
}

}  // namespace

RawCipher::RawCipher(CardData& card_data) : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {
  const std::string sample = "4111111111111111";
  // Enciphering once keys the shared cipher with the active key.
  const std::string expected = card_data.EncryptData(sample, 0);
  const clsEncrypt& cipher = card_data.gEncrypt();
  // A hash type of 2 selects SHA3-256 and any other value SHA-256, for both the key and the IV.
  const EVP_MD* md = cipher.HashType() == 2 ? EVP_sha3_256() : EVP_sha256();
  unsigned char key[16];
  key_field_ = card_data.gKeyManager().ActiveKeyIndex();
  if (!Derive(md, cipher.PassPhrase(), key) || !Derive(md, cipher.IVPassPhrase(), iv_) ||
      EVP_EncryptInit_ex(encrypt_, EVP_aes_128_cbc(), nullptr, key, iv_) != 1 ||
      EVP_DecryptInit_ex(decrypt_, EVP_aes_128_cbc(), nullptr, key, iv_) != 1) {
    // Any failed derivation or init returns here with ok_ still false.
    return;
  }
  std::string hex, back;
  // ok_ needs a 5-character key field, hex identical to the project's for the sample, and a round
  // trip back to the sample.
  ok_ = key_field_.size() == kKeyField && Encipher(sample, &hex) && hex == expected && Decipher(hex, &back) &&
        back == sample;
}

RawCipher::~RawCipher() {
  EVP_CIPHER_CTX_free(encrypt_);
  EVP_CIPHER_CTX_free(decrypt_);
}

bool RawCipher::Run(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t size) {
  // CBC with padding yields at most one block more than the input; the 16-byte sample gives 32
  // bytes.
  bytes_.resize(size + 16);  // keeps its capacity from text to text
  int n = 0, tail = 0;
  // A null cipher and key with -1 keep the context's key and direction and only restart the chain
  // from iv_, so each text enciphers independently of the one before.
  const bool done = EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv_, -1) == 1 &&
                    EVP_CipherUpdate(ctx, bytes_.data(), &n, in, static_cast<int>(size)) == 1 &&
                    EVP_CipherFinal_ex(ctx, bytes_.data() + n, &tail) == 1;
  // On failure bytes_ is left empty, so callers append nothing.
  bytes_.resize(done ? static_cast<size_t>(n + tail) : 0);
  return done;
}

bool RawCipher::Encipher(std::string_view plain, std::string* hex) {
  if (!Run(encrypt_, reinterpret_cast<const unsigned char*>(plain.data()), plain.size())) return false;
  const std::array<char, 512>& pairs = HexPairs();
  // Each byte becomes two characters, so the sample's 32 bytes give 64 hex characters.
  for (unsigned char b : bytes_) hex->append(&pairs[2u * b], 2);
  return true;
}

bool RawCipher::Decipher(std::string_view hex, std::string* plain) {
  // An odd length or any non-hex character fails before decryption, leaving `plain` untouched.
  if (hex.size() % 2 != 0) return false;
  const std::array<int, 256>& values = HexValues();
  input_.resize(hex.size() / 2);
  for (size_t i = 0; i < input_.size(); ++i) {
    const int high = values[static_cast<unsigned char>(hex[2 * i])];
    const int low = values[static_cast<unsigned char>(hex[2 * i + 1])];
    if (high < 0 || low < 0) return false;
    input_[i] = static_cast<unsigned char>(high * 16 + low);
  }
  if (!Run(decrypt_, input_.data(), input_.size())) return false;
  plain->append(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
  return true;
}

bool RawCipher::EncipherLine(std::string_view plain, std::string* line) {
  // The marker and key field come first and the hex follows directly, with no separator.
  line->append(kMarker).append(key_field_);
  return Encipher(plain, line);
}

bool RawCipher::DecipherLine(std::string_view line, std::string* plain) {
  // Everything after the 2-character marker and 5-character key field, from the eighth character
  // on, is taken as hex.
  const size_t start = kMarker.size() + kKeyField;
  return line.size() >= start && Decipher(line.substr(start), plain);
}

bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string pending;
  std::vector<char> chunk(kChunk);
  bool ok = true;
  ssize_t got = 0;
  // A read error (got < 0) or a false from `line` ends the loop; pending carries a partial line
  // into the next chunk.
  while (ok && (got = ::read(fd, chunk.data(), chunk.size())) > 0) {
    pending.append(chunk.data(), static_cast<size_t>(got));
    size_t start = 0;
    for (size_t end; ok && (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      size_t stop = end;
      // A CR just before the LF is dropped, so CR LF and LF files yield the same lines.
      if (stop > start && pending[stop - 1] == '\r') --stop;
      // The view points into pending and is valid only during the call.
      ok = line(std::string_view(pending).substr(start, stop - start));
    }
    pending.erase(0, start);
  }
  ::close(fd);
  // A final line without an LF is handed over only when the whole file was read.
  if (ok && got == 0 && !pending.empty()) ok = line(pending);
  return ok && got == 0;
}

// Writes go to the target's name plus ".raw", created or truncated with owner-only permissions,
// until Commit renames it.
RawFileWriter::RawFileWriter(const std::string& target)
    : target_(target),
      temp_(target + ".raw"),
      fd_(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
      ok_(fd_ >= 0) {
  buffer_.reserve(kChunk);
}

RawFileWriter::~RawFileWriter() {
  // fd_ is still open only when Commit did not reach its close, so an uncommitted temporary file
  // is removed.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool RawFileWriter::Flush() {
  // Loops over partial writes; a zero or negative result sets ok_ false for good.
  for (size_t done = 0; ok_ && done < buffer_.size();) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    ok_ = n > 0;
    done += ok_ ? static_cast<size_t>(n) : 0;
  }
  buffer_.clear();
  return ok_;
}

bool RawFileWriter::Append(std::string_view bytes) {
  // Flushes only when the new bytes would overflow the 64 KB buffer; a larger single piece is
  // still buffered whole.
  if (buffer_.size() + bytes.size() > kChunk && !Flush()) return false;
  buffer_.append(bytes);
  return ok_;
}

bool RawFileWriter::Commit() {
  if (!Flush() || ::fsync(fd_) != 0 || ::close(fd_) != 0) return false;
  // Marks the descriptor closed so the destructor no longer unlinks; a failed rename leaves the
  // temporary file in place.
  fd_ = -1;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  const size_t slash = target_.rfind('/');
  // The folder holding target_, or the current folder when the path has no slash, is synced so the
  // rename itself is durable.
  const int dir = ::open(slash == std::string::npos ? "." : target_.substr(0, slash).c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return synced;
}

size_t RawConvertFile(RawCipher& cipher, const std::string& from, const std::string& to, bool encrypt) {
  // Output goes to a temporary file renamed only after the whole input was read, which lets `to`
  // equal `from`.
  RawFileWriter out(to);
  std::string converted;
  size_t written = 0;
  const bool read = ForEachLine(from, [&](std::string_view line) {
    converted.clear();
    if (!(encrypt ? cipher.EncipherLine(line, &converted) : cipher.DecipherLine(line, &converted))) return false;
    converted.append("\r\n");
    written += converted.size();
    return out.Append(converted);
  });
  // An empty input also gives 0.
  return read && out.Commit() ? written : 0;
}

}  // namespace pellmark::bench
