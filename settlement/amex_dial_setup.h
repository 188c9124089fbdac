// One terminal's Amex dial-up setup (TlrAmexDialSetup): record `Index` of
// "AMEXSPLT.TLR" in the product folder, 128 characters per record, record k
// for terminal k. Its BType chooses the addendum layout of the Amex
// submission file.
//
// Setters store values unchanged; widths apply when a record is written
// (longer text cut, shorter padded). Load and Save refuse a call that
// arrives while either runs on the same object (error 445 in *error); inside
// them a failing step is passed over.
#ifndef PELLMARK_SETTLEMENT_AMEX_DIAL_SETUP_H_
#define PELLMARK_SETTLEMENT_AMEX_DIAL_SETUP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "settlement/setup_busy.h"
#include "settlement/setup_rebuild.h"
#include "settlement/setup_record.h"

namespace pellmark {

struct RunState;

inline constexpr char kAmexDialFileName[] = "AMEXSPLT.TLR";
inline constexpr int64_t kAmexDialRecordLength = 128;

class TlrAmexDialSetup {
 public:
  // `state` (for ProductPath) must outlive the object.
  explicit TlrAmexDialSetup(const RunState& state) : state_(state) {}
  TlrAmexDialSetup(const TlrAmexDialSetup&) = delete;
  TlrAmexDialSetup& operator=(const TlrAmexDialSetup&) = delete;

  const std::string& BType() const { return BType_; }
  void setBType(std::string_view v) { BType_ = v; }
  // Record number = terminal index; 0 or less means record 1.
  int16_t Index() const { return Index_; }
  void setIndex(int16_t v) { Index_ = v; }
  bool Canceled() const { return Canceled_; }
  void setCanceled(bool v) { Canceled_ = v; }
  const std::string& SecondaryPhone() const { return SecondaryPhone_; }
  void setSecondaryPhone(std::string_view v) { SecondaryPhone_ = v; }
  const std::string& PrimaryPhone() const { return PrimaryPhone_; }
  void setPrimaryPhone(std::string_view v) { PrimaryPhone_ = v; }
  const std::string& MerchantNumber() const { return MerchantNumber_; }
  void setMerchantNumber(std::string_view v) { MerchantNumber_ = v; }
  const std::string& TerminalID() const { return TerminalID_; }
  void setTerminalID(std::string_view v) { TerminalID_ = v; }
  bool AmexDirect() const { return AmexDirect_; }
  void setAmexDirect(bool v) { AmexDirect_ = v; }
  const std::string& ExpansionFactor() const { return ExpansionFactor_; }
  void setExpansionFactor(std::string_view v) { ExpansionFactor_ = v; }
  const std::string& RequireServerID() const { return RequireServerID_; }
  void setRequireServerID(std::string_view v) { RequireServerID_ = v; }

  // Reads record Index (trimmed). A missing file is created with default
  // records up to Index. A record whose last character is blank gets its
  // reserved tail blanked on disk first. A record past the end is appended
  // as a default record; AmexDirect, TerminalID, MerchantNumber and both
  // telephone numbers are then cleared and the three options take the
  // values just written ("0", "000", "0"). False (properties unchanged) when
  // the file cannot be opened or a Load or Save is running (*error 445).
  bool Load(int* error = nullptr);
  // Writes the properties as record Index, appending default records first.
  // False when the file cannot be opened, the record cannot be written, or a
  // Load or Save is running (*error 445).
  bool Save(int* error = nullptr);

  // Rebuilds records from table `Amexsplt` of "Config.mdb": each row's
  // terminal is found in "TID.TLR" by its TID and PROCESSOR columns, and
  // every non-blank column overwrites its field. No table means nothing to
  // do; any other failure stops the run, is shown in a critical message box
  // (RebuildAndReport) and comes back (rows done before it stay written).
  SetupRebuildResult CreateAmexspltFile();

 private:
  std::string FilePath() const;

  // The text properties and their fields.
  static const SetupTextField<TlrAmexDialSetup> kTextFields[];

  const RunState& state_;
  SetupBusyFlag busy_;
  std::string BType_, SecondaryPhone_, PrimaryPhone_, MerchantNumber_, TerminalID_, ExpansionFactor_,
      RequireServerID_;
  int16_t Index_ = 0;
  bool Canceled_ = false;
  bool AmexDirect_ = false;

  friend class SetupBusyProbe;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_AMEX_DIAL_SETUP_H_
