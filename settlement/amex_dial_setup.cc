#include "settlement/amex_dial_setup.h"

#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

constexpr RecordField kAmexDirect{0, 1}, kTerminalID{1, 2}, kMerchantNumber{3, 30}, kPrimaryPhone{33, 20},
    kSecondaryPhone{53, 20}, kVersion{73, 1}, kBType{74, 1}, kExpansionFactor{75, 3}, kRequireServerID{78, 1},
    kReserved{79, 49};

// The default record; `require_server_id` is "0" when Load writes it and
// blank when Save does.
std::string DefaultRecord(std::string_view require_server_id) {
  const SetupConfig config = ReadSetupConfig();
  std::string record(kAmexDialRecordLength, ' ');
  PutField(record, kAmexDirect, "0");
  PutField(record, kPrimaryPhone, config.AmexPrimaryPhone);
  PutField(record, kSecondaryPhone, config.AmexSecondaryPhone);
  PutField(record, kVersion, "1");
  PutField(record, kBType, "0");
  PutField(record, kExpansionFactor, "000");
  PutField(record, kRequireServerID, require_server_id);
  return record;
}

constexpr RebuildColumn kAmexspltColumns[] = {
    {"AMEX", kAmexDirect.pos, kAmexDirect.width},
    {"PHONE1", kPrimaryPhone.pos, kPrimaryPhone.width},
    {"PHONE2", kSecondaryPhone.pos, kSecondaryPhone.width},
    {"TERMID", kTerminalID.pos, kTerminalID.width},
    {"TID", kMerchantNumber.pos, kMerchantNumber.width},
    {"VERSION", kVersion.pos, kVersion.width},
    {"BTYPE", kBType.pos, kBType.width},
};

}  // namespace

std::string TlrAmexDialSetup::FilePath() const { return ResolveInFolder(state_.ProductPath, kAmexDialFileName); }

bool TlrAmexDialSetup::Load(int* error) {
  SetupBusyFlag::Hold hold(busy_, error);
  if (!hold.ok()) return false;
  const int64_t rec = SetupRecordNumber(Index_);
  const std::string path = FilePath();
  RecordFile file(kAmexDialRecordLength);
  const bool existed = Exist(path) != 0;
  if (file.Open(path, RecordFile::Mode::kUpdate) != kVbOk) return false;
  if (!existed) AppendRecordsUpTo(file, rec, DefaultRecord("0"));

  if (file.RecordCount() >= rec) {
    std::string record;
    if (file.Read(rec, &record) != kVbOk) return file.Commit() == kVbOk;
    // A record whose last character is blank may carry stray bytes in its
    // reserved tail; the product expects it blank.
    if (record.back() == ' ') {
      PutField(record, kReserved, "");
      file.Write(rec, record);
    }
    const char flag = record[kAmexDirect.pos];
    if (flag >= '0' && flag <= '9') AmexDirect_ = flag != '0';
    TerminalID_ = QTrim(GetField(record, kTerminalID));
    MerchantNumber_ = QTrim(GetField(record, kMerchantNumber));
    PrimaryPhone_ = QTrim(GetField(record, kPrimaryPhone));
    SecondaryPhone_ = QTrim(GetField(record, kSecondaryPhone));
    BType_ = QTrim(GetField(record, kBType));
    ExpansionFactor_ = QTrim(GetField(record, kExpansionFactor));
    RequireServerID_ = QTrim(GetField(record, kRequireServerID));
  } else {
    const std::string defaults = DefaultRecord("0");
    AppendRecordsUpTo(file, rec, defaults);
    AmexDirect_ = false;
    TerminalID_.clear();
    MerchantNumber_.clear();
    PrimaryPhone_.clear();
    SecondaryPhone_.clear();
    // The options follow the record just written, so the submission builder
    // sees what the file holds for this terminal.
    BType_ = QTrim(GetField(defaults, kBType));
    ExpansionFactor_ = QTrim(GetField(defaults, kExpansionFactor));
    RequireServerID_ = QTrim(GetField(defaults, kRequireServerID));
  }
  return file.Commit() == kVbOk;
}

bool TlrAmexDialSetup::Save(int* error) {
  SetupBusyFlag::Hold hold(busy_, error);
  if (!hold.ok()) return false;
  const int64_t rec = SetupRecordNumber(Index_);
  RecordFile file(kAmexDialRecordLength);
  if (file.Open(FilePath(), RecordFile::Mode::kUpdate) != kVbOk) return false;
  AppendRecordsUpTo(file, rec - 1, DefaultRecord(""));
  std::string record(kAmexDialRecordLength, ' ');
  PutField(record, kAmexDirect, AmexDirect_ ? "1" : "0");
  PutField(record, kTerminalID, TerminalID_);
  PutField(record, kMerchantNumber, MerchantNumber_);
  PutField(record, kPrimaryPhone, PrimaryPhone_);
  PutField(record, kSecondaryPhone, SecondaryPhone_);
  PutField(record, kVersion, "1");
  PutField(record, kBType, BType_);
  PutField(record, kExpansionFactor, ExpansionFactor_);
  PutField(record, kRequireServerID, RequireServerID_);
  return file.Write(rec, record) == kVbOk && file.Commit() == kVbOk;
}

SetupRebuildResult TlrAmexDialSetup::CreateAmexspltFile() {
  const RebuildTarget target{
      "Amexsplt", "Amexsplt.tlr", kAmexDialRecordLength, kAmexspltColumns, DefaultRecord("0"),
      "Error creating Amexsplt file.  Please check the database and make sure all of your data is correct."};
  return RebuildAndReport(state_, target);
}

}  // namespace pellmark
