#include "settlement/indeterminate_batch.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"

namespace pellmark {
namespace {

// A list of transaction codes, kept both as text and as numbers so that a
// record costs no parsing of the list.
class Codes {
 public:
  Codes() = default;
  Codes(std::initializer_list<std::string_view> codes) : texts_(codes) {
    for (std::string_view code : texts_) units_.push_back(Currency::Parse(code).units());
  }
  bool empty() const { return texts_.empty(); }
  bool HasText(std::string_view text) const {
    for (std::string_view code : texts_) {
      if (text == code) return true;
    }
    return false;
  }
  bool HasNumber(int64_t units) const {
    for (int64_t code : units_) {
      if (code == units) return true;
    }
    return false;
  }

 private:
  std::vector<std::string_view> texts_;
  std::vector<int64_t> units_;
};

// Which records the item count counts.
enum class ItemRule {
  kAddSubNotVoided,  // adding and subtracting records not passed over
  kEveryRecord,      // every record of the file
  kTCount,           // whatever TCount counted
  kNotVoided,        // every record not passed over, any code
};

// What TCount counts (passed-over records included).
enum class TCountRule {
  kUntouched,
  kAddSub,    // adding and subtracting records
  kAdding,    // adding records only
  kCodeText,  // records whose code text is one of tcount_codes
};

// One layout's totals rule. Codes of a numeric layout are read as numbers,
// those of a text layout compared with the whole field, blanks included.
struct TotalsRule {
  std::string_view layout;
  bool numeric_code = false;
  Codes adds;
  Codes subtracts;
  // Records passed over (not summed): field `pass_role` holding `pass_value`.
  BatchRole pass_role = BatchRole::kVoidFlag;
  std::string_view pass_value;  // empty: nothing is passed over
  bool pass_trimmed = false;
  // Non-empty: records of another type are not looked at at all.
  std::string_view record_type;
  bool amount_in_cents = false;
  // Codes for which the additional amount is added too, and when the layout
  // has a condition field, the trimmed values that let it count.
  Codes extra_codes;
  Codes extra_conditions;
  ItemRule item = ItemRule::kAddSubNotVoided;
  TCountRule tcount = TCountRule::kUntouched;
  Codes tcount_codes;
  bool sets_batches = false;
};

constexpr bool kText = false;
constexpr bool kNumeric = true;
constexpr BatchRole kFlag = BatchRole::kVoidFlag;
constexpr BatchRole kCodeField = BatchRole::kCode;

const std::vector<TotalsRule>& TotalsRules() {
  // layout, code kind, adds, subtracts;
  // passed over: role, value, trimmed; record type; amount in cents;
  // additional amount: codes, conditions; item count; TCount, its codes; Batches.
  static const std::vector<TotalsRule> rules = {
      {"BatchRecVisa", kText, {"54", "56", "64", "66", "93", "96", "98", "9E", "9F"}, {"CR", "94", "92"},
       kFlag, "V", false, "", false, {"93"}, {},
       ItemRule::kAddSubNotVoided, TCountRule::kAddSub, {}, false},
      {"BatchRecNova", kNumeric, {"2", "5"}, {"6"},
       kFlag, "V", false, "", false, {}, {},
       ItemRule::kAddSubNotVoided, TCountRule::kUntouched, {}, false},
      {"BatchRecCes", kNumeric, {"11", "12", "13", "21", "22", "23"}, {"16", "26", "36"},
       kFlag, "", false, "", false, {"13", "23"}, {},
       ItemRule::kAddSubNotVoided, TCountRule::kUntouched, {}, false},
      {"BatchRecFdc", kNumeric, {"1", "3"}, {"2"},
       kFlag, "", false, "", false, {}, {},
       ItemRule::kEveryRecord, TCountRule::kCodeText, {"5", "3", "2"}, true},
      {"BatchRecNb", kText, {"00"}, {"20"},
       kFlag, "", false, "", false, {"00"}, {"5", "14"},
       ItemRule::kTCount, TCountRule::kAddSub, {}, false},
      {"BatchRecFdcn", kNumeric, {"5"}, {"6"},
       kFlag, "", false, "", false, {}, {},
       ItemRule::kAddSubNotVoided, TCountRule::kAddSub, {}, false},
      {"BatchRecTelm", kText, {"54", "56", "66", "64"}, {"CR", "5A"},
       kFlag, "V", false, "", false, {}, {},
       ItemRule::kTCount, TCountRule::kAddSub, {}, false},
      {"BatchRecNpc", kText, {"54", "56", "23", "93"}, {"CR", "94"},
       kFlag, "V", false, "", false, {"93"}, {},
       ItemRule::kAddSubNotVoided, TCountRule::kAdding, {}, false},
      {"BatchRecNvus", kText, {"05", "23"}, {"02"},
       kFlag, "", false, "", false, {}, {},
       ItemRule::kTCount, TCountRule::kAddSub, {}, false},
      {"BatchRecGsar", kNumeric, {"1", "3"}, {"6"},
       kCodeField, "41", false, "", false, {}, {},
       ItemRule::kNotVoided, TCountRule::kUntouched, {}, false},
      {"BatchRecNdc", kNumeric, {"1", "5", "8", "10", "14"}, {"2", "6", "9"},
       kFlag, "V", false, "", false, {}, {},
       ItemRule::kNotVoided, TCountRule::kUntouched, {}, false},
      {"BatchRecAmex", kNumeric, {"5"}, {"6"},
       kFlag, "V", true, "TAB", true, {}, {},
       ItemRule::kNotVoided, TCountRule::kUntouched, {}, false},
  };
  return rules;
}

const TotalsRule* RuleFor(const BatchLayout& layout) {
  for (const TotalsRule& rule : TotalsRules()) {
    if (rule.layout == layout.name()) return &rule;
  }
  return nullptr;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Counters of one pass over a file; committed to the object only when the
// pass ends without error.
struct Tally {
  Currency total;
  int64_t items = 0;
  int64_t tcount = 0;
  bool overflow = false;

  void Add(Currency amount) {
    int64_t sum = 0;
    if (__builtin_add_overflow(total.units(), amount.units(), &sum)) overflow = true;
    total = Currency::FromUnits(sum);
  }
};

// Whole cents into currency; the rare fraction of a cent rounds half away
// from zero at the fourth decimal.
Currency FromCents(Currency cents) {
  int64_t units = cents.units();
  int64_t quotient = units / 100;
  int64_t remainder = units % 100;
  if (remainder >= 50) ++quotient;
  if (remainder <= -50) --quotient;
  return Currency::FromUnits(quotient);
}

// Applies `rule` to one record.
void CountRecord(const TotalsRule& rule, const BatchLayout& layout, std::string_view record,
                 Tally* tally) {
  if (!rule.record_type.empty() && layout.Field(record, BatchRole::kRecordType) != rule.record_type) {
    return;
  }
  std::string_view code = layout.Field(record, BatchRole::kCode);
  int64_t code_units = rule.numeric_code ? Currency::Parse(code).units() : 0;
  auto matches = [&](const Codes& codes) {
    return rule.numeric_code ? codes.HasNumber(code_units) : codes.HasText(code);
  };
  int sign = matches(rule.adds) ? 1 : (matches(rule.subtracts) ? -1 : 0);

  bool passed_over = false;
  if (!rule.pass_value.empty()) {
    std::string_view mark = layout.Field(record, rule.pass_role);
    passed_over = (rule.pass_trimmed ? TrimBlanks(mark) : mark) == rule.pass_value;
  }

  switch (rule.tcount) {
    case TCountRule::kUntouched: break;
    case TCountRule::kAddSub: tally->tcount += sign != 0; break;
    case TCountRule::kAdding: tally->tcount += sign > 0; break;
    case TCountRule::kCodeText: tally->tcount += rule.tcount_codes.HasText(code); break;
  }
  switch (rule.item) {
    case ItemRule::kAddSubNotVoided: tally->items += sign != 0 && !passed_over; break;
    case ItemRule::kEveryRecord: ++tally->items; break;
    case ItemRule::kTCount: break;
    case ItemRule::kNotVoided: tally->items += !passed_over; break;
  }
  if (sign == 0 || passed_over) return;

  Currency amount = Currency::Parse(layout.Field(record, BatchRole::kAmount));
  if (rule.amount_in_cents) amount = FromCents(amount);
  tally->Add(sign > 0 ? amount : -amount);
  if (matches(rule.extra_codes) &&
      (rule.extra_conditions.empty() ||
       rule.extra_conditions.HasText(
           TrimBlanks(layout.Field(record, BatchRole::kAdditionalCondition))))) {
    tally->Add(Currency::Parse(layout.Field(record, BatchRole::kAdditionalAmount)));
  }
}

template <typename Source>
Tally CountAll(const TotalsRule& rule, const BatchLayout& layout, Source& source) {
  Tally tally;
  std::string_view record;
  while (source.Next(&record)) CountRecord(rule, layout, record, &tally);
  if (rule.item == ItemRule::kTCount) tally.items = tally.tcount;
  return tally;
}

std::string ErrorText(int32_t code) {
  switch (code) {
    case kIndBatchInvalidProcessor: return "Invalid Merchant Number";
    case kIndBatchNoTransactions: return "No Transactions";
    case kIndBatchOverflow: return "Overflow";
    case kBatchIoError: return "Device I/O error";
    case kVbPermissionDenied: return "Permission denied";
    default: return "Path/File access error";
  }
}

}  // namespace

TlrIndeterminateBatch::TlrIndeterminateBatch(CardData* card_data) : card_data_(card_data) {}

std::string TlrIndeterminateBatch::Path() const {
  if (!path_.empty() && path_.back() == '/') return path_;
  return path_ + "/";
}

bool TlrIndeterminateBatch::Fail(int32_t code) {
  error_code_ = code;
  error_desc_ = ErrorText(code);
  return false;
}

bool TlrIndeterminateBatch::GetIndBatchTotal(const std::string& FileName) {
  const BatchLayout* layout = LayoutForProcessor(processor_);
  const TotalsRule* rule = layout == nullptr ? nullptr : RuleFor(*layout);
  if (rule == nullptr) return Fail(kIndBatchInvalidProcessor);

  // Read-only: a missing file has no transactions and is not created.
  BatchFileReader reader(*layout);
  int error = reader.Open(FileName);
  if (error == kVbFileNotFound) return Fail(kIndBatchNoTransactions);
  if (error != 0) return Fail(error);

  Tally tally;
  int64_t records = 0;
  if (rule->amount_in_cents) {
    // An Amex batch: counted deciphered in memory, never deciphered on disk.
    std::string plain;
    bool had_plain_lines = false;
    if (card_data_ == nullptr ||
        !card_data_->ReadBatchFileDeciphered(FileName, &plain, &had_plain_lines)) {
      return Fail(kVbPathFileAccess);
    }
    // A plain file found on disk is put to rest enciphered on every way out.
    if (had_plain_lines) card_data_->WriteBatchFileEnciphered(FileName, plain);
    BatchImage image(*layout, plain);
    records = image.RecordCount();
    if (records > 0) tally = CountAll(*rule, *layout, image);
  } else {
    records = reader.RecordCount();
    if (records > 0) {
      tally = CountAll(*rule, *layout, reader);
      if (reader.status() != 0) return Fail(reader.status());
    }
  }
  if (records == 0) return Fail(kIndBatchNoTransactions);
  if (tally.overflow) return Fail(kIndBatchOverflow);

  if (rule->tcount != TCountRule::kUntouched) tcount_ = tally.tcount;
  if (rule->sets_batches) batches_ = "1";
  item_count_ = Format(tally.items, "###0");
  balance_ = Format(tally.total, "#####0.00");
  return true;
}

}  // namespace pellmark
