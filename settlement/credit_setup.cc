/*
 * Keeps one processor's credit setup as a fixed-length record in a file in the product folder,
 * with the record number taken from Index_. Load reads that record into the members, taking
 * processor and merchant number from the terminal lists in state_ when they reach that index. It
 * fills a blank processor from the binary company number and rewrites records older than version 2
 * in the current layout. Save rebuilds the whole record from the members and stamps it version 4.
 * GetIndex finds a record by loading each one in turn, so it moves Index_ and every loaded member.
 */
#include "settlement/credit_setup.h"

#include <algorithm>
#include <limits>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/code_tables.h"
#include "settlement/record_file.h"
#include "settlement/run_state.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

// Offsets are 0-based. No field here covers offsets 105 to 125.
constexpr RecordField kCompany{0, 2}, kMerchantNumber{2, 32}, kPrimaryPhone{34, 20}, kSecondaryPhone{54, 20},
    kDefault{74, 1}, kPreFix{75, 25}, kPFlag{100, 1}, kProcessor{101, 4}, kSetup{126, 1}, kVersion{127, 1};
// An old record kept both numbers in 14 characters each.
constexpr size_t kOldPhoneWidth = 14;

// The company is a little-endian signed 16-bit number: bytes 0x0F 0x00 give 15, and 0xFF 0xFF give
// -1. PutCompany writes -1 when GetProcessorIndex cannot find the processor code.
int16_t GetCompany(const std::string& record) {
  const uint16_t bits = static_cast<uint16_t>(static_cast<unsigned char>(record[kCompany.pos]) |
                                              static_cast<unsigned char>(record[kCompany.pos + 1]) << 8);
  return static_cast<int16_t>(bits);
}

void PutCompany(std::string& record, int16_t company) {
  const uint16_t bits = static_cast<uint16_t>(company);
  record[kCompany.pos] = static_cast<char>(bits & 0xFF);
  record[kCompany.pos + 1] = static_cast<char>(bits >> 8);
}

// The default record: Load writes version "3", Save version "4".
std::string DefaultRecord(std::string_view version) {
  // Company 0 here means that Load fills a blank processor field with "CES".
  std::string record(kCreditSetupRecordLength, ' ');
  PutCompany(record, 0);
  PutField(record, kDefault, "1");
  PutField(record, kVersion, version);
  return record;
}

constexpr RebuildColumn kCreditColumns[] = {
    {"COMPANY", kCompany.pos, kCompany.width, true},
    {"USEDEFAULTNUM", kDefault.pos, kDefault.width},
    {"PFLAG", kPFlag.pos, kPFlag.width},
    {"PHONE1", kPrimaryPhone.pos, kPrimaryPhone.width},
    {"PHONE2", kSecondaryPhone.pos, kSecondaryPhone.width},
    {"PREFIX", kPreFix.pos, kPreFix.width},
    {"PROCESSOR", kProcessor.pos, kProcessor.width},
    {"SETUP", kSetup.pos, kSetup.width},
    {"TID", kMerchantNumber.pos, kMerchantNumber.width},
    {"VERSION", kVersion.pos, kVersion.width},
};

}  // namespace

std::shared_ptr<TlrAmexDialSetup> TlrCreditSetup::TlrAmexDialSetup() {
  // Created on first use and then shared by later calls. The pellmark:: qualifier is needed
  // because this member function's name hides the class name.
  if (!dial_) dial_ = std::make_shared<pellmark::TlrAmexDialSetup>(state_);
  return dial_;
}

std::shared_ptr<TlrAmexSettleSetup> TlrCreditSetup::TlrAmexSettleSetup() {
  if (!settle_) settle_ = std::make_shared<pellmark::TlrAmexSettleSetup>(state_);
  return settle_;
}

const SetupTextField<TlrCreditSetup> TlrCreditSetup::kTextFields[] = {
    {kProcessor, &TlrCreditSetup::Processor_},
    {kMerchantNumber, &TlrCreditSetup::MerchantNumber_},
    {kPrimaryPhone, &TlrCreditSetup::PrimaryPhone_},
    {kSecondaryPhone, &TlrCreditSetup::SecondaryPhone_},
    {kSetup, &TlrCreditSetup::Setup_, SetupText::kTrimmed, false},
    {kPreFix, &TlrCreditSetup::PreFix_, SetupText::kAsStored},
    {kVersion, &TlrCreditSetup::Version_, SetupText::kAsStored, false},
    {kPFlag, &TlrCreditSetup::PFlag_, SetupText::kAsStored},
};

std::string TlrCreditSetup::FilePath() const { return ResolveInFolder(state_.ProductPath, kCreditSetupFileName); }

