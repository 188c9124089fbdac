#include "settlement/amex_settle_setup.h"

#include <limits>

#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

// 0-based offset and width of each field of a record.
struct Field {
  size_t pos;
  size_t width;
};
constexpr Field kAmexSettle{0, 1}, kBType{1, 1}, kPCID{2, 6}, kInvoiceBatchCode{8, 3}, kInvoiceSubcode{11, 2},
    kBatchNumber{13, 3}, kRecSeqNumber{16, 6}, kFileSeqNumber{22, 6}, kTransCount{28, 6}, kTotalTransAmt{34, 12},
    kCurrencyCode{46, 3}, kSettlementFileName{49, 14}, kUsername{63, 8}, kPassWord{71, 10}, kHostURL{81, 128},
    kHostPort{209, 4}, kRequestTimeout{213, 3}, kMarker{232, 1}, kDefaultDescriptor{233, 23};

std::string_view Get(const std::string& record, Field f) { return std::string_view(record).substr(f.pos, f.width); }

void Put(std::string& record, Field f, std::string_view value) { record.replace(f.pos, f.width, FitField(value, f.width)); }

// The password field as stored: the padded password through Encrypt2.
std::string EncipherPassword(std::string_view password, const std::string& pass_phrase) {
  std::string field = FitField(password, kPassWord.width);
  Encrypt2(field, pass_phrase);
  return field;
}

template <typename T>
void TakeNumber(const std::string& record, Field f, T* property) {
  int64_t value = 0;
  if (ParseFieldNumber(Get(record, f), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &value)) {
    *property = static_cast<T>(value);
  }
}

}  // namespace

TlrAmexSettleSetup::TlrAmexSettleSetup(const RunState& state)
    : state_(state),
      PCID_(FitField("", kPCID.width)),
      InvoiceBatchCode_(FitField("", kInvoiceBatchCode.width)),
      InvoiceSubcode_(FitField("", kInvoiceSubcode.width)),
      CurrencyCode_(FitField("", kCurrencyCode.width)),
      SettlementFileName_(FitField("", kSettlementFileName.width)),
      Username_(FitField("", kUsername.width)),
      PassWord_(FitField("", kPassWord.width)),
      HostURL_(FitField("", kHostURL.width)),
      HostPort_(FitField("", kHostPort.width)),
      RequestTimeout_(FitField("", kRequestTimeout.width)),
      DefaultDescriptor_(FitField("", kDefaultDescriptor.width)) {}

void TlrAmexSettleSetup::setPCID(std::string_view v) { PCID_ = FitField(v, kPCID.width); }
void TlrAmexSettleSetup::setInvoiceBatchCode(std::string_view v) { InvoiceBatchCode_ = FitField(v, kInvoiceBatchCode.width); }
void TlrAmexSettleSetup::setInvoiceSubcode(std::string_view v) { InvoiceSubcode_ = FitField(v, kInvoiceSubcode.width); }
void TlrAmexSettleSetup::setCurrencyCode(std::string_view v) { CurrencyCode_ = FitField(v, kCurrencyCode.width); }
void TlrAmexSettleSetup::setSettlementFileName(std::string_view v) {
  SettlementFileName_ = FitField(v, kSettlementFileName.width);
}
void TlrAmexSettleSetup::setUsername(std::string_view v) { Username_ = FitField(v, kUsername.width); }
void TlrAmexSettleSetup::setPassWord(std::string_view v) { PassWord_ = FitField(v, kPassWord.width); }
void TlrAmexSettleSetup::setHostURL(std::string_view v) { HostURL_ = FitField(v, kHostURL.width); }
void TlrAmexSettleSetup::setHostPort(std::string_view v) { HostPort_ = FitField(v, kHostPort.width); }
void TlrAmexSettleSetup::setRequestTimeout(std::string_view v) { RequestTimeout_ = FitField(v, kRequestTimeout.width); }
void TlrAmexSettleSetup::setDefaultDescriptor(std::string_view v) {
  DefaultDescriptor_ = FitField(v, kDefaultDescriptor.width);
}

std::string TlrAmexSettleSetup::FilePath() const { return ResolveInFolder(state_.ProductPath, kAmexSettleFileName); }

std::string TlrAmexSettleSetup::DefaultRecord() const {
  const SetupConfig config = ReadSetupConfig();
  std::string record(kAmexSettleRecordLength, ' ');
  Put(record, kAmexSettle, "0");
  Put(record, kBType, "0");
  Put(record, kInvoiceBatchCode, "501");
  Put(record, kInvoiceSubcode, "00");
  Put(record, kBatchNumber, "1");
  Put(record, kRecSeqNumber, "3");
  Put(record, kFileSeqNumber, "1");
  Put(record, kTransCount, "0");
  Put(record, kTotalTransAmt, "0");
  Put(record, kCurrencyCode, "USD");
  Put(record, kUsername, "UserName");
  Put(record, kPassWord, EncipherPassword("", config.SettlePassPhrase));
  Put(record, kHostURL, config.AmexHostURL);
  Put(record, kHostPort, "21");
  Put(record, kRequestTimeout, "20");
  Put(record, kMarker, "1");
  return record;
}

