// One terminal's processor setup (TlrCreditSetup): record `Index` of
// "Credit.TLR" in the product folder, 128 bytes per record, record k for
// terminal k. It also holds the terminal's Amex dial-up and settlement setup
// objects, each created the first time it is asked for.
//
// Load overlays the record's processor code and merchant number with the
// run state's terminal tables, so what it shows is what "TID.TLR" says.
// Setters store values unchanged; widths apply when a record is written.
// Load and Save refuse a call that arrives while either runs on the same
// object (error 445 in *error); inside them a failing step is passed over.
#ifndef PELLMARK_SETTLEMENT_CREDIT_SETUP_H_
#define PELLMARK_SETTLEMENT_CREDIT_SETUP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "settlement/amex_dial_setup.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/setup_busy.h"
#include "settlement/setup_rebuild.h"
#include "settlement/setup_record.h"

namespace pellmark {

struct RunState;

inline constexpr char kCreditSetupFileName[] = "Credit.TLR";
inline constexpr int64_t kCreditSetupRecordLength = 128;

class TlrCreditSetup {
 public:
  // `state` (ProductPath and the terminal tables) must outlive the object
  // and every sub-object handed out.
  explicit TlrCreditSetup(const RunState& state) : state_(state) {}
  TlrCreditSetup(const TlrCreditSetup&) = delete;
  TlrCreditSetup& operator=(const TlrCreditSetup&) = delete;

  const std::string& PFlag() const { return PFlag_; }
  void setPFlag(std::string_view v) { PFlag_ = v; }
  bool Canceled() const { return Canceled_; }
  void setCanceled(bool v) { Canceled_ = v; }
  const std::string& Version() const { return Version_; }
  void setVersion(std::string_view v) { Version_ = v; }
  const std::string& PreFix() const { return PreFix_; }
  void setPreFix(std::string_view v) { PreFix_ = v; }
  // Processor number of the record.
  int16_t Company() const { return Company_; }
  void setCompany(int16_t v) { Company_ = v; }

  // The sub-objects: reading one when none is held creates it; setting one
  // shares the given object.
  std::shared_ptr<pellmark::TlrAmexDialSetup> TlrAmexDialSetup();
  void setTlrAmexDialSetup(std::shared_ptr<pellmark::TlrAmexDialSetup> v) { dial_ = std::move(v); }
  std::shared_ptr<pellmark::TlrAmexSettleSetup> TlrAmexSettleSetup();
  void setTlrAmexSettleSetup(std::shared_ptr<pellmark::TlrAmexSettleSetup> v) { settle_ = std::move(v); }

  const std::string& Processor() const { return Processor_; }
  void setProcessor(std::string_view v) { Processor_ = v; }
  const std::string& MerchantNumber() const { return MerchantNumber_; }
  void setMerchantNumber(std::string_view v) { MerchantNumber_ = v; }
  const std::string& PrimaryPhone() const { return PrimaryPhone_; }
  void setPrimaryPhone(std::string_view v) { PrimaryPhone_ = v; }
  const std::string& SecondaryPhone() const { return SecondaryPhone_; }
  void setSecondaryPhone(std::string_view v) { SecondaryPhone_ = v; }
  // Record number = terminal index; below 1 means record 1.
  int16_t Index() const { return Index_; }
  void setIndex(int16_t v) { Index_ = v; }
  // True when the record says to use the default numbers.
  bool Default() const { return Default_; }
  void setDefault(bool v) { Default_ = v; }
  // "1" once the record was written by Save.
  const std::string& Setup() const { return Setup_; }

  // Reads record Index, appending default records (version "3") up to it.
  // The processor code and merchant number come from entry Index of the
  // terminal tables when they have one; a blank code is then derived from
  // the record's processor number. A record of the old layout (version
  // below 2) has its telephone numbers re-cut and is written back as
  // version "4". False (properties unchanged) when the file cannot be
  // opened or a Load or Save is running (*error 445).
  bool Load(int* error = nullptr);
  // Writes the properties as record Index (version "4", Setup "1"),
  // appending default records first. False when the file cannot be opened,
  // the record cannot be written, or a Load or Save is running (*error 445).
  bool Save(int* error = nullptr);
  // The first terminal whose loaded processor code and merchant number equal
  // the trimmed properties; 0 when none does. Leaves Index and the
  // properties at the last record loaded.
  int16_t GetIndex();
  // Whole records of "Credit.TLR"; 0 when it is missing or unreadable.
  int32_t GetRecords() const;

  // Rebuilds records from table `Credit` of "Config.mdb"; a failure is
  // shown in a critical message box and returned (see setup_rebuild.h).
  SetupRebuildResult CreateCreditFile();
  // Does nothing; nothing of the processor setup has a window of its own.
  // The result is an empty value.
  std::monostate Show(int16_t Modal = 0) const;

 private:
  std::string FilePath() const;

  // The text properties and their fields.
  static const SetupTextField<TlrCreditSetup> kTextFields[];

  const RunState& state_;
  SetupBusyFlag busy_;
  std::shared_ptr<pellmark::TlrAmexDialSetup> dial_;
  std::shared_ptr<pellmark::TlrAmexSettleSetup> settle_;
  std::string PFlag_, Version_, PreFix_, Processor_, MerchantNumber_, PrimaryPhone_, SecondaryPhone_, Setup_;
  int16_t Company_ = 0;
  int16_t Index_ = 0;
  bool Canceled_ = false;
  bool Default_ = false;

  friend class SetupBusyProbe;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_CREDIT_SETUP_H_