bool TlrCreditSetup::Load(int* error) {
  return UpdateSetupFile(busy_, error, FilePath(), kCreditSetupRecordLength, Index_,
                         [&](RecordFile& file, int64_t rec) {
    // Load passes rec, the record it is about to read. Save passes rec - 1 because it writes rec
    // itself.
    AppendRecordsUpTo(file, rec, DefaultRecord("3"));
    std::string record;
    if (file.Read(rec, &record) != kVbOk) record = DefaultRecord("3");
    Company_ = GetCompany(record);
    // The terminal file is the authority on a terminal's processor and
    // merchant number; entry 0 exists and is empty.
    if (Index_ >= 0 && static_cast<size_t>(Index_) < state_.ProcessorIDs.size()) {
      PutField(record, kProcessor, state_.ProcessorIDs[static_cast<size_t>(Index_)]);
    }
    if (Index_ >= 0 && static_cast<size_t>(Index_) < state_.MerchantNumbers.size()) {
      PutField(record, kMerchantNumber, state_.MerchantNumbers[static_cast<size_t>(Index_)]);
    }
    // Runs after the terminal overrides, so it fills only a processor that neither the file nor
    // the terminal lists supplied. An unassigned company number gives "", and the field stays
    // blank.
    if (QTrim(GetField(record, kProcessor)).empty()) PutField(record, kProcessor, GetProcessorCode(GetCompany(record)));
    TakeTextFields(*this, record, kTextFields);
    // Only a stored 1 counts as default. Save writes "1" or a blank.
    Default_ = Val(GetField(record, kDefault)) == 1;

    // The old primary number is the first 14 bytes of the 20-byte primary field. The old secondary
    // is the 20 bytes from offset 48: six from the primary field and fourteen from the secondary
    // field.
    if (Val(GetField(record, kVersion)) < 2) {
      // The old layout split the two numbers at 14 characters each.
      const std::string primary(GetField(record, kPrimaryPhone));
      const std::string p1 = primary.substr(0, kOldPhoneWidth);
      const std::string s2 =
          primary.substr(kOldPhoneWidth) + std::string(GetField(record, kSecondaryPhone).substr(0, kOldPhoneWidth));
      PutField(record, kPrimaryPhone, QTrim(p1));
      PutField(record, kSecondaryPhone, QTrim(s2));
      PutField(record, kVersion, "4");
      PutField(record, kPreFix, "");
      file.Write(rec, record);
      PrimaryPhone_ = p1;
      SecondaryPhone_ = s2;
      Version_ = "4";
      PreFix_.clear();
    }
    // Commit runs whether or not an upgrade was written.
    return file.Commit() == kVbOk;
  });
}

bool TlrCreditSetup::Save(int* error) {
  return UpdateSetupFile(busy_, error, FilePath(), kCreditSetupRecordLength, Index_,
                         [&](RecordFile& file, int64_t rec) {
    AppendRecordsUpTo(file, rec - 1, DefaultRecord("4"));
    std::string record(kCreditSetupRecordLength, ' ');
    PutCompany(record, GetProcessorIndex(Processor_));
    PutTextFields(*this, record, kTextFields);
    PutField(record, kDefault, Default_ ? "1" : " ");
    PutField(record, kSetup, "1");
    PutField(record, kVersion, "4");
    return WriteSetupRecord(file, rec, record);
  });
}

int16_t TlrCreditSetup::GetIndex() {
  // Copied before the loop because every Load below replaces Processor_ and MerchantNumber_. Both
  // sides are trimmed so that padding cannot prevent a match.
  const std::string code = QTrim(Processor_);
  const std::string merchant = QTrim(MerchantNumber_);
  const int32_t n = std::min<int32_t>(GetRecords(), std::numeric_limits<int16_t>::max());
  // Records are numbered from 1, and at most 32767 are tried. Without a match the result is 0, and
  // Index_ and the members keep the last record tried. Each Load may also upgrade the record it
  // reads.
  for (int32_t i = 1; i <= n; ++i) {
    Index_ = static_cast<int16_t>(i);
    Load();
    if (QTrim(Processor_) == code && QTrim(MerchantNumber_) == merchant) return Index_;
  }
  return 0;
}

int32_t TlrCreditSetup::GetRecords() const {
  // Counting is a read: a missing file is not created for it.
  RecordFile file(kCreditSetupRecordLength);
  // A file that cannot be opened for reading counts as empty.
  if (file.Open(FilePath(), RecordFile::Mode::kRead) != kVbOk) return 0;
  return static_cast<int32_t>(std::min<int64_t>(file.RecordCount(), std::numeric_limits<int32_t>::max()));
}

SetupRebuildResult TlrCreditSetup::CreateCreditFile() {
  const RebuildTarget target{
      "Credit", "Credit.tlr", kCreditSetupRecordLength, kCreditColumns, DefaultRecord("3"),
      "Error creating Credit file.  Please check the database and make sure all of your data is correct."};
  return RebuildAndReport(state_, target);
}

// Does nothing: the Modal argument is ignored and an empty value is returned.
std::monostate TlrCreditSetup::Show(int16_t /*Modal*/) const { return {}; }

}  // namespace pellmark
