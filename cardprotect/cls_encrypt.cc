#include "cardprotect/cls_encrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr size_t kKeyBytes = 16;  // AES-128

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

const EVP_MD* Digest(int32_t hash_type) {
  switch (hash_type) {
    case 1: return EVP_sha256();
    case 2: return EVP_sha3_256();
    default: return nullptr;
  }
}

bool DigestOf(const EVP_MD* md, std::string_view data, unsigned char* out, unsigned int* out_len) {
  return md != nullptr && EVP_Digest(data.data(), data.size(), out, out_len, md, nullptr) == 1;
}

// The value of each character as a hex digit, -1 for a character that is none.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) values['A' + i] = values['a' + i] = static_cast<int8_t>(10 + i);
  return values;
}();

int HexDigit(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// Each pair of digits into one byte of *bytes (a last single digit alone);
// false when a digit is not hexadecimal.
bool HexInto(std::string_view hex, std::string* bytes) {
  bytes->resize((hex.size() + 1) / 2);
  char* out = bytes->data();
  const size_t pairs = hex.size() / 2;
  for (size_t k = 0; k < pairs; ++k) {
    const int high = HexDigit(hex[2 * k]);
    const int low = HexDigit(hex[2 * k + 1]);
    if ((high | low) < 0) return false;
    out[k] = static_cast<char>(high * 16 + low);
  }
  if (pairs == bytes->size()) return true;
  const int last = HexDigit(hex.back());
  out[pairs] = static_cast<char>(last);
  return last >= 0;
}

// Appends two uppercase hex digits per byte; *hex grows as Crypt's output
// does, through a wiped copy.
void AppendHex(std::string_view bytes, std::string* hex) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t start = hex->size();
  ReserveWiped(*hex, bytes.size() * 2);
  hex->resize(start + bytes.size() * 2);
  char* out = hex->data() + start;
  for (unsigned char b : bytes) {
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 0xF];
  }
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

Pkey PublicKeyFromHex(std::string_view hex) {
  std::string der = clsEncrypt::HexToBytes(hex);
  const unsigned char* p = Bytes(der);
  if (der.empty()) return nullptr;
  Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (key && p != Bytes(der) + der.size()) return nullptr;  // trailing bytes
  return key;
}

Pkey PrivateKeyFromHex(std::string_view hex) {
  std::string der = clsEncrypt::HexToBytes(hex);
  const unsigned char* p = Bytes(der);
  Pkey key;
  if (!der.empty()) {
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (info != nullptr) {
      key.reset(EVP_PKCS82PKEY(info));
      PKCS8_PRIV_KEY_INFO_free(info);
    }
  }
  OPENSSL_cleanse(der.data(), der.size());
  return key;
}

// The data to sign or check: the text itself, or the whole file it names.
bool DataBytes(std::string_view data, int32_t data_type, std::string* out) {
  if (data_type != clsEncrypt::kDataFile) {
    out->assign(data);
    return true;
  }
  return ReadWholeFile(std::string(data), out);  // a folder or unreadable file: false
}

}  // namespace

struct clsEncrypt::Engine {
  enum class Mode { kNone, kSymmetric, kPublicKey };

