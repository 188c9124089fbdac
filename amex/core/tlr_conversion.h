// TlrConversion: text to Base64 and back, one byte per character, with the
// standard alphabet and "=" padding. Each conversion returns its status and
// leaves it in Error(); a failed conversion keeps the earlier ResultString().
#ifndef PELLMARK_AMEX_CORE_TLR_CONVERSION_H_
#define PELLMARK_AMEX_CORE_TLR_CONVERSION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

class TlrConversion {
 public:
  enum Status : uint8_t {
    kOk = 0,
    kEmptyInput = 1,
    kFailed = 2,
    kCharacterLeftOver = 3,  // decoding: one character after the last whole group
  };

  const std::string& ResultString() const { return ResultString_; }
  uint8_t Error() const { return Error_; }

  // Encodes `Input`. With `Wrap`, a result longer than 76 characters gets
  // CR LF after every 76th character, the last one included.
  int32_t Base64EncodeString(std::string_view Input, bool Wrap = false);
  // Decodes `Input`, ignoring every "=" and CR LF pair. Characters from "+"
  // to "z" outside the alphabet count as "A"; anything else fails (kFailed).
  int32_t Base64DecodeString(std::string_view Input);

 private:
  int32_t Finish(Status status, std::string* result);

  std::string ResultString_;
  uint8_t Error_ = kOk;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_TLR_CONVERSION_H_
