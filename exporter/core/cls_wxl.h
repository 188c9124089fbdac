// One record of a Wexlow file, the enciphered transaction file the payment
// product reads. The export fills one object per row (Clear, properties,
// WriteRecord) and adds its Total to the run's total.
//
// Record text: items "[Tag]value" with no separator; a "[" inside a value is
// doubled so that a single "[" always starts a tag. The tags after the head
// depend on the action code, the gratuity values on the business type.
#ifndef PELLMARK_EXPORTER_CORE_CLS_WXL_H_
#define PELLMARK_EXPORTER_CORE_CLS_WXL_H_

#include <array>
#include <string>
#include <string_view>

#include "cardprotect/card_data.h"
#include "exporter/core/wexlow_output.h"
#include "platform/vb.h"

namespace pellmark {

class clsWxl {
 public:
  clsWxl() = default;
  // The record holds a plain card number: it is wiped on the way out.
  ~clsWxl() { Clear(); }
  clsWxl(const clsWxl&) = delete;
  clsWxl& operator=(const clsWxl&) = delete;

// Every text property is trimmed when set (in place: a run sets them all
// for every row).
#define PELLMARK_WXL_TEXT(Name)                               \
  const std::string& Name() const { return Name##_; }         \
  void set##Name(std::string_view value) { Name##_.assign(TrimView(value)); }
  PELLMARK_WXL_TEXT(Sequence)
  PELLMARK_WXL_TEXT(Processor)
  PELLMARK_WXL_TEXT(TID)
  PELLMARK_WXL_TEXT(Action)
  PELLMARK_WXL_TEXT(Member)
  PELLMARK_WXL_TEXT(Card)
  PELLMARK_WXL_TEXT(Exp)
  PELLMARK_WXL_TEXT(Amount)
  PELLMARK_WXL_TEXT(Street)
  PELLMARK_WXL_TEXT(Ticket)
  PELLMARK_WXL_TEXT(Zip)
  PELLMARK_WXL_TEXT(CustCode)
  PELLMARK_WXL_TEXT(Tax)
  PELLMARK_WXL_TEXT(CVV2)
  PELLMARK_WXL_TEXT(ServerID)
  PELLMARK_WXL_TEXT(CardPresent)
  PELLMARK_WXL_TEXT(OriginalAuthAmount)
  PELLMARK_WXL_TEXT(GratuityEst)
  PELLMARK_WXL_TEXT(Gratuity)
  PELLMARK_WXL_TEXT(AuthCode)
  PELLMARK_WXL_TEXT(RefNum)
  PELLMARK_WXL_TEXT(TxnID)
  PELLMARK_WXL_TEXT(BusinessType)
  PELLMARK_WXL_TEXT(TransType)
  PELLMARK_WXL_TEXT(FilePath)
#undef PELLMARK_WXL_TEXT

  bool HasVSuffix() const { return HasVSuffix_; }
  void setHasVSuffix(bool value) { HasVSuffix_ = value; }
  // Amount plus gratuity value of the last record text built.
  Currency Total() const { return Total_; }
  // False when BuildRecordText's amounts do not add up within the currency
  // range; Total is then 0.
  bool TotalFits() const { return TotalFits_; }

  // Every text property wiped and empty, and Total 0; HasVSuffix keeps its
  // value (the export sets it for every row).
  void Clear();

  // The record text for a class-0 action code: the head, then the action's
  // field set. Sets Total; for actions 5 and 10 with TransType "13" (and
  // business type "4") the gratuity becomes the Amount.
  std::string BuildRecordText();

  enum class WriteStatus { kWritten, kNotEnciphered, kNotWritten };
  // Appends "#E" + the loaded key's number + the ciphertext of the record
  // text (empty for codes other than class 0) + CR LF to `out`, the file
  // FilePath is being written to. A record that cannot be enciphered (no
  // usable key) is not written at all; neither is one `out` refuses.
  WriteStatus WriteRecord(CardData& card, WexlowOutput& out);

 private:
  // Every text property, for what is done to all of them.
  std::array<std::string*, 25> Texts();

  std::string Sequence_, Processor_, TID_, Action_, Member_, Card_, Exp_, Amount_, Street_,
      Ticket_, Zip_, CustCode_, Tax_, CVV2_, ServerID_, CardPresent_, OriginalAuthAmount_,
      GratuityEst_, Gratuity_, AuthCode_, RefNum_, TxnID_, BusinessType_, TransType_, FilePath_;
  bool HasVSuffix_ = false;
  Currency Total_;
  bool TotalFits_ = true;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_CLS_WXL_H_
