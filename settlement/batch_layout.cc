/*
 * Defines the fixed-width batch record layouts and edits records through them. Each layout is
 * given as its widths in field order, the fields that carry a role, and its void mark. The
 * constructor turns the widths into 1-based positions and the roles into a field-number table,
 * which FillSharedRoles completes. LayoutForProcessor maps a processor code to one of these
 * layouts by name. BatchRecord reads and writes fields by number, padding each value to its
 * field's width, with ApplyVoidMark and HasVoidMark writing and testing the layout's void mark.
 */
#include "settlement/batch_layout.h"

#include <algorithm>

namespace pellmark {
namespace {

using R = BatchRole;

// The roles every layout shares unless it says otherwise: one amount serves
// totals, grid and report, one approval code serves grid and report.
void FillSharedRoles(std::array<int, kBatchRoleCount>& f) {
  // at returns a reference into the table, so the assignments below fill it. An entry of 0 means
  // no field, since fields count from 1.
  auto at = [&f](R r) -> int& { return f[static_cast<size_t>(r)]; };
  // Visa names no kGridAmount, so it takes field 20, its kAmount. Its kReportAmount stays 21
  // because it was given.
  if (at(R::kGridAmount) == 0) at(R::kGridAmount) = at(R::kAmount);
  if (at(R::kReportAmount) == 0) at(R::kReportAmount) = at(R::kAmount);
  // Fdc keeps its own kGridApproval 18; the other layouts use their approval code field there.
  if (at(R::kGridApproval) == 0) at(R::kGridApproval) = at(R::kApprovalCode);
}

// Function-local statics are built once and live to the program's end, so the returned pointers
// stay valid. Visa's widths add up to 512 and amex's to 200, each its record length.
std::vector<const BatchLayout*> BuildLayouts() {
  // One entry per layout: widths in field order, the fields with a role and
  // the void mark. Everything else about a layout follows from these.
  static const BatchLayout visa(
      "BatchRecVisa", 512,
      {5, 2, 1, 1, 110, 1, 1, 1, 4, 2, 6, 4, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25,
       10, 16, 9, 76, 1, 2, 2, 12, 6, 1, 1, 6, 6, 4, 1, 6, 2, 12, 12, 10, 2, 1, 84},
      {{R::kCode, 2}, {R::kCardNumber, 5}, {R::kApprovalCode, 11}, {R::kDate, 12},
       {R::kTime, 13}, {R::kVoidFlag, 17}, {R::kAmount, 20}, {R::kReportAmount, 21},
       {R::kTxnId, 25}, {R::kAdditionalAmount, 27}, {R::kExpiryDate, 28}, {R::kNumber, 44}},
      {{17, "V"}});
  static const BatchLayout nova(
      "BatchRecNova", 512,
      {1, 1, 110, 76, 9, 6, 4, 4, 10, 1, 1, 1, 9, 1, 4, 1, 15, 4, 9, 1, 1, 2, 2, 16, 9, 9, 10, 195},
      {{R::kCode, 2}, {R::kCardNumber, 3}, {R::kExpiryDate, 4}, {R::kAmount, 5},
       {R::kApprovalCode, 6}, {R::kDate, 7}, {R::kTime, 8}, {R::kTxnId, 9},
       {R::kVoidFlag, 12}, {R::kNumber, 27}},
      {{12, "V"}});
  // A void here rewrites the code field (2) and the amount field (6) instead of setting a flag.
  static const BatchLayout ces(
      "BatchRecCes", 512,
      {8, 2, 110, 76, 80, 9, 6, 6, 6, 10, 1, 1, 15, 4, 1, 1, 9, 1, 16, 9, 9, 1, 2, 2, 9, 10, 10, 97, 1},
      {{R::kCode, 2}, {R::kCardNumber, 3}, {R::kExpiryDate, 4}, {R::kAmount, 6},
       {R::kApprovalCode, 7}, {R::kDate, 8}, {R::kTime, 9}, {R::kAdditionalAmount, 20},
       {R::kTxnId, 26}, {R::kNumber, 27}},
      {{2, "31"}, {6, "0.00"}});
  // An empty mark value blanks the whole field: field 15 becomes 9 blanks, field 16 becomes 5.
  static const BatchLayout fdc(
      "BatchRecFdc", 512,
      {1, 1, 1, 110, 76, 80, 9, 6, 3, 4, 8, 3, 1, 1, 9, 5, 25, 1, 15, 1, 10, 9, 9, 20, 10, 94},
      {{R::kCode, 3}, {R::kCardNumber, 4}, {R::kExpiryDate, 5}, {R::kAmount, 7},
       {R::kApprovalCode, 8}, {R::kDate, 9}, {R::kTime, 11}, {R::kGridApproval, 18},
       {R::kTxnId, 21}, {R::kNumber, 25}},
      {{2, "2"}, {3, "5"}, {15, ""}, {16, ""}});
  static const BatchLayout nb(
      "BatchRecNb", 512,
      {4, 2, 110, 76, 80, 9, 6, 6, 4, 8, 10, 8, 2, 10, 6, 5, 1, 1, 1, 163},
      {{R::kCode, 2}, {R::kCardNumber, 3}, {R::kExpiryDate, 4}, {R::kAmount, 6},
       {R::kApprovalCode, 7}, {R::kDate, 8}, {R::kTime, 10}, {R::kTxnId, 11},
       {R::kAdditionalAmount, 12}, {R::kAdditionalCondition, 13}, {R::kNumber, 14}},
      {{2, "31"}, {6, "0.00"}});
  static const BatchLayout fdcn(
      "BatchRecFdcn", 512,
      {2, 110, 76, 40, 25, 6, 9, 8, 7, 6, 4, 10, 10, 1, 1, 1, 1, 23, 8, 1, 1, 1, 1, 1, 1, 10, 1, 147},
      {{R::kCode, 1}, {R::kCardNumber, 2}, {R::kExpiryDate, 3}, {R::kAmount, 8},
       {R::kApprovalCode, 10}, {R::kDate, 11}, {R::kTxnId, 13}, {R::kNumber, 26}},
      {{1, "31"}, {8, "0.00"}});
  static const BatchLayout npc(
      "BatchRecNpc", 512,
      {5, 2, 1, 1, 110, 1, 1, 1, 4, 2, 6, 6, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25, 76, 10,
       17, 9, 8, 9, 1, 2, 2, 12, 6, 1, 10, 10, 107},
      {{R::kCode, 2}, {R::kCardNumber, 5}, {R::kApprovalCode, 11}, {R::kDate, 12},
       {R::kTime, 13}, {R::kVoidFlag, 17}, {R::kAmount, 20}, {R::kGridAmount, 21},
       {R::kReportAmount, 21}, {R::kExpiryDate, 25}, {R::kAdditionalAmount, 28},
       {R::kTxnId, 37}, {R::kNumber, 38}},
      {{17, "V"}});
  static const BatchLayout gsar(
      "BatchRecGsar", 512,
      {4, 2, 1, 2, 110, 76, 8, 8, 6, 6, 6, 2, 2, 1, 3, 2, 8, 8, 6, 9, 8, 10, 10, 214},
      {{R::kCode, 2}, {R::kCardNumber, 5}, {R::kExpiryDate, 6}, {R::kAmount, 7},
       {R::kReportAmount, 8}, {R::kDate, 9}, {R::kTime, 10}, {R::kApprovalCode, 11},
       {R::kTxnId, 22}, {R::kNumber, 23}},
      {{2, "41"}});
  static const BatchLayout ndc(
      "BatchRecNdc", 512,
      {4, 6, 12, 110, 76, 8, 8, 8, 4, 4, 3, 6, 6, 6, 6, 30, 30, 1, 4, 1, 2, 1, 10, 10, 156},
      {{R::kCardNumber, 4}, {R::kExpiryDate, 5}, {R::kAmount, 6}, {R::kApprovalCode, 12},
       {R::kDate, 13}, {R::kTime, 14}, {R::kCode, 21}, {R::kVoidFlag, 22}, {R::kTxnId, 23},
       {R::kNumber, 24}},
      {{22, "V"}});
  static const BatchLayout telm(
      "BatchRecTelm", 256,
      {5, 2, 1, 1, 22, 1, 1, 1, 4, 2, 6, 4, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25, 10, 16,
       9, 4, 1, 2, 2, 10, 10, 50},
      {{R::kCode, 2}, {R::kCardNumber, 5}, {R::kApprovalCode, 11}, {R::kDate, 12},
       {R::kTime, 13}, {R::kVoidFlag, 17}, {R::kAmount, 20}, {R::kGridAmount, 21},
       {R::kReportAmount, 21}, {R::kExpiryDate, 28}, {R::kTxnId, 32}, {R::kNumber, 33}},
      {{17, "V"}});
  static const BatchLayout nvus(
      "BatchRecNvus", 256, {2, 20, 4, 40, 8, 6, 4, 10, 10, 1, 1, 10, 140},
      {{R::kCode, 1}, {R::kCardNumber, 2}, {R::kExpiryDate, 3}, {R::kAmount, 5},
       {R::kApprovalCode, 6}, {R::kDate, 7}, {R::kTxnId, 9}, {R::kNumber, 12}},
      {{1, "00"}, {5, "0.00"}});
  // Field 5 is 3 wide and starts at position 3 + 6 + 2 + 19 + 1 = 31; its mark "V" is compared
  // padded as "V  ".
  static const BatchLayout amex(
      "BatchRecAmex", 200,
      {3, 6, 2, 19, 3, 2, 8, 3, 8, 6, 6, 4, 9, 6, 4, 20, 18, 2, 23, 10, 6, 30, 2},
      {{R::kRecordType, 1}, {R::kSequenceNumber, 2}, {R::kCardNumber, 4}, {R::kVoidFlag, 5},
       {R::kCode, 6}, {R::kAmount, 7}, {R::kApprovalCode, 10}, {R::kDate, 11},
       {R::kNumber, 13}, {R::kExpiryDate, 15}, {R::kTxnId, 20}},
      {{5, "V"}});
  return {&visa, &nova, &ces, &fdc, &nb, &fdcn, &npc, &gsar, &ndc, &telm, &nvus, &amex};
}

struct ProcessorLayout {
  std::string_view processor;
  std::string_view layout;
};

// Which processor codes share which layout.
constexpr ProcessorLayout kProcessorLayouts[] = {
    {"VISA", "BatchRecVisa"}, {"FTMS", "BatchRecVisa"}, {"MVRK", "BatchRecVisa"},
    {"LYNK", "BatchRecVisa"}, {"IPGS", "BatchRecVisa"}, {"MPS", "BatchRecVisa"},
    {"FHAW", "BatchRecVisa"}, {"HPTS", "BatchRecVisa"}, {"NOVA", "BatchRecNova"},
    {"CES", "BatchRecCes"},   {"FDC", "BatchRecFdc"},   {"NB", "BatchRecNb"},
    {"FDCN", "BatchRecFdcn"}, {"NPC", "BatchRecNpc"},   {"GSAR", "BatchRecGsar"},
    {"NDC", "BatchRecNdc"},   {"TELM", "BatchRecTelm"}, {"NVUS", "BatchRecNvus"},
    {"AMEX", "BatchRecAmex"},
};

}  // namespace

BatchLayout::BatchLayout(std::string_view name, int record_length, std::vector<int> widths,
                         std::vector<std::pair<BatchRole, int>> roles,
                         std::vector<VoidMarkField> void_mark)
    : name_(name),
      record_length_(record_length),
      widths_(std::move(widths)),
      void_mark_(std::move(void_mark)) {
  // Each position is the previous one plus its width: visa's first 16 widths add up to 164, so
  // field 17 starts at 165.
  int position = 1;
  for (int width : widths_) {
    positions_.push_back(position);
    position += width;
  }
  // A role named twice keeps its last field. FillSharedRoles only fills entries that are still 0,
  // so a role given here is never replaced.
  for (const auto& [role, field] : roles) role_field_[static_cast<size_t>(role)] = field;
  FillSharedRoles(role_field_);
}

std::string_view BatchLayout::Field(std::string_view record, int field) const {
  // Returns an empty view for a field number outside 1..field_count() or a field starting past the
  // record's end. substr clips a field that runs past the end, so a short record gives a shorter
  // view.
  if (field < 1 || field > field_count()) return {};
  size_t start = static_cast<size_t>(Position(field) - 1);
  if (start >= record.size()) return {};
  return record.substr(start, static_cast<size_t>(Width(field)));
}

const std::vector<const BatchLayout*>& AllBatchLayouts() {
  // Built on first use; C++ runs this initialization once, even with concurrent callers.
  static const std::vector<const BatchLayout*> layouts = BuildLayouts();
  return layouts;
}

// Matching is exact and case-sensitive. An unknown code, or a table name with no built layout,
// gives nullptr.
const BatchLayout* LayoutForProcessor(std::string_view processor) {
  for (const ProcessorLayout& entry : kProcessorLayouts) {
    if (entry.processor != processor) continue;
    for (const BatchLayout* layout : AllBatchLayouts()) {
      if (layout->name() == entry.layout) return layout;
    }
  }
  return nullptr;
}

std::string PadField(std::string_view value, int width) {
  // A negative width counts as 0. Longer values are cut and shorter ones padded: width 3 turns "V"
  // into "V  " and "ABCDE" into "ABC".
  std::string out(value.substr(0, static_cast<size_t>(std::max(width, 0))));
  out.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return out;
}

BatchRecord::BatchRecord(const BatchLayout& layout)
    : layout_(&layout), bytes_(static_cast<size_t>(layout.record_length()), ' ') {}

// The bytes are fitted to the record length, so short input is padded with blanks and long input
// is cut.
BatchRecord::BatchRecord(const BatchLayout& layout, std::string_view bytes)
    : layout_(&layout), bytes_(PadField(bytes, layout.record_length())) {}

bool BatchRecord::SetField(int field, std::string_view value) {
  if (field < 1 || field > layout_->field_count()) return false;
  // The replacement is exactly the field's width, so the record keeps its length and every other
  // byte.
  bytes_.replace(static_cast<size_t>(layout_->Position(field) - 1),
                 static_cast<size_t>(layout_->Width(field)),
                 PadField(value, layout_->Width(field)));
  return true;
}

void BatchRecord::ApplyVoidMark() {
  for (const VoidMarkField& mark : layout_->void_mark()) SetField(mark.field, mark.value);
}

bool BatchRecord::HasVoidMark() const {
  // Every mark field must match its padded value; fdc's {15, ""} needs field 15 to be 9 blanks.
  for (const VoidMarkField& mark : layout_->void_mark()) {
    if (Field(mark.field) != PadField(mark.value, layout_->Width(mark.field))) return false;
  }
  return true;
}

}  // namespace pellmark
