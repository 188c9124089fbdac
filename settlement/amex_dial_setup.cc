/*
 * Keeps one terminal's Amex dial-up options as a 128-character fixed-width record in a record file
 * in the product folder. Load and Save both run through UpdateSetupFile, which is given the busy
 * flag and Index and passes the callback the open file and a record number. kTextFields ties each
 * text property to its field, so TakeTextFields and PutTextFields copy values between the record
 * and the object. DefaultRecord builds the filler records, taking both telephone numbers from the
 * setup configuration. CreateAmexspltFile maps database columns onto the same fields and hands the
 * rebuild to RebuildAndReport.
 */
#include "settlement/amex_dial_setup.h"

#include "platform/file_ops.h"
#include "platform/veve32.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

// The fields are 0-based offsets and follow each other without gaps: 0+1, 1+2, 3+30 and so on up
// to 79+49 = 128, the record length.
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

// Only these seven fields have columns; TERMID fills the terminal field and TID the
// merchant-number field.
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

// AmexDirect (a one-character flag) and Version (always "1") are handled separately, not through
// this table.
const SetupTextField<TlrAmexDialSetup> TlrAmexDialSetup::kTextFields[] = {
    {kTerminalID, &TlrAmexDialSetup::TerminalID_},
    {kMerchantNumber, &TlrAmexDialSetup::MerchantNumber_},
    {kPrimaryPhone, &TlrAmexDialSetup::PrimaryPhone_},
    {kSecondaryPhone, &TlrAmexDialSetup::SecondaryPhone_},
    {kBType, &TlrAmexDialSetup::BType_},
    {kExpansionFactor, &TlrAmexDialSetup::ExpansionFactor_},
    {kRequireServerID, &TlrAmexDialSetup::RequireServerID_},
};

std::string TlrAmexDialSetup::FilePath() const { return ResolveInFolder(state_.ProductPath, kAmexDialFileName); }

bool TlrAmexDialSetup::Load(int* error) {
  const std::string path = FilePath();
  // This is checked before the file is opened, so the callback can tell whether it is working on a
  // file that was absent beforehand.
  const bool existed = Exist(path) != 0;
  return UpdateSetupFile(busy_, error, path, kAmexDialRecordLength, Index_, [&](RecordFile& file, int64_t rec) {
    if (!existed) AppendRecordsUpTo(file, rec, DefaultRecord("0"));
    if (file.RecordCount() >= rec) {
      std::string record;
      // A failed read still commits and leaves every property as it was.
      if (file.Read(rec, &record) != kVbOk) return file.Commit() == kVbOk;
      // A record whose last character is blank may carry stray bytes in its
      // reserved tail; the product expects it blank.
      if (record.back() == ' ') {
        PutField(record, kReserved, "");
        file.Write(rec, record);
      }
      const char flag = record[kAmexDirect.pos];
      // A non-digit flag leaves AmexDirect unchanged; any digit other than '0' sets it.
      if (flag >= '0' && flag <= '9') AmexDirect_ = flag != '0';
      TakeTextFields(*this, record, kTextFields);
    } else {
      const std::string defaults = DefaultRecord("0");
      AppendRecordsUpTo(file, rec, defaults);
      AmexDirect_ = false;
      // The options follow the record just written, so the submission
      // builder sees what the file holds for this terminal; the telephone
      // numbers stay empty.
      TakeTextFields(*this, defaults, kTextFields);
      // The defaults carry the configured telephone numbers, so they are cleared after the copy.
      PrimaryPhone_.clear();
      SecondaryPhone_.clear();
    }
    return file.Commit() == kVbOk;
  });
}

bool TlrAmexDialSetup::Save(int* error) {
  return UpdateSetupFile(busy_, error, FilePath(), kAmexDialRecordLength, Index_, [&](RecordFile& file, int64_t rec) {
    // Only records before rec are padded here; rec itself is then written from the properties.
    AppendRecordsUpTo(file, rec - 1, DefaultRecord(""));
    // The record starts blank, so the reserved tail and any field not put here stay blank.
    std::string record(kAmexDialRecordLength, ' ');
    PutField(record, kAmexDirect, AmexDirect_ ? "1" : "0");
    PutField(record, kVersion, "1");
    PutTextFields(*this, record, kTextFields);
    return WriteSetupRecord(file, rec, record);
  });
}

SetupRebuildResult TlrAmexDialSetup::CreateAmexspltFile() {
  const RebuildTarget target{
      "Amexsplt", "Amexsplt.tlr", kAmexDialRecordLength, kAmexspltColumns, DefaultRecord("0"),
      "Error creating Amexsplt file.  Please check the database and make sure all of your data is correct."};
  return RebuildAndReport(state_, target);
}

}  // namespace pellmark
