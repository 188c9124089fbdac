// The Amex exchange formats: Base64 either way, the submission copy built
// from an archive, and the payment product's settlement answer. Encoding
// then decoding gives the input back; a submission copy is whole 200-byte
// records whose trailer counts the transactions it carries; an answer's
// AUTH_CODE text is always the text between its two tags.
#include <string>

#include "amex/core/settle_request.h"
#include "amex/core/submission_file.h"
#include "amex/core/tlr_conversion.h"
#include "fuzz/fuzz_support.h"
#include "platform/vb.h"

namespace {

using pellmark::kAmexRecordLength;
using pellmark::TlrConversion;

void CheckBase64(const std::string& text) {
  for (bool wrap : {false, true}) {
    TlrConversion encoder;
    encoder.Base64EncodeString(text, wrap);
    if (text.empty()) {
      FUZZ_CHECK(encoder.Error() == TlrConversion::kEmptyInput);
      continue;
    }
    FUZZ_CHECK(encoder.Error() == TlrConversion::kOk);
    TlrConversion decoder;
    decoder.Base64DecodeString(encoder.ResultString());
    FUZZ_CHECK(decoder.Error() == TlrConversion::kOk && decoder.ResultString() == text);
  }
  // Any text at all: what decodes, encodes and decodes to the same bytes.
  TlrConversion any;
  any.Base64DecodeString(text);
  if (any.Error() != TlrConversion::kOk || any.ResultString().empty()) return;
  TlrConversion again;
  again.Base64EncodeString(any.ResultString());
  again.Base64DecodeString(again.ResultString());
  FUZZ_CHECK(again.Error() == TlrConversion::kOk && again.ResultString() == any.ResultString());
}

void CheckSubmissionCopy(const std::string& archive, bool btype4) {
  const std::string copy = pellmark::BuildSubmissionCopy(archive, btype4);
  FUZZ_CHECK(copy.size() % kAmexRecordLength == 0 && copy.size() >= 2 * kAmexRecordLength);
  const size_t records = copy.size() / kAmexRecordLength;
  auto record = [&](size_t k) { return std::string_view(copy).substr((k - 1) * kAmexRecordLength, kAmexRecordLength); };
  const std::string_view trailer = record(records - 1);
  const std::string_view summary = record(records);
  FUZZ_CHECK(trailer.starts_with("TBT") && trailer.ends_with("\r\n"));
  FUZZ_CHECK(summary.starts_with("TFS") && summary.ends_with("\r\n"));
  // The records between the archive's two headers and the trailer.
  const size_t headers = std::min<size_t>(2, archive.size() / kAmexRecordLength);
  int64_t transactions = 0;
  for (size_t k = headers + 1; k + 2 <= records; ++k) {
    const std::string_view r = record(k);
    FUZZ_CHECK(r.starts_with("TAB") || r.starts_with("TAA"));
    FUZZ_CHECK(pellmark::IsNumeric(r.substr(3, 6)));
    if (r.starts_with("TAB")) ++transactions;
  }
  FUZZ_CHECK(static_cast<int64_t>(pellmark::Val(trailer.substr(86, 6))) == transactions % 1000000);
}

void CheckAnswer(const std::string& answer) {
  std::string code = "unchanged";
  if (!pellmark::AuthCodeOf(answer, &code)) {
    FUZZ_CHECK(code == "unchanged");
    return;
  }
  FUZZ_CHECK(answer.find("<AUTH_CODE>" + code + "</AUTH_CODE>") != std::string::npos);
  FUZZ_CHECK(code.find("</AUTH_CODE>") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool btype4 = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  CheckBase64(text);
  CheckSubmissionCopy(text, btype4);
  CheckAnswer(text);
  return 0;
}
