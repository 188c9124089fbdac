// One terminal's Amex settlement setup (TlrAmexSettleSetup): record `Index`
// of "AMXSETTL.TLR" in the product folder, 256 characters per record, record
// k for terminal k. It carries the sequence numbers, the live Amex batch's
// count, amount and file name, and the FTP login; the FTP password is stored
// passed through Encrypt2 under the setting SettlePassPhrase.
//
// Text properties have a fixed width: a setter keeps the first width
// characters and pads with blanks, a getter returns all of them. Load and
// Save refuse a call that arrives while either runs on the same object
// (error 445 in *error); inside them a failing step is passed over.
#ifndef PELLMARK_SETTLEMENT_AMEX_SETTLE_SETUP_H_
#define PELLMARK_SETTLEMENT_AMEX_SETTLE_SETUP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "settlement/setup_busy.h"
#include "settlement/setup_record.h"

namespace pellmark {

struct RunState;

inline constexpr char kAmexSettleFileName[] = "AMXSETTL.TLR";
inline constexpr int64_t kAmexSettleRecordLength = 256;

// Held through std::shared_ptr (as TlrCreditSetup hands it out), so that
// Show can give the settings editor this very object.
class TlrAmexSettleSetup : public std::enable_shared_from_this<TlrAmexSettleSetup> {
 public:
  // `state` (for ProductPath) must outlive the object.
  explicit TlrAmexSettleSetup(const RunState& state);
  // Wipes the password.
  ~TlrAmexSettleSetup();
  TlrAmexSettleSetup(const TlrAmexSettleSetup&) = delete;
  TlrAmexSettleSetup& operator=(const TlrAmexSettleSetup&) = delete;

  bool Canceled() const { return Canceled_; }
  void setCanceled(bool v) { Canceled_ = v; }
  bool AmexSettle() const { return AmexSettle_; }
  void setAmexSettle(bool v) { AmexSettle_ = v; }
  uint8_t BType() const { return BType_; }
  void setBType(uint8_t v) { BType_ = v; }
  // Record number = terminal index; 0 or less means record 1.
  int16_t Index() const { return Index_; }
  void setIndex(int16_t v) { Index_ = v; }
  int16_t RecSeqNumber() const { return RecSeqNumber_; }
  void setRecSeqNumber(int16_t v) { RecSeqNumber_ = v; }
  int16_t FileSeqNumber() const { return FileSeqNumber_; }
  void setFileSeqNumber(int16_t v) { FileSeqNumber_ = v; }
  // The field holds three digits: 999 or more starts again at 1.
  int16_t BatchNumber() const { return BatchNumber_; }
  void setBatchNumber(int16_t v) { BatchNumber_ = v >= 999 ? 1 : v; }
  int32_t TransCount() const { return TransCount_; }
  void setTransCount(int32_t v) { TransCount_ = v; }
  // Net amount in cents.
  int32_t TotalTransAmt() const { return TotalTransAmt_; }
  void setTotalTransAmt(int32_t v) { TotalTransAmt_ = v; }

  const std::string& PCID() const { return PCID_; }
  void setPCID(std::string_view v);
  const std::string& InvoiceBatchCode() const { return InvoiceBatchCode_; }
  void setInvoiceBatchCode(std::string_view v);
  const std::string& InvoiceSubcode() const { return InvoiceSubcode_; }
  void setInvoiceSubcode(std::string_view v);
  const std::string& CurrencyCode() const { return CurrencyCode_; }
  void setCurrencyCode(std::string_view v);
  // File name (no folder) of the terminal's live Amex batch file.
  const std::string& SettlementFileName() const { return SettlementFileName_; }
  void setSettlementFileName(std::string_view v);
  const std::string& Username() const { return Username_; }
  void setUsername(std::string_view v);
  // The plain password; enciphered only in the file. Never log it. A new
  // one takes the old one's place after it is wiped.
  const std::string& PassWord() const { return PassWord_; }
  void setPassWord(std::string_view v);
  const std::string& HostURL() const { return HostURL_; }
  void setHostURL(std::string_view v);
  const std::string& HostPort() const { return HostPort_; }
  void setHostPort(std::string_view v);
  const std::string& RequestTimeout() const { return RequestTimeout_; }
  void setRequestTimeout(std::string_view v);
  const std::string& DefaultDescriptor() const { return DefaultDescriptor_; }
  void setDefaultDescriptor(std::string_view v);

  // Reads record Index. A missing file is created with default records up
  // to Index; a file too short gets default records appended and the
  // properties take their defaults; a record without its in-use marker gives
  // the defaults and stays as it is. A field that is not a number fitting
  // its property leaves that property alone. False (properties unchanged)
  // when the file cannot be opened or a Load or Save is running (*error 445).
  bool Load(int* error = nullptr);
  // Writes the properties as record Index, appending default records up to
  // it first. False when the file cannot be opened, the record cannot be
  // written, or a Load or Save is running (*error 445).
  bool Save(int* error = nullptr);
  // Clears Canceled and opens the Amex settings editor (through the window
  // side's state.setup_ui) for this object and its Index: modal when `Modal`
  // is 1, else modeless; an editor already open just takes them. False when
  // it could not be opened (no editor given, or this object not held by a
  // shared_ptr).
  bool Show(int16_t Modal = 0);
  // Does nothing: the archive folder is the product's business.
  bool CreateArchiveDir() { return false; }

 private:
  void SetPropertyDefaults();
  std::string DefaultRecord() const;
  void TakeRecord(const std::string& record);
  std::string FilePath() const;

  // The text properties but the password, and their fields.
  static const SetupTextField<TlrAmexSettleSetup> kTextFields[];

  const RunState& state_;
  SetupBusyFlag busy_;

  bool Canceled_ = false;
  bool AmexSettle_ = false;
  uint8_t BType_ = 0;
  int16_t Index_ = 0;
  int16_t RecSeqNumber_ = 0;
  int16_t FileSeqNumber_ = 0;
  int16_t BatchNumber_ = 0;
  int32_t TransCount_ = 0;
  int32_t TotalTransAmt_ = 0;
  std::string PCID_, InvoiceBatchCode_, InvoiceSubcode_, CurrencyCode_, SettlementFileName_, Username_,
      PassWord_, HostURL_, HostPort_, RequestTimeout_, DefaultDescriptor_;

  friend class SetupBusyProbe;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_AMEX_SETTLE_SETUP_H_