  Engine() : cipher(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)) {
    for (Direction& d : directions) d.ctx = EVP_CIPHER_CTX_new();
  }
  ~Engine() {
    Forget();
    for (Direction& d : directions) EVP_CIPHER_CTX_free(d.ctx);
    EVP_CIPHER_free(cipher);
  }
  // Also drops the key schedules the contexts hold (a reset wipes them).
  void Forget() {
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(iv, sizeof(iv));
    for (Direction& d : directions) {
      if (d.keyed) EVP_CIPHER_CTX_reset(d.ctx);
      d.keyed = false;
    }
    public_key.reset();
    mode = Mode::kNone;
  }

  // Runs the keyed AES-128-CBC over `in`, appending to *out; false, with
  // *out as it was, on any failure (bad padding, wrong key). *out may hold
  // plain text, so it grows only through a wiped copy. Each direction's
  // context is keyed once per keying; after that, an init without key and IV
  // only starts it over from the IV it was keyed with, so a run of lines
  // costs no key schedule each.
  bool Crypt(bool encrypt, std::string_view in, std::string* out) {
    Direction& d = directions[encrypt ? 1 : 0];
    if (mode != Mode::kSymmetric || cipher == nullptr || d.ctx == nullptr) return false;
    // OpenSSL counts in int, the padded output too: a longer text is refused
    // whole rather than cut. No field or line comes anywhere near it.
    if (in.size() > static_cast<size_t>(INT_MAX - EVP_MAX_BLOCK_LENGTH)) return false;
    const int keyed = d.keyed ? EVP_CipherInit_ex2(d.ctx, nullptr, nullptr, nullptr, -1, nullptr)
                              : EVP_CipherInit_ex2(d.ctx, cipher, key, iv, encrypt ? 1 : 0, nullptr);
    if (keyed != 1) return false;
    d.keyed = true;
    const size_t start = out->size();
    ReserveWiped(*out, in.size() + EVP_MAX_BLOCK_LENGTH);
    out->resize(start + in.size() + EVP_MAX_BLOCK_LENGTH);
    auto* dst = reinterpret_cast<unsigned char*>(out->data() + start);
    int n = 0, tail = 0;
    bool ok = EVP_CipherUpdate(d.ctx, dst, &n, Bytes(in), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(d.ctx, dst + n, &tail) == 1;
    if (!ok) OPENSSL_cleanse(dst, out->size() - start);
    out->resize(start + (ok ? static_cast<size_t>(n + tail) : 0));
    return ok;
  }

  struct Direction {
    EVP_CIPHER_CTX* ctx = nullptr;
    bool keyed = false;  // holds the key schedule of the current keying
  };

  EVP_CIPHER* cipher;
  Direction directions[2];  // deciphering, enciphering
  Mode mode = Mode::kNone;
  unsigned char key[kKeyBytes] = {};
  unsigned char iv[kKeyBytes] = {};
  Pkey public_key;
};

clsEncrypt::clsEncrypt() : engine_(std::make_unique<Engine>()) { ClearKeys(); }

clsEncrypt::~clsEncrypt() { ClearKeys(); }

std::string clsEncrypt::ResultString() {
  std::string value = std::move(result_);
  result_.clear();
  return value;
}

void clsEncrypt::setPassPhrase(std::string_view value) {
  Wipe(pass_phrase_);
  pass_phrase_ = Trim(value);
}
void clsEncrypt::setPublicKey(std::string_view value) { public_key_ = Trim(value); }
void clsEncrypt::setPrivateKey(std::string_view value) {
  Wipe(private_key_);
  private_key_ = Trim(value);
}
void clsEncrypt::setSignature(std::string_view value) { signature_ = Trim(value); }

void clsEncrypt::ClearKeys() {
  Wipe(pass_phrase_);
  Wipe(private_key_);
  Wipe(public_key_);
  Wipe(result_);
  Wipe(signature_);
  engine_->Forget();
}

int32_t clsEncrypt::InitCipher() {
  if (cipher_type_ == 0) cipher_type_ = 1;
  if (hash_type_ == 0) hash_type_ = 1;
  switch (cipher_type_) {
    case 1: return InitSymmetric();
    case 2: return kInitFailed;  // no such cipher in this system
    case 3: return InitPublicKey();
    default: return kOk;  // nothing set up; the previous keying stays
  }
}

int32_t clsEncrypt::InitSymmetric() {
  const EVP_MD* md = Digest(hash_type_);
  if (md == nullptr || pass_phrase_.empty() || engine_->cipher == nullptr) return kInitFailed;
  engine_->Forget();  // from here the old keying is replaced, or none is left
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = DigestOf(md, pass_phrase_, digest, &len) && len >= kKeyBytes;
  if (ok) std::memcpy(engine_->key, digest, kKeyBytes);
  ok = ok && DigestOf(md, iv_pass_phrase_, digest, &len) && len >= kKeyBytes;
  if (ok) std::memcpy(engine_->iv, digest, kKeyBytes);
  OPENSSL_cleanse(digest, sizeof(digest));
  if (!ok) {
    engine_->Forget();
    return kInitFailed;
  }
  engine_->mode = Engine::Mode::kSymmetric;
  return kOk;
}

