#include "settlement/amex_dial_setup.h"

#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

struct Field {
  size_t pos;  // 0-based
  size_t width;
};
constexpr Field kAmexDirect{0, 1}, kTerminalID{1, 2}, kMerchantNumber{3, 30}, kPrimaryPhone{33, 20},
    kSecondaryPhone{53, 20}, kVersion{73, 1}, kBType{74, 1}, kExpansionFactor{75, 3}, kRequireServerID{78, 1},
    kReserved{79, 49};

std::string_view Get(const std::string& record, Field f) { return std::string_view(record).substr(f.pos, f.width); }

void Put(std::string& record, Field f, std::string_view value) { record.replace(f.pos, f.width, FitField(value, f.width)); }

// The default record; `require_server_id` is "0" when Load writes it and
// blank when Save does.
std::string DefaultRecord(std::string_view require_server_id) {
  const SetupConfig config = ReadSetupConfig();
  std::string record(kAmexDialRecordLength, ' ');
  Put(record, kAmexDirect, "0");
  Put(record, kPrimaryPhone, config.AmexPrimaryPhone);
  Put(record, kSecondaryPhone, config.AmexSecondaryPhone);
  Put(record, kVersion, "1");
  Put(record, kBType, "0");
  Put(record, kExpansionFactor, "000");
  Put(record, kRequireServerID, require_server_id);
  return record;
}

// Appends `record` at every position from the end + 1 up to `last`.
void AppendUpTo(RecordFile& file, int64_t last, const std::string& record) {
  for (int64_t k = file.RecordCount() + 1; k <= last; ++k) {
    if (file.Write(k, record) != kVbOk) return;
  }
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
  SetupBusyFlag::Hold hold(busy_);
  SetSetupError(error, hold.ok() ? 0 : kSetupBusyError);
  if (!hold.ok()) return false;
  const int64_t rec = Index_ < 1 ? 1 : Index_;
  const std::string path = FilePath();
  RecordFile file(kAmexDialRecordLength);
  const bool existed = Exist(path) != 0;
  if (file.Open(path, RecordFile::Mode::kReadWrite) != kVbOk) return false;
  if (!existed) AppendUpTo(file, rec, DefaultRecord("0"));

  if (file.RecordCount() >= rec) {
    std::string record;
    if (file.Read(rec, &record) != kVbOk) return true;
    // A record whose last character is blank may carry stray bytes in its
    // reserved tail; the product expects it blank.
    if (record.back() == ' ') {
      Put(record, kReserved, "");
      file.Write(rec, record);
    }
    const char flag = record[kAmexDirect.pos];
    if (flag >= '0' && flag <= '9') AmexDirect_ = flag != '0';
    TerminalID_ = QTrim(Get(record, kTerminalID));
    MerchantNumber_ = QTrim(Get(record, kMerchantNumber));
    PrimaryPhone_ = QTrim(Get(record, kPrimaryPhone));
    SecondaryPhone_ = QTrim(Get(record, kSecondaryPhone));
    BType_ = QTrim(Get(record, kBType));
    ExpansionFactor_ = QTrim(Get(record, kExpansionFactor));
    RequireServerID_ = QTrim(Get(record, kRequireServerID));
  } else {
    const std::string defaults = DefaultRecord("0");
    AppendUpTo(file, rec, defaults);
    AmexDirect_ = false;
    TerminalID_.clear();
    MerchantNumber_.clear();
    PrimaryPhone_.clear();
    SecondaryPhone_.clear();
    // The options follow the record just written, so the submission builder
    // sees what the file holds for this terminal.
    BType_ = QTrim(Get(defaults, kBType));
    ExpansionFactor_ = QTrim(Get(defaults, kExpansionFactor));
    RequireServerID_ = QTrim(Get(defaults, kRequireServerID));
  }
  return true;
}

bool TlrAmexDialSetup::Save(int* error) {
  SetupBusyFlag::Hold hold(busy_);
  SetSetupError(error, hold.ok() ? 0 : kSetupBusyError);
  if (!hold.ok()) return false;
  const int64_t rec = Index_ < 1 ? 1 : Index_;
  RecordFile file(kAmexDialRecordLength);
  if (file.Open(FilePath(), RecordFile::Mode::kReadWrite) != kVbOk) return false;
  AppendUpTo(file, rec - 1, DefaultRecord(""));
  std::string record(kAmexDialRecordLength, ' ');
  Put(record, kAmexDirect, AmexDirect_ ? "1" : "0");
  Put(record, kTerminalID, TerminalID_);
  Put(record, kMerchantNumber, MerchantNumber_);
  Put(record, kPrimaryPhone, PrimaryPhone_);
  Put(record, kSecondaryPhone, SecondaryPhone_);
  Put(record, kVersion, "1");
  Put(record, kBType, BType_);
  Put(record, kExpansionFactor, ExpansionFactor_);
  Put(record, kRequireServerID, RequireServerID_);
  return file.Write(rec, record) == kVbOk;
}

SetupRebuildResult TlrAmexDialSetup::CreateAmexspltFile() {
  const RebuildTarget target{
      "Amexsplt", "Amexsplt.tlr", kAmexDialRecordLength, kAmexspltColumns, DefaultRecord("0"),
      "Error creating Amexsplt file.  Please check the database and make sure all of your data is correct."};
  return RebuildSetupRecords(state_.ProductPath, target, ReadSetupConfig());
}

}  // namespace pellmark
