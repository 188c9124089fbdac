/*
 * Forms the batch details grid's rows from batch files of every processor layout. A table of
 * per-layout rules says which records stay out of the grid and how the date, time, expiry,
 * approval and amount fields are shown. RuleFor picks the rule by the layout's name. FormRow turns
 * one record into nine cells after looking up its transaction type. DetailsRowReader feeds records
 * to FormRow a slice at a time through one TransFieldReader, and LoadDetailsRows drains a reader
 * in one go. Amex files are read whole into a buffer that the reader wipes when it is destroyed.
 */
#include "workbench/core/batch_details_rows.h"

#include <algorithm>
#include <ctime>

#include "cardprotect/card_data.h"
#include "cardprotect/card_mask.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/code_tables.h"
#include "settlement/dbio.h"
#include "settlement/shared_procedures.h"

namespace pellmark {

const std::array<std::string_view, kDetailsColumns> kDetailsHeaders = {
    " ", " Number ", " Date ", " Time ", " Card Number ", " Exp. Date ", " Approval ", " Amount ", " Action"};

namespace {

// One condition under which a record is left out of the grid: the field at
// (pos, width), trimmed or not, equals `value` (or, with `when_differs`,
// does not). A layout hides a record when any of its conditions holds.
struct HiddenWhen {
  // Counted from 1, as Mid takes it.
  int pos;
  int width;
  bool trimmed;
  std::string_view value;
  // When set, the record is hidden if the field does not equal `value`.
  bool when_differs = false;
};

// How a layout's date field becomes MM/DD/YY text. The first and last styles store no year, so the
// context's current year supplies it.
enum class DateStyle {
  kMonthDayYear,     // MMDD, the current year appended
  kMonthDayTwoYear,  // MMDDYY as stored
  kYearMonthDay,     // YYMMDD shown MM/DD/YY
  kMonthDigitYear,   // a 3-character field: MM/D, the current year appended
};
enum class TimeStyle { kHhMmSs, kHhMm, kNone };
// kCardNumber deciphers the expiry with DecryptCardNumber, kData with DecryptData, and kAsStored
// copies it untouched.
enum class ExpiryStyle { kCardNumber, kData, kAsStored };

struct DetailsRule {
  std::string_view layout;
  std::vector<HiddenWhen> hidden;
  DateStyle date;
  TimeStyle time;
  ExpiryStyle expiry;
  // Amex records hold the card in plain text (the file was deciphered as a
  // whole), the approval as stored and the amount in whole cents.
  bool amex = false;
};

const std::vector<DetailsRule>& DetailsRules() {
  using D = DateStyle;
  using T = TimeStyle;
  using E = ExpiryStyle;
  // Built once, on the first call. Each layout's positions and values apply only to records of
  // that layout.
  static const std::vector<DetailsRule> rules = {
      {"BatchRecVisa", {{165, 1, false, "V"}}, D::kMonthDayYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecNova", {{224, 1, false, "V"}}, D::kMonthDayYear, T::kHhMm, E::kCardNumber},
      {"BatchRecCes", {{9, 2, true, "31"}, {9, 2, true, "36"}}, D::kMonthDayTwoYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecNb", {{273, 9, true, "0.00"}}, D::kMonthDayYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecNvus", {{1, 2, true, "00"}}, D::kMonthDayYear, T::kNone, E::kCardNumber},
      {"BatchRecFdc", {{3, 1, true, "5"}, {2, 1, true, "2"}}, D::kMonthDigitYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecFdcn", {{1, 2, true, "31"}}, D::kMonthDayYear, T::kNone, E::kCardNumber},
      {"BatchRecTelm", {{77, 1, false, "V"}}, D::kMonthDayYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecNdc", {{336, 1, false, "V"}, {334, 2, false, "41"}}, D::kMonthDayYear, T::kHhMmSs, E::kData},
      {"BatchRecNpc", {{167, 1, false, "V"}}, D::kMonthDayYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecGsar", {{5, 2, false, "41"}}, D::kMonthDayYear, T::kHhMmSs, E::kCardNumber},
      {"BatchRecAmex", {{1, 3, false, "TAB", true}, {31, 3, true, "V"}}, D::kYearMonthDay, T::kNone,
       E::kAsStored, true},
  };
  return rules;
}

const DetailsRule& RuleFor(const BatchLayout& layout) {
  for (const DetailsRule& rule : DetailsRules()) {
    if (rule.layout == layout.name()) return rule;
  }
  // Every layout has a rule; a new layout without one shows every record.
  static const DetailsRule fallback = {"", {}, DateStyle::kMonthDayYear, TimeStyle::kHhMmSs, ExpiryStyle::kCardNumber};
  return fallback;
}

// The result always has two digits, even for a negative year: 2005 gives "05" and -1 gives "99".
std::string TwoDigitYear(int year) { return Format(static_cast<int64_t>(((year % 100) + 100) % 100), "00"); }

std::string DateText(std::string_view field, DateStyle style, int current_year) {
  const std::string d = Trim(field);
  switch (style) {
    // With current_year 2005, "0312" gives "03/12/05".
    case DateStyle::kMonthDayYear: return Mid(d, 1, 2) + "/" + Mid(d, 3, 2) + "/" + TwoDigitYear(current_year);
    case DateStyle::kMonthDayTwoYear: return Mid(d, 1, 2) + "/" + Mid(d, 3, 2) + "/" + Mid(d, 5, 2);
    case DateStyle::kYearMonthDay: return Mid(d, 3, 2) + "/" + Mid(d, 5, 2) + "/" + Mid(d, 1, 2);
    // The day is a single character: "031" gives "03/1/05".
    case DateStyle::kMonthDigitYear: return Mid(d, 1, 2) + "/" + Mid(d, 3, 1) + "/" + TwoDigitYear(current_year);
  }
  return "";
}

std::string TimeText(std::string_view field, TimeStyle style) {
  const std::string t = Trim(field);
  switch (style) {
    // "143005" gives "14:30:05"; a shorter field gives shorter pieces.
    case TimeStyle::kHhMmSs: return Mid(t, 1, 2) + ":" + Mid(t, 3, 2) + ":" + Mid(t, 5, 2);
    case TimeStyle::kHhMm: return Mid(t, 1, 2) + ":" + Mid(t, 3, 2);
    case TimeStyle::kNone: return "";
  }
  return "";
}

std::string DecipherCard(CardData* card_data, std::string_view field) {
  // Without a CardData the card cell is masked from an empty string.
  if (card_data == nullptr) return "";
  return card_data->DecryptData(QTrim(field), 0);
}

// FormDetailsRow with the row's type looked up through `lookups`.
bool FormRow(const BatchLayout& layout, std::string_view record, int64_t k, DetailsContext& context,
             TransFieldReader& lookups, DetailsRow* row) {
  using R = BatchRole;
  const DetailsRule& rule = RuleFor(layout);

  // The type first: a row whose type cannot be named is not shown at all.
  const std::string_view number = layout.Field(record, R::kNumber);
  // The type is looked up before any cell is filled. A Null action or an undecodable code drops
  // the record from the grid, but the caller still counts its number.
  const DbValue action = lookups.GetTransField(number, kFieldAction);
  if (action.IsNull()) return false;
  std::string code = action.ToText();
  int error = kCodeTableOk;
  std::string type_name = GetTransTypeName(code, &error);
  if (error != kCodeTableOk) return false;

  auto& c = row->cells;
  row->record = k;
  c[0] = std::to_string(k);
  c[1] = Trim(number);
  c[2] = DateText(layout.Field(record, R::kDate), rule.date, context.current_year);
  c[3] = TimeText(layout.Field(record, R::kTime), rule.time);
  std::string card;
  // Amex cards are already plain in the deciphered buffer; other layouts store them enciphered.
  if (rule.amex) {
    card = Trim(layout.Field(record, R::kCardNumber));
  } else {
    card = DecipherCard(context.card_data, layout.Field(record, R::kCardNumber));
  }
  c[4] = MaskCardNumber(card);
  // The plain card number must not outlive the masking.
  Wipe(card);
  const std::string_view expiry = layout.Field(record, R::kExpiryDate);
  switch (rule.expiry) {
    case ExpiryStyle::kCardNumber:
      c[5] = context.card_data == nullptr ? "" : context.card_data->DecryptCardNumber(QTrim(expiry));
      break;
    case ExpiryStyle::kData: c[5] = DecipherCard(context.card_data, expiry); break;
    case ExpiryStyle::kAsStored: c[5] = std::string(expiry); break;
  }
  const std::string_view approval = layout.Field(record, R::kGridApproval);
  // The Amex approval keeps its stored spacing; other layouts' approvals are trimmed.
  c[6] = rule.amex ? std::string(approval) : Trim(approval);
  c[7] = DetailsAmountText(layout.Field(record, R::kGridAmount), rule.amex);
  c[8] = std::move(type_name);
  return true;
}

}  // namespace

// "VISA1.ENC" gives "VISA". "1VISA" gives "" and true, because a digit in the first place still
// counts. "ABCDEF1" gives false and a cleared code.
bool ProcessorOfSettlementFile(std::string_view FileName, std::string* code) {
  if (Contains(FileName, "AMX")) {
    *code = "AMEX";
    return true;
  }
  const size_t limit = std::min<size_t>(5, FileName.size());
  for (size_t i = 0; i < limit; ++i) {
    if (FileName[i] >= '0' && FileName[i] <= '9') {
      *code = std::string(FileName.substr(0, i));
      return true;
    }
  }
  code->clear();
  return false;
}

bool DetailsRecordHidden(const BatchLayout& layout, std::string_view record) {
  for (const HiddenWhen& when : RuleFor(layout).hidden) {
    std::string field = Mid(record, when.pos, when.width);
    if (when.trimmed) field = Trim(field);
    // For the Amex rule, a "TAB" record compares equal, and equal != true is false, so it stays.
    // Any other record type is hidden, and so is a TAB record whose trimmed void field is "V".
    if ((field == when.value) != when.when_differs) return true;
  }
  return false;
}

std::string DetailsAmountText(std::string_view field, bool in_cents) {
  if (in_cents) {
    // Whole cents to currency, rounded half away from zero.
    const int64_t units = Currency::Parse(field).units();
    // Integer division truncates toward zero, so the half-unit bias takes the amount's sign to
    // round negative amounts away from zero too.
    const int64_t cents_units = (units + (units < 0 ? -50 : 50)) / 100;
    return Format(Currency::FromUnits(cents_units), "#####.00");
  }
  const std::string amount = Trim(field);
  // Non-numeric text, a blank field included, is shown trimmed and unformatted.
  if (!IsNumeric(amount)) return amount;
  return Format(Currency::Parse(amount), "###0.00");
}

bool FormDetailsRow(const BatchLayout& layout, std::string_view record, int64_t k, DetailsContext& context,
                    DetailsRow* row) {
  // Each call opens its own lookup connection, whereas DetailsRowReader shares one connection
  // across a whole file.
  TransFieldReader lookups(context.product_path);
  return FormRow(layout, record, k, context, lookups, row);
}

// The context is copied, but the layout is held by reference.
DetailsRowReader::DetailsRowReader(const std::string& path, const BatchLayout& layout, const DetailsContext& context)
    : layout_(layout), context_(context), lookups_(context.product_path), file_(layout) {
  if (RuleFor(layout).amex) {
    // A file that cannot be deciphered is shown as it lies. Records are
    // those the totals count: as a plain file lays them out, one a line
    // when it lies enciphered.
    const size_t length = static_cast<size_t>(layout.record_length());
    if ((context.card_data == nullptr || !context.card_data->ReadBatchFileAtRest(path, &plain_, nullptr, length)) &&
        !ReadWholeFile(path, &plain_)) {
      // Neither read worked: record_count_ stays 0, so NextSlice forms no rows.
      return;
    }
    image_ = std::make_unique<BatchImage>(layout, plain_);
    // Counted over the in-memory image, so the count matches the records that image_ yields.
    record_count_ = image_->RecordCount();
    return;
  }
  // Open returns 0 on success; any other value leaves the count at 0 and the reader yields
  // nothing.
  if (file_.Open(path) == 0) record_count_ = file_.RecordCount();
}

// plain_ may hold deciphered card numbers.
DetailsRowReader::~DetailsRowReader() { Wipe(plain_); }

bool DetailsRowReader::NextRecord(std::string_view* record) {
  // next_ is the 1-based number of the record about to be read. Reading stops once it passes the
  // count, even if the reader could go on.
  if (ended_ || next_ > record_count_) return false;
  // Once a read fails, ended_ stays set and no later call reads again.
  ended_ = !(image_ ? image_->Next(record) : file_.Next(record));
  return !ended_;
}

bool DetailsRowReader::NextSlice(std::vector<DetailsRow>* rows) {
  std::string_view record;
  // next_ advances for hidden and dropped records too, so each row's number is its place in the
  // file.
  for (int64_t read = 0; read < kRecordsPerSlice && NextRecord(&record); ++read, ++next_) {
    if (DetailsRecordHidden(layout_, record)) continue;
    DetailsRow row;
    if (FormRow(layout_, record, next_, context_, lookups_, &row)) rows->push_back(std::move(row));
  }
  // The slice's read transaction is ended before its rows are handed over, even when the slice
  // formed no row.
  lookups_.EndReadTransaction();
  // False once a read failed or every counted record was read.
  return !ended_ && next_ <= record_count_;
}

DetailsLoad LoadDetailsRows(const std::string& path, const BatchLayout& layout, DetailsContext& context) {
  DetailsRowReader reader(path, layout, context);
  DetailsLoad load;
  load.record_count = reader.RecordCount();
  // An upper bound, since hidden and dropped records make no row.
  load.rows.reserve(static_cast<size_t>(load.record_count));
  // NextSlice appends as it goes, so the loop body has nothing to do.
  while (reader.NextSlice(&load.rows)) {
  }
  return load;
}

int CurrentLocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is POSIX, and tm_year counts years from 1900.
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace pellmark
