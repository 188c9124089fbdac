#include "settlement/indeterminate_batch.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/void_journal.h"

namespace pellmark {
namespace {

// A short text (codes, marks, record types: at most 7 bytes) as one integer,
// so that matching a record's field against a list costs integer compares
// only. Longer texts all map to one key that no short text has.
uint64_t ShortKey(std::string_view text) {
  if (text.size() > 7) return ~uint64_t{0};
  uint64_t key = static_cast<uint64_t>(text.size()) << 56;
  for (size_t i = 0; i < text.size(); ++i) {
    key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return key;
}

// The key of a text the rule table names; 0 for an empty text (no rule).
struct TextKey {
  TextKey(const char* text)  // NOLINT: the table writes plain literals
      : value(*text == '\0' ? 0 : ShortKey(text)) {}
  uint64_t value;
};

// A list of transaction codes, kept both as text keys and as numbers so that
// a record costs no parsing of the list.
class Codes {
 public:
  Codes() = default;
  Codes(std::initializer_list<std::string_view> codes) {
    for (std::string_view code : codes) {
      keys_.push_back(ShortKey(code));
      units_.push_back(Currency::Parse(code).units());
    }
  }
  bool empty() const { return keys_.empty(); }
  bool HasKey(uint64_t key) const {
    for (uint64_t code : keys_) {
      if (code == key) return true;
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
  std::vector<uint64_t> keys_;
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
  // Records passed over (not summed): field `pass_role` holding that text.
  BatchRole pass_role = BatchRole::kVoidFlag;
  TextKey pass_key;  // empty: nothing is passed over
  bool pass_trimmed = false;
  // Non-empty: records of another type are not looked at at all.
  TextKey record_type_key;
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

  // The number in `text`; a value beyond the currency range counts as an
  // overflow of the sum.
  Currency Read(std::string_view text) {
    Currency value;
    if (!Currency::TryParse(text, &value)) overflow = true;
    return value;
  }
  void Add(Currency amount) {
    if (!Currency::Add(total, amount, &total)) overflow = true;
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

// Where a role's field lies in every record of a layout: worked out once per
// count, so the loop over the records does no table lookups.
struct Slice {
  Slice(const BatchLayout& layout, BatchRole role) {
    int field = layout.FieldOf(role);
    if (field == 0) return;
    offset = static_cast<size_t>(layout.Position(field) - 1);
    width = static_cast<size_t>(layout.Width(field));
  }
  // `record` is always a whole record of the layout.
  std::string_view In(std::string_view record) const { return {record.data() + offset, width}; }
  size_t offset = 0;
  size_t width = 0;
};

struct Plan {
  Plan(const TotalsRule& rule, const BatchLayout& layout)
      : rule(rule),
        type(layout, BatchRole::kRecordType),
        code(layout, BatchRole::kCode),
        mark(layout, rule.pass_role),
        amount(layout, BatchRole::kAmount),
        extra(layout, BatchRole::kAdditionalAmount),
        condition(layout, BatchRole::kAdditionalCondition) {}
  const TotalsRule& rule;
  const Slice type, code, mark, amount, extra, condition;
};

// Applies the plan's rule to one record. Inlined into the scan loop, so the
// plan's fields stay in registers across records instead of being loaded
// again by a call per record.
[[gnu::always_inline]] inline void CountRecord(const Plan& plan, std::string_view record, Tally* tally) {
  const TotalsRule& rule = plan.rule;
  if (rule.record_type_key.value != 0 &&
      ShortKey(plan.type.In(record)) != rule.record_type_key.value) {
    return;
  }
  std::string_view code = plan.code.In(record);
  const uint64_t code_key = ShortKey(code);
  const int64_t code_units = rule.numeric_code ? tally->Read(code).units() : 0;
  auto matches = [&](const Codes& codes) {
    return rule.numeric_code ? codes.HasNumber(code_units) : codes.HasKey(code_key);
  };
  int sign = matches(rule.adds) ? 1 : (matches(rule.subtracts) ? -1 : 0);

  bool passed_over = false;
  if (rule.pass_key.value != 0) {
    std::string_view mark = plan.mark.In(record);
    passed_over = ShortKey(rule.pass_trimmed ? TrimBlanks(mark) : mark) == rule.pass_key.value;
  }

  switch (rule.tcount) {
    case TCountRule::kUntouched: break;
    case TCountRule::kAddSub: tally->tcount += sign != 0; break;
    case TCountRule::kAdding: tally->tcount += sign > 0; break;
    case TCountRule::kCodeText: tally->tcount += rule.tcount_codes.HasKey(code_key); break;
  }
  switch (rule.item) {
    case ItemRule::kAddSubNotVoided: tally->items += sign != 0 && !passed_over; break;
    case ItemRule::kEveryRecord: ++tally->items; break;
    case ItemRule::kTCount: break;
    case ItemRule::kNotVoided: tally->items += !passed_over; break;
  }
  if (sign == 0 || passed_over) return;

  Currency amount = tally->Read(plan.amount.In(record));
  if (rule.amount_in_cents) amount = FromCents(amount);
  tally->Add(sign > 0 ? amount : -amount);
  if (!rule.extra_codes.empty() && matches(rule.extra_codes) &&
      (rule.extra_conditions.empty() ||
       rule.extra_conditions.HasKey(ShortKey(TrimBlanks(plan.condition.In(record)))))) {
    tally->Add(tally->Read(plan.extra.In(record)));
  }
}

// The item count of rules that count what TCount counted.
void FinishTally(const TotalsRule& rule, Tally* tally) {
  if (rule.item == ItemRule::kTCount) tally->items = tally->tcount;
}

template <typename Source>
Tally CountAll(const TotalsRule& rule, const BatchLayout& layout, Source& source) {
  const Plan plan(rule, layout);
  Tally tally;
  std::string_view record;
  while (source.Next(&record)) CountRecord(plan, record, &tally);
  FinishTally(rule, &tally);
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
  // A void that stopped half way is settled first; one that cannot be now
  // leaves the batch uncounted.
  if (const VoidResolution void_left = ResolveInterruptedVoid(FileName, card_data_); !void_left.ok()) {
    return Fail(void_left.file_error != 0 ? void_left.file_error : void_left.db_error.number);
  }

  // Read-only: a missing file has no transactions and is not created.
  BatchFileReader reader(*layout);
  int error = reader.Open(FileName);
  if (error == kVbFileNotFound) return Fail(kIndBatchNoTransactions);
  if (error != 0) return Fail(error);

  Tally tally;
  int64_t records = 0;
  if (rule->amount_in_cents) {
    // An Amex batch: counted record by record as it is deciphered, never
    // deciphered on disk. A plain file found on disk is put to rest
    // enciphered on every way out. Records are those the plain file's own
    // layout gives, one a line when the file lies enciphered.
    const Plan plan(*rule, *layout);
    const auto count = [&](std::string_view record) {
      ++records;
      CountRecord(plan, record, &tally);
    };
    if (card_data_ == nullptr ||
        !card_data_->ForEachRecordAtRest(FileName, static_cast<size_t>(layout->record_length()), count)) {
      return Fail(kVbPathFileAccess);
    }
    FinishTally(*rule, &tally);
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
  if (rule->sets_batches) batches_.assign(1, '1');
  item_count_ = Format(tally.items, "###0");
  balance_ = Format(tally.total, "#####0.00");
  return true;
}

}  // namespace pellmark
