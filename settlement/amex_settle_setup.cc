/*
 * Keeps one terminal's Amex settlement settings in memory and moves them to and from one
 * fixed-width record of the setup file. The setters keep each text property at its field's width.
 * kTextFields lets construction, TakeRecord and Save handle the plain text fields alike, while the
 * password goes its own way through Encrypt2 and Wipe. Load and Save both run inside
 * UpdateSetupFile, which hands them the record number for Index_. Missing records are filled with
 * DefaultRecord, whose values SetPropertyDefaults repeats, so the two must change together.
 */
#include "settlement/amex_settle_setup.h"

#include <algorithm>
#include <limits>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

// Each field is {pos, width}, with pos counted from 0, as TakeRecord's record[kAmexSettle.pos]
// shows. The fields run back to back up to kRequestTimeout, which ends at 213 + 3 = 216. Bytes 216
// to 231 belong to no field, and kDefaultDescriptor ends at 233 + 23 = 256, the record length.
constexpr RecordField kAmexSettle{0, 1}, kBType{1, 1}, kPCID{2, 6}, kInvoiceBatchCode{8, 3}, kInvoiceSubcode{11, 2},
    kBatchNumber{13, 3}, kRecSeqNumber{16, 6}, kFileSeqNumber{22, 6}, kTransCount{28, 6}, kTotalTransAmt{34, 12},
    kCurrencyCode{46, 3}, kSettlementFileName{49, 14}, kUsername{63, 8}, kPassWord{71, 10}, kHostURL{81, 128},
    kHostPort{209, 4}, kRequestTimeout{213, 3}, kMarker{232, 1}, kDefaultDescriptor{233, 23};

// The password field as stored: the padded password through Encrypt2.
std::string EncipherPassword(std::string_view password, const std::string& pass_phrase) {
  // Padded to the field's 10 characters before Encrypt2, so every password is enciphered from the
  // same width whatever its length.
  std::string field = FitField(password, kPassWord.width);
  Encrypt2(field, pass_phrase);
  return field;
}

// Stores the field's number only when ParseFieldNumber accepts it within T's range; otherwise the
// property keeps its value. For BType_ (uint8_t) that range is 0 to 255.
template <typename T>
void TakeNumber(const std::string& record, RecordField f, T* property) {
  int64_t value = 0;
  if (ParseFieldNumber(GetField(record, f), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &value)) {
    *property = static_cast<T>(value);
  }
}

}  // namespace

// Drives the constructor's blank start, TakeTextFields and PutTextFields. PassWord_ is left out
// because it is stored through Encrypt2 and wiped, not copied as text.
const SetupTextField<TlrAmexSettleSetup> TlrAmexSettleSetup::kTextFields[] = {
    {kPCID, &TlrAmexSettleSetup::PCID_, SetupText::kPadded},
    {kInvoiceBatchCode, &TlrAmexSettleSetup::InvoiceBatchCode_, SetupText::kPadded},
    {kInvoiceSubcode, &TlrAmexSettleSetup::InvoiceSubcode_, SetupText::kPadded},
    {kCurrencyCode, &TlrAmexSettleSetup::CurrencyCode_, SetupText::kPadded},
    {kSettlementFileName, &TlrAmexSettleSetup::SettlementFileName_, SetupText::kPadded},
    {kUsername, &TlrAmexSettleSetup::Username_, SetupText::kPadded},
    {kHostURL, &TlrAmexSettleSetup::HostURL_, SetupText::kPadded},
    {kHostPort, &TlrAmexSettleSetup::HostPort_, SetupText::kPadded},
    {kRequestTimeout, &TlrAmexSettleSetup::RequestTimeout_, SetupText::kPadded},
    {kDefaultDescriptor, &TlrAmexSettleSetup::DefaultDescriptor_, SetupText::kPadded},
};

