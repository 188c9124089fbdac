// The record layouts of the payment product's settlement batch files: one
// fixed-length layout per processor family, each a list of fixed-width text
// fields, with the fields the programs read or write named by role.
//
// Fields are numbered from 1 and positions are 1-based, one byte per
// character. A value shorter than its field is stored left-aligned and
// blank-padded, a longer one is cut to the width. Fields without a role are
// never interpreted and are carried through unchanged.
#ifndef PELLMARK_SETTLEMENT_BATCH_LAYOUT_H_
#define PELLMARK_SETTLEMENT_BATCH_LAYOUT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellmark {

// What a field means to the programs. A layout may lack a role (FieldOf is 0).
enum class BatchRole : int {
  kNumber,            // the transaction's key in the product database
  kCode,              // the transaction code the totals classify
  kVoidFlag,          // "V" when voided (layouts that carry a flag)
  kAmount,            // the amount the totals sum
  kGridAmount,        // the amount the batch details grid shows
  kReportAmount,      // the amount the credit report prints
  kAdditionalAmount,  // added on top of the amount for some codes
  kAdditionalCondition,  // decides whether the additional amount counts
  kDate,
  kTime,
  kApprovalCode,      // the approval code of the reports
  kGridApproval,      // the approval column of the details grid
  kTxnId,             // the TxnID reference
  kCardNumber,
  kExpiryDate,
  kRecordType,        // Amex: "TAB" for a transaction record
  kSequenceNumber,    // Amex: six-digit record sequence
};
inline constexpr int kBatchRoleCount = static_cast<int>(BatchRole::kSequenceNumber) + 1;

// One field written when a transaction is voided: field := value (padded).
struct VoidMarkField {
  int field;
  std::string_view value;
};

// One record layout. Instances live for the whole run (see LayoutForProcessor).
class BatchLayout {
 public:
  BatchLayout(std::string_view name, int record_length, std::vector<int> widths,
              std::vector<std::pair<BatchRole, int>> roles,
              std::vector<VoidMarkField> void_mark);
  BatchLayout(const BatchLayout&) = delete;
  BatchLayout& operator=(const BatchLayout&) = delete;

  // "BatchRecVisa", ...
  std::string_view name() const { return name_; }
  int record_length() const { return record_length_; }
  int field_count() const { return static_cast<int>(widths_.size()); }
  // 1-based position and width of field `field` (1..field_count()).
  int Position(int field) const { return positions_[static_cast<size_t>(field - 1)]; }
  int Width(int field) const { return widths_[static_cast<size_t>(field - 1)]; }
  // The field that plays `role`, or 0 when the layout has none.
  int FieldOf(BatchRole role) const { return role_field_[static_cast<size_t>(role)]; }
  // The fields a void rewrites, in the order they are written.
  const std::vector<VoidMarkField>& void_mark() const { return void_mark_; }

  // The text of field `field` of `record` (a record of this layout's length);
  // empty for a field number outside the layout or a record cut short.
  std::string_view Field(std::string_view record, int field) const;
  std::string_view Field(std::string_view record, BatchRole role) const {
    return Field(record, FieldOf(role));
  }

 private:
  const std::string_view name_;
  const int record_length_;
  const std::vector<int> widths_;
  std::vector<int> positions_;
  std::array<int, kBatchRoleCount> role_field_{};
  const std::vector<VoidMarkField> void_mark_;
};

// The layout of processor code `processor` (compared exactly, upper case), or
// nullptr when the code has none.
const BatchLayout* LayoutForProcessor(std::string_view processor);

// The twelve layouts, for code that walks all of them.
const std::vector<const BatchLayout*>& AllBatchLayouts();

// `value` left-aligned in `width` characters: blank-padded or cut.
std::string PadField(std::string_view value, int width);

// One record of a layout held as its bytes, always exactly the layout's
// record length. The layout must outlive the record.
class BatchRecord {
 public:
  // A record of blanks.
  explicit BatchRecord(const BatchLayout& layout);
  // A record of `bytes`: cut or blank-padded to the record length.
  BatchRecord(const BatchLayout& layout, std::string_view bytes);

  const BatchLayout& layout() const { return *layout_; }
  const std::string& bytes() const { return bytes_; }

  // The field's text as stored (blanks included); empty for a missing role.
  std::string_view Field(int field) const { return layout_->Field(bytes_, field); }
  std::string_view Field(BatchRole role) const { return layout_->Field(bytes_, role); }
  // Stores `value` blank-padded or cut to the field's width. False (record
  // unchanged) for a field number outside the layout or a missing role.
  bool SetField(int field, std::string_view value);
  bool SetField(BatchRole role, std::string_view value) {
    return SetField(layout_->FieldOf(role), value);
  }

  // Writes the layout's void mark into the record; other fields keep their bytes.
  void ApplyVoidMark();
  // True when every field of the void mark holds its value (padded).
  bool HasVoidMark() const;

 private:
  const BatchLayout* layout_;
  std::string bytes_;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_BATCH_LAYOUT_H_
