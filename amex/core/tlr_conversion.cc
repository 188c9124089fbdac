/*
 * Converts text to and from Base64, one byte per character, and records each outcome on the
 * TlrConversion object. Both conversions end in Finish, which stores the status for Error() and,
 * when given a string, moves it into ResultString(). A decode that meets a rejected character
 * passes no string, so the previous result stays. Encoding takes whole three-byte groups, then
 * pads a one- or two-byte tail with "="; decoding first reduces the input to a string of 6-bit
 * values, then regroups them by four.
 */
#include "amex/core/tlr_conversion.h"

namespace pellmark {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kWrapWidth = 76;

// 6-bit value of `c`, or -1 when `c` makes the decode fail.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // The old decoder's table covered "+" to "z" with zeros in its gaps.
  if (c > '+' && c < 'z') return 0;
  return -1;
}

}  // namespace

// Moves rather than copies *result; the Status widens to the int32_t return value.
int32_t TlrConversion::Finish(Status status, std::string* result) {
  Error_ = status;
  if (result != nullptr) ResultString_ = std::move(*result);
  return status;
}

int32_t TlrConversion::Base64EncodeString(std::string_view Input, bool Wrap) {
  if (Input.empty()) {
    std::string empty;
    return Finish(kEmptyInput, &empty);
  }
  std::string out;
  out.reserve((Input.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= Input.size(); i += 3) {
    // Packs three bytes into 24 bits, read as four 6-bit indexes from the top; the uint8_t casts
    // keep bytes above 0x7F from sign-extending.
    uint32_t v = (uint8_t(Input[i]) << 16) | (uint8_t(Input[i + 1]) << 8) | uint8_t(Input[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  size_t rest = Input.size() - i;
  // A one-byte tail yields two characters and "==", a two-byte tail three and "=". For "Ma": v =
  // 0x4D6100, indexes 19, 22 and 4, giving "TWE=".
  if (rest > 0) {
    uint32_t v = uint8_t(Input[i]) << 16;
    if (rest == 2) v |= uint8_t(Input[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  if (Wrap && out.size() > kWrapWidth) {
    std::string wrapped;
    wrapped.reserve(out.size() + out.size() / kWrapWidth * 2);
    for (size_t k = 0; k < out.size(); ++k) {
      wrapped += out[k];
      if ((k + 1) % kWrapWidth == 0) wrapped += "\r\n";
    }
    out = std::move(wrapped);
  }
  return Finish(kOk, &out);
}

int32_t TlrConversion::Base64DecodeString(std::string_view Input) {
  if (Input.empty()) {
    std::string empty;
    return Finish(kEmptyInput, &empty);
  }
  std::string sextets;
  sextets.reserve(Input.size());
  for (size_t k = 0; k < Input.size(); ++k) {
    char c = Input[k];
    // Padding is dropped wherever it appears, and only a CR directly followed by LF is skipped; a
    // lone CR or LF reaches SextetOf and fails.
    if (c == '=') continue;
    if (c == '\r' && k + 1 < Input.size() && Input[k + 1] == '\n') {
      ++k;
      continue;
    }
    int v = SextetOf(static_cast<unsigned char>(c));
    if (v < 0) return Finish(kFailed, nullptr);
    sextets += static_cast<char>(v);
  }
  std::string out;
  out.reserve(sextets.size() / 4 * 3 + 2);
  size_t i = 0;
  for (; i + 4 <= sextets.size(); i += 4) {
    uint32_t v = (uint32_t(sextets[i]) << 18) | (uint32_t(sextets[i + 1]) << 12) |
                 (uint32_t(sextets[i + 2]) << 6) | uint32_t(sextets[i + 3]);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }
  size_t rest = sextets.size() - i;
  Status status = kOk;
  // One leftover 6-bit value holds too few bits for a byte: the status is kCharacterLeftOver, yet
  // the bytes of the whole groups are still stored. Two leftovers give one byte, three give two.
  if (rest == 1) {
    status = kCharacterLeftOver;
  } else if (rest >= 2) {
    uint32_t v = (uint32_t(sextets[i]) << 18) | (uint32_t(sextets[i + 1]) << 12);
    if (rest == 3) v |= uint32_t(sextets[i + 2]) << 6;
    out += static_cast<char>(v >> 16);
    if (rest == 3) out += static_cast<char>((v >> 8) & 0xFF);
  }
  return Finish(status, &out);
}

}  // namespace pellmark