TlrAmexSettleSetup::TlrAmexSettleSetup(const RunState& state) : state_(state) {
  // Each text property starts as blanks of its field width, e.g. HostURL_ as 128 spaces, so a
  // getter returns full width even before Load.
  for (const SetupTextField<TlrAmexSettleSetup>& f : kTextFields) this->*f.property = FitField("", f.field.width);
  setPassWord("");
}

void TlrAmexSettleSetup::setPCID(std::string_view v) { PCID_ = FitField(v, kPCID.width); }
void TlrAmexSettleSetup::setInvoiceBatchCode(std::string_view v) { InvoiceBatchCode_ = FitField(v, kInvoiceBatchCode.width); }
void TlrAmexSettleSetup::setInvoiceSubcode(std::string_view v) { InvoiceSubcode_ = FitField(v, kInvoiceSubcode.width); }
void TlrAmexSettleSetup::setCurrencyCode(std::string_view v) { CurrencyCode_ = FitField(v, kCurrencyCode.width); }
void TlrAmexSettleSetup::setSettlementFileName(std::string_view v) {
  SettlementFileName_ = FitField(v, kSettlementFileName.width);
}
void TlrAmexSettleSetup::setUsername(std::string_view v) { Username_ = FitField(v, kUsername.width); }
TlrAmexSettleSetup::~TlrAmexSettleSetup() { Wipe(PassWord_); }

// Filled in place: a copy made on the way would be freed unwiped.
void TlrAmexSettleSetup::setPassWord(std::string_view v) {
  // Wiping first clears the old password's bytes before assign may reuse or replace the buffer.
  Wipe(PassWord_);
  // Keeps at most the first 10 characters; resize then pads with blanks, so "secret" gets four
  // trailing spaces.
  PassWord_.assign(v.substr(0, std::min(v.size(), kPassWord.width)));
  PassWord_.resize(kPassWord.width, ' ');
}
void TlrAmexSettleSetup::setHostURL(std::string_view v) { HostURL_ = FitField(v, kHostURL.width); }
void TlrAmexSettleSetup::setHostPort(std::string_view v) { HostPort_ = FitField(v, kHostPort.width); }
void TlrAmexSettleSetup::setRequestTimeout(std::string_view v) { RequestTimeout_ = FitField(v, kRequestTimeout.width); }
void TlrAmexSettleSetup::setDefaultDescriptor(std::string_view v) {
  DefaultDescriptor_ = FitField(v, kDefaultDescriptor.width);
}

std::string TlrAmexSettleSetup::FilePath() const { return ResolveInFolder(state_.ProductPath, kAmexSettleFileName); }

// Builds the record appended for terminals that have none yet. Its marker "1" makes Load take it
// as a record in use. PCID, settlement file name and descriptor stay blank.
std::string TlrAmexSettleSetup::DefaultRecord() const {
  const SetupConfig config = ReadSetupConfig();
  std::string record(kAmexSettleRecordLength, ' ');
  PutField(record, kAmexSettle, "0");
  PutField(record, kBType, "0");
  PutField(record, kInvoiceBatchCode, "501");
  PutField(record, kInvoiceSubcode, "00");
  PutField(record, kBatchNumber, "1");
  PutField(record, kRecSeqNumber, "3");
  PutField(record, kFileSeqNumber, "1");
  PutField(record, kTransCount, "0");
  PutField(record, kTotalTransAmt, "0");
  PutField(record, kCurrencyCode, "USD");
  PutField(record, kUsername, "UserName");
  PutField(record, kPassWord, EncipherPassword("", config.SettlePassPhrase));
  PutField(record, kHostURL, config.AmexHostURL);
  PutField(record, kHostPort, "21");
  PutField(record, kRequestTimeout, "20");
  PutField(record, kMarker, "1");
  return record;
}