int32_t clsEncrypt::InitPublicKey() {
  Pkey key = PublicKeyFromHex(public_key_);
  if (!key) return kInitFailed;
  // A private key is optional here; one that is given must parse.
  if (!private_key_.empty() && !PrivateKeyFromHex(private_key_)) return kInitFailed;
  engine_->Forget();
  engine_->public_key = std::move(key);
  engine_->mode = Engine::Mode::kPublicKey;
  return kOk;
}

int32_t clsEncrypt::EncryptString(std::string_view plain) {
  Wipe(result_);
  return EncryptAppend(plain, &result_);
}

int32_t clsEncrypt::DecryptString(std::string_view hex) {
  Wipe(result_);
  return DecryptAppend(hex, &result_);
}

int32_t clsEncrypt::EncryptAppend(std::string_view plain, std::string* out) {
  cipher_bytes_.clear();
  if (!engine_->Crypt(true, plain, &cipher_bytes_)) return kCipherFailed;
  AppendHex(cipher_bytes_, out);
  return kOk;
}

int32_t clsEncrypt::DecryptAppend(std::string_view hex, std::string* out) {
  const bool ok = HexInto(hex, &cipher_bytes_) && !cipher_bytes_.empty() &&
                  engine_->Crypt(false, cipher_bytes_, out);
  return ok ? kOk : kCipherFailed;
}

int32_t clsEncrypt::HashString(std::string_view text) {
  if (hash_type_ == 0) hash_type_ = 1;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!DigestOf(Digest(hash_type_), text, digest, &len)) {
    result_.clear();
    return kHashFailed;
  }
  result_ = BytesToHex(std::string_view(reinterpret_cast<const char*>(digest), len));
  return kOk;
}

int32_t clsEncrypt::VerifySignature(std::string_view data, int32_t data_type) {
  Pkey key = PublicKeyFromHex(public_key_);
  std::string signature = HexToBytes(signature_);
  std::string bytes;
  if (!key || signature.empty() || !DataBytes(data, data_type, &bytes)) return kVerifyFailed;
  MdCtx ctx(EVP_MD_CTX_new());
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(bytes),
                             bytes.size()) == 1;
  return ok ? kOk : kVerifyFailed;
}

int32_t clsEncrypt::SignString(std::string_view data, int32_t data_type) {
  result_.clear();
  Pkey key = PrivateKeyFromHex(private_key_);
  std::string bytes;
  if (!key || !DataBytes(data, data_type, &bytes)) return kSignFailed;
  MdCtx ctx(EVP_MD_CTX_new());
  size_t len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, Bytes(bytes), bytes.size()) != 1) {
    return kSignFailed;
  }
  std::string signature(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &len,
                     Bytes(bytes), bytes.size()) != 1) {
    return kSignFailed;
  }
  signature.resize(len);
  result_ = BytesToHex(signature);
  return kOk;
}

std::string clsEncrypt::BytesToHex(std::string_view bytes) {
  std::string hex;
  AppendHex(bytes, &hex);
  return hex;
}

std::string clsEncrypt::HexToString(std::string_view hex) {
  std::string text;
  return HexInto(hex, &text) ? text : std::string();
}

std::string clsEncrypt::HexToBytes(std::string_view hex) {
  if (hex.empty()) return std::string();
  if (hex.size() % 2 != 0) return std::string(1, '\0');
  std::string bytes(hex.size() / 2, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) {
    int value = 0;
    for (size_t j = 2 * k; j < 2 * k + 2; ++j) {
      int digit = HexDigit(hex[j]);
      if (digit < 0) break;  // leading-number rule: reading stops here
      value = value * 16 + digit;
    }
    bytes[k] = static_cast<char>(value);
  }
  return bytes;
}

}  // namespace pellmark