void TlrAmexSettleSetup::SetPropertyDefaults() {
  AmexSettle_ = false;
  BType_ = 0;
  BatchNumber_ = 1;
  RecSeqNumber_ = 3;
  FileSeqNumber_ = 1;
  TransCount_ = 0;
  TotalTransAmt_ = 0;
  setPCID("");
  setInvoiceBatchCode("501");
  setInvoiceSubcode("00");
  setCurrencyCode("USD");
  setSettlementFileName("");
  setUsername("UserName");
  setPassWord("");
  setHostURL(ReadSetupConfig().AmexHostURL);
  setHostPort("21");
  setRequestTimeout("20");
  setDefaultDescriptor("");
}

void TlrAmexSettleSetup::TakeRecord(const std::string& record) {
  const char flag = record[kAmexSettle.pos];
  if (flag >= '0' && flag <= '9') AmexSettle_ = flag != '0';
  TakeNumber(record, kBType, &BType_);
  TakeNumber(record, kBatchNumber, &BatchNumber_);  // as stored: no wrap at 999 here
  TakeNumber(record, kRecSeqNumber, &RecSeqNumber_);
  TakeNumber(record, kFileSeqNumber, &FileSeqNumber_);
  TakeNumber(record, kTransCount, &TransCount_);
  TakeNumber(record, kTotalTransAmt, &TotalTransAmt_);
  setPCID(QTrim(Get(record, kPCID)));
  setInvoiceBatchCode(QTrim(Get(record, kInvoiceBatchCode)));
  setInvoiceSubcode(QTrim(Get(record, kInvoiceSubcode)));
  setCurrencyCode(QTrim(Get(record, kCurrencyCode)));
  setSettlementFileName(QTrim(Get(record, kSettlementFileName)));
  setUsername(QTrim(Get(record, kUsername)));
  std::string password(Get(record, kPassWord));
  Encrypt2(password, ReadSetupConfig().SettlePassPhrase);
  PassWord_ = password;
  setHostURL(QTrim(Get(record, kHostURL)));
  setHostPort(QTrim(Get(record, kHostPort)));
  setRequestTimeout(QTrim(Get(record, kRequestTimeout)));
  setDefaultDescriptor(QTrim(Get(record, kDefaultDescriptor)));
}

bool TlrAmexSettleSetup::Load(int* error) {
  SetupBusyFlag::Hold hold(busy_);
  SetSetupError(error, hold.ok() ? 0 : kSetupBusyError);
  if (!hold.ok()) return false;
  const int64_t rec = Index_ < 1 ? 1 : Index_;
  RecordFile file(kAmexSettleRecordLength);
  if (file.Open(FilePath(), RecordFile::Mode::kReadWrite) != kVbOk) return false;
  if (file.RecordCount() >= rec) {
    std::string record;
    if (file.Read(rec, &record) != kVbOk || record[kMarker.pos] != '1') {
      SetPropertyDefaults();
    } else {
      TakeRecord(record);
    }
  } else {
    // A missing file comes here too: it was created empty by the open.
    const std::string defaults = DefaultRecord();
    for (int64_t k = file.RecordCount() + 1; k <= rec; ++k) {
      if (file.Write(k, defaults) != kVbOk) break;
    }
    SetPropertyDefaults();
  }
  return true;
}

bool TlrAmexSettleSetup::Save(int* error) {
  SetupBusyFlag::Hold hold(busy_);
  SetSetupError(error, hold.ok() ? 0 : kSetupBusyError);
  if (!hold.ok()) return false;
  const int64_t rec = Index_ < 1 ? 1 : Index_;
  RecordFile file(kAmexSettleRecordLength);
  if (file.Open(FilePath(), RecordFile::Mode::kReadWrite) != kVbOk) return false;
  if (file.RecordCount() + 1 < rec) {
    const std::string defaults = DefaultRecord();
    for (int64_t k = file.RecordCount() + 1; k < rec; ++k) {
      if (file.Write(k, defaults) != kVbOk) break;
    }
  }
  std::string record(kAmexSettleRecordLength, ' ');
  Put(record, kAmexSettle, AmexSettle_ ? "1" : "0");
  Put(record, kBType, std::to_string(BType_));
  Put(record, kPCID, QTrim(PCID_));
  Put(record, kInvoiceBatchCode, QTrim(InvoiceBatchCode_));
  Put(record, kInvoiceSubcode, QTrim(InvoiceSubcode_));
  Put(record, kBatchNumber, std::to_string(BatchNumber_));
  Put(record, kRecSeqNumber, std::to_string(RecSeqNumber_));
  Put(record, kFileSeqNumber, std::to_string(FileSeqNumber_));
  Put(record, kTransCount, std::to_string(TransCount_));
  Put(record, kTotalTransAmt, std::to_string(TotalTransAmt_));
  Put(record, kCurrencyCode, QTrim(CurrencyCode_));
  Put(record, kSettlementFileName, QTrim(SettlementFileName_));
  Put(record, kUsername, QTrim(Username_));
  Put(record, kPassWord, EncipherPassword(PassWord_, ReadSetupConfig().SettlePassPhrase));
  Put(record, kHostURL, QTrim(HostURL_));
  Put(record, kHostPort, QTrim(HostPort_));
  Put(record, kRequestTimeout, QTrim(RequestTimeout_));
  Put(record, kMarker, "1");
  Put(record, kDefaultDescriptor, QTrim(DefaultDescriptor_));
  // A record that did not reach the disk is not reported as saved.
  return file.Write(rec, record) == kVbOk;
}

}  // namespace pellmark