// Canceled_ and Index_ are not touched here.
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
  // Only a digit changes AmexSettle_: '0' gives false, '1' to '9' give true, and any other
  // character leaves it as it was.
  const char flag = record[kAmexSettle.pos];
  if (flag >= '0' && flag <= '9') AmexSettle_ = flag != '0';
  TakeNumber(record, kBType, &BType_);
  TakeNumber(record, kBatchNumber, &BatchNumber_);  // as stored: no wrap at 999 here
  TakeNumber(record, kRecSeqNumber, &RecSeqNumber_);
  TakeNumber(record, kFileSeqNumber, &FileSeqNumber_);
  TakeNumber(record, kTransCount, &TransCount_);
  TakeNumber(record, kTotalTransAmt, &TotalTransAmt_);
  TakeTextFields(*this, record, kTextFields);
  // The old plain password is wiped before the stored field replaces it. The field then goes
  // through Encrypt2 under the same phrase Save enciphers with.
  Wipe(PassWord_);
  PassWord_.assign(GetField(record, kPassWord));
  Encrypt2(PassWord_, ReadSetupConfig().SettlePassPhrase);
}

bool TlrAmexSettleSetup::Load(int* error) {
  return UpdateSetupFile(busy_, error, FilePath(), kAmexSettleRecordLength, Index_,
                         [&](RecordFile& file, int64_t rec) {
    // The record exists: with Index 3 and three records, record 3 is read; with two records,
    // record 3 is appended below.
    if (file.RecordCount() >= rec) {
      std::string record;
      const WipeOnExit wipe_record(record);  // it holds the password, enciphered
      // A failed read or a marker other than '1' gives the defaults and leaves the stored record
      // as it is.
      if (file.Read(rec, &record) != kVbOk || record[kMarker.pos] != '1') {
        SetPropertyDefaults();
      } else {
        TakeRecord(record);
      }
    } else {
      // A missing file comes here too: it reads as empty, and only the
      // commit below creates it, with every record or not at all.
      AppendRecordsUpTo(file, rec, DefaultRecord());
      SetPropertyDefaults();
    }
    return file.Commit() == kVbOk;
  });
}

bool TlrAmexSettleSetup::Save(int* error) {
  return UpdateSetupFile(busy_, error, FilePath(), kAmexSettleRecordLength, Index_,
                         [&](RecordFile& file, int64_t rec) {
    // Fills only the gap before rec. With one record and rec 4, records 2 and 3 get DefaultRecord
    // and record 4 is written below; with three records, nothing is appended.
    if (file.RecordCount() + 1 < rec) AppendRecordsUpTo(file, rec - 1, DefaultRecord());
    std::string record(kAmexSettleRecordLength, ' ');
    const WipeOnExit wipe_record(record);
    PutField(record, kAmexSettle, AmexSettle_ ? "1" : "0");
    PutField(record, kBType, std::to_string(BType_));
    PutField(record, kBatchNumber, std::to_string(BatchNumber_));
    PutField(record, kRecSeqNumber, std::to_string(RecSeqNumber_));
    PutField(record, kFileSeqNumber, std::to_string(FileSeqNumber_));
    PutField(record, kTransCount, std::to_string(TransCount_));
    PutField(record, kTotalTransAmt, std::to_string(TotalTransAmt_));
    PutTextFields(*this, record, kTextFields);
    // Only the enciphered copy goes into the record, which WipeOnExit clears afterwards.
    PutField(record, kPassWord, EncipherPassword(PassWord_, ReadSetupConfig().SettlePassPhrase));
    PutField(record, kMarker, "1");
    // A record that did not reach the disk is not reported as saved.
    return WriteSetupRecord(file, rec, record);
  });
}

bool TlrAmexSettleSetup::Show(int16_t Modal) {
  Canceled_ = false;
  std::shared_ptr<TlrAmexSettleSetup> self = weak_from_this().lock();
  if (!self || !state_.setup_ui.show_amex_settle_setup) return false;
  // Only Modal equal to 1 asks for a modal editor; any other value opens it modeless.
  return state_.setup_ui.show_amex_settle_setup(std::move(self), Index_, Modal == 1);
}

}  // namespace pellmark
