/*
 * Builds fixed-width settlement records and whole batch files from hand-entered layout tables.
 * Each layout lists its processor codes, its record length, a width list by field number, role
 * places by stated position and width, and the fields and values of its void mark. Find picks the
 * layout for a code, and Put writes each value into a blank-filled record; the record builders,
 * the void marking and the sample batch all go through those two. Failures are reported with
 * gtest's ADD_FAILURE, which marks the running test failed but lets the builder go on.
 */
#include "testing/batch_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace pellmark::testing {
namespace {

// One role's place as the layout description states it: a 1-based position and a width in bytes.
struct RolePlace {
  std::string_view role;
  int position;
  int width;
};

// One record layout. The pairs in `void_mark` index the width list from 1, and an empty value
// blanks that field.
struct Layout {
  std::vector<std::string_view> processors;
  int length;
  std::vector<int> widths;
  std::vector<RolePlace> roles;  // role name, position, width
  std::vector<std::pair<int, std::string_view>> void_mark;  // field number, value
};

// Typed in from the layout descriptions: widths as listed, roles by their
// stated position and width (not derived from the widths).
const std::vector<Layout>& Layouts() {
  // Built once on first use, as a function-local static, and never changed afterwards. The roles
  // are not checked against the widths. In VISA, field 17 by the widths starts at 165, the same
  // place the "void" role states, so the void mark {17, "V"} lands on that role.
  static const std::vector<Layout> layouts = {
      {{"VISA", "FTMS", "MVRK", "LYNK", "IPGS", "MPS", "FHAW", "HPTS"}, 512,
       {5, 2, 1, 1, 110, 1, 1, 1, 4, 2, 6, 4, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25,
        10, 16, 9, 76, 1, 2, 2, 12, 6, 1, 1, 6, 6, 4, 1, 6, 2, 12, 12, 10, 2, 1, 84},
       {{"code", 6, 2}, {"card", 10, 110}, {"approval", 129, 6}, {"date", 135, 4},
        {"time", 139, 6}, {"void", 165, 1}, {"amount", 169, 12}, {"report_amount", 181, 12},
        {"txnid", 231, 10}, {"extra", 257, 9}, {"expiry", 266, 76}, {"number", 416, 10}},
       {{17, "V"}}},
      {{"NOVA"}, 512,
       {1, 1, 110, 76, 9, 6, 4, 4, 10, 1, 1, 1, 9, 1, 4, 1, 15, 4, 9, 1, 1, 2, 2, 16, 9, 9, 10, 195},
       {{"code", 2, 1}, {"card", 3, 110}, {"expiry", 113, 76}, {"amount", 189, 9},
        {"approval", 198, 6}, {"date", 204, 4}, {"time", 208, 4}, {"txnid", 212, 10},
        {"void", 224, 1}, {"number", 308, 10}},
       {{12, "V"}}},
      {{"CES"}, 512,
       {8, 2, 110, 76, 80, 9, 6, 6, 6, 10, 1, 1, 15, 4, 1, 1, 9, 1, 16, 9, 9, 1, 2, 2, 9, 10, 10, 97, 1},
       {{"code", 9, 2}, {"card", 11, 110}, {"expiry", 121, 76}, {"amount", 277, 9},
        {"approval", 286, 6}, {"date", 292, 6}, {"time", 298, 6}, {"extra", 363, 9},
        {"txnid", 395, 10}, {"number", 405, 10}},
       {{2, "31"}, {6, "0.00"}}},
      {{"FDC"}, 512,
       {1, 1, 1, 110, 76, 80, 9, 6, 3, 4, 8, 3, 1, 1, 9, 5, 25, 1, 15, 1, 10, 9, 9, 20, 10, 94},
       {{"void_part", 2, 1}, {"code", 3, 1}, {"card", 4, 110}, {"expiry", 114, 76},
        {"amount", 270, 9}, {"approval", 279, 6}, {"date", 285, 3}, {"time", 292, 8},
        {"grid_approval", 344, 1}, {"txnid", 361, 10}, {"number", 409, 10}},
       {{2, "2"}, {3, "5"}, {15, ""}, {16, ""}}},
      {{"NB"}, 512,
       {4, 2, 110, 76, 80, 9, 6, 6, 4, 8, 10, 8, 2, 10, 6, 5, 1, 1, 1, 163},
       {{"code", 5, 2}, {"card", 7, 110}, {"expiry", 117, 76}, {"amount", 273, 9},
        {"approval", 282, 6}, {"date", 288, 6}, {"time", 298, 8}, {"txnid", 306, 10},
        {"extra", 316, 8}, {"condition", 324, 2}, {"number", 326, 10}},
       {{2, "31"}, {6, "0.00"}}},
      {{"FDCN"}, 512,
       {2, 110, 76, 40, 25, 6, 9, 8, 7, 6, 4, 10, 10, 1, 1, 1, 1, 23, 8, 1, 1, 1, 1, 1, 1, 10, 1, 147},
       {{"code", 1, 2}, {"card", 3, 110}, {"expiry", 113, 76}, {"amount", 269, 8},
        {"approval", 284, 6}, {"date", 290, 4}, {"txnid", 304, 10}, {"number", 355, 10}},
       {{1, "31"}, {8, "0.00"}}},
      {{"NPC"}, 512,
       {5, 2, 1, 1, 110, 1, 1, 1, 4, 2, 6, 6, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25, 76, 10,
        17, 9, 8, 9, 1, 2, 2, 12, 6, 1, 10, 10, 107},
       {{"code", 6, 2}, {"card", 10, 110}, {"approval", 129, 6}, {"date", 135, 6},
        {"time", 141, 6}, {"void", 167, 1}, {"amount", 171, 12}, {"report_amount", 183, 12},
        {"expiry", 233, 76}, {"extra", 336, 9}, {"txnid", 386, 10}, {"number", 396, 10}},
       {{17, "V"}}},
      {{"GSAR"}, 512,
       {4, 2, 1, 2, 110, 76, 8, 8, 6, 6, 6, 2, 2, 1, 3, 2, 8, 8, 6, 9, 8, 10, 10, 214},
       {{"code", 5, 2}, {"card", 10, 110}, {"expiry", 120, 76}, {"amount", 196, 8},
        {"report_amount", 204, 8}, {"date", 212, 6}, {"time", 218, 6}, {"approval", 224, 6},
        {"txnid", 279, 10}, {"number", 289, 10}},
       {{2, "41"}}},
      {{"NDC"}, 512,
       {4, 6, 12, 110, 76, 8, 8, 8, 4, 4, 3, 6, 6, 6, 6, 30, 30, 1, 4, 1, 2, 1, 10, 10, 156},
       {{"card", 23, 110}, {"expiry", 133, 76}, {"amount", 209, 8}, {"approval", 244, 6},
        {"date", 250, 6}, {"time", 256, 6}, {"code", 334, 2}, {"void", 336, 1},
        {"txnid", 337, 10}, {"number", 347, 10}},
       {{22, "V"}}},
      {{"TELM"}, 256,
       {5, 2, 1, 1, 22, 1, 1, 1, 4, 2, 6, 4, 6, 1, 15, 4, 1, 2, 1, 12, 12, 12, 1, 25, 10, 16,
        9, 4, 1, 2, 2, 10, 10, 50},
       {{"code", 6, 2}, {"card", 10, 22}, {"approval", 41, 6}, {"date", 47, 4},
        {"time", 51, 6}, {"void", 77, 1}, {"amount", 81, 12}, {"report_amount", 93, 12},
        {"expiry", 178, 4}, {"txnid", 187, 10}, {"number", 197, 10}},
       {{17, "V"}}},
      {{"NVUS"}, 256, {2, 20, 4, 40, 8, 6, 4, 10, 10, 1, 1, 10, 140},
       {{"code", 1, 2}, {"card", 3, 20}, {"expiry", 23, 4}, {"amount", 67, 8},
        {"approval", 75, 6}, {"date", 81, 4}, {"txnid", 95, 10}, {"number", 107, 10}},
       {{1, "00"}, {5, "0.00"}}},
      {{"AMEX"}, 200,
       {3, 6, 2, 19, 3, 2, 8, 3, 8, 6, 6, 4, 9, 6, 4, 20, 18, 2, 23, 10, 6, 30, 2},
       {{"type", 1, 3}, {"seq", 4, 6}, {"card", 12, 19}, {"void", 31, 3}, {"code", 34, 2},
        {"amount", 36, 8}, {"approval", 55, 6}, {"date", 61, 6}, {"number", 71, 9},
        {"expiry", 86, 4}, {"txnid", 153, 10}},
       {{5, "V"}}},
  };
  return layouts;
}

// Scans every layout's codes in order, and the first layout that lists `processor` wins. The
// returned pointer stays valid because the table is never changed.
const Layout* Find(std::string_view processor) {
  for (const Layout& layout : Layouts()) {
    for (std::string_view code : layout.processors) {
      if (code == processor) return &layout;
    }
  }
  return nullptr;
}

// Writes `value` at 1-based `position`, cut to `width` or padded with blanks: "A1" put into width
// 6 becomes "A1    ". The record keeps its length as long as position - 1 + width fits inside it.
void Put(std::string* record, int position, int width, std::string_view value) {
  std::string padded(value.substr(0, static_cast<size_t>(width)));
  padded.resize(static_cast<size_t>(width), ' ');
  record->replace(static_cast<size_t>(position - 1), static_cast<size_t>(width), padded);
}

// True only for a non-empty key made of digits alone. "17" is a field number, while "" falls
// through to the role lookup and fails there.
bool IsFieldNumber(std::string_view key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
}

// Zero-padded decimal: Digits(7, 6) gives "000007". A value with more digits than `width` comes
// out longer rather than cut; Put then cuts it to the field.
std::string Digits(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

}  // namespace

int BuilderRecordLength(std::string_view processor) {
  const Layout* layout = Find(processor);
  return layout == nullptr ? 0 : layout->length;
}

int BuilderFieldCount(std::string_view processor) {
  const Layout* layout = Find(processor);
  return layout == nullptr ? 0 : static_cast<int>(layout->widths.size());
}

// Sums the widths of the fields before `field`, so VISA field 3 starts at 1 + 5 + 2 = 8. Returns 0
// for an unknown processor or a field outside 1..count.
int BuilderFieldPosition(std::string_view processor, int field) {
  const Layout* layout = Find(processor);
  if (layout == nullptr || field < 1 || field > static_cast<int>(layout->widths.size())) return 0;
  int position = 1;
  for (int i = 0; i < field - 1; ++i) position += layout->widths[static_cast<size_t>(i)];
  return position;
}

int BuilderFieldWidth(std::string_view processor, int field) {
  const Layout* layout = Find(processor);
  if (layout == nullptr || field < 1 || field > static_cast<int>(layout->widths.size())) return 0;
  return layout->widths[static_cast<size_t>(field - 1)];
}

// Returns the first role of that name in the table. The pair (0, 0) means the role is missing,
// since no listed role has width 0.
std::pair<int, int> BuilderRolePlace(std::string_view processor, std::string_view role) {
  const Layout* layout = Find(processor);
  if (layout == nullptr) return {0, 0};
  for (const RolePlace& place : layout->roles) {
    if (place.role == role) return {place.position, place.width};
  }
  return {0, 0};
}

std::string BuildBatchRecord(std::string_view processor, const BatchFields& fields) {
  const Layout* layout = Find(processor);
  if (layout == nullptr) {
    ADD_FAILURE() << "no layout for processor " << processor;
    return "";
  }
  // A blank record of the layout's length, so every field not given stays blank.
  std::string record(static_cast<size_t>(layout->length), ' ');
  // Written before the fields so that a given field 23 (positions 199-200 of the 200-byte AMEX
  // layout) overwrites the CR LF.
  if (processor == "AMEX") Put(&record, 199, 2, "\r\n");
  // std::map visits keys in sorted order, with digits before letters. Where a field number and a
  // role name cover the same bytes, the role name's value is written last and stays. An unknown
  // key fails the test and is skipped, and the rest of the record is still built.
  for (const auto& [key, value] : fields) {
    if (IsFieldNumber(key)) {
      int field = std::atoi(key.c_str());
      int width = BuilderFieldWidth(processor, field);
      if (width == 0) {
        ADD_FAILURE() << processor << " has no field " << key;
        continue;
      }
      Put(&record, BuilderFieldPosition(processor, field), width, value);
    } else {
      auto [position, width] = BuilderRolePlace(processor, key);
      if (width == 0) {
        ADD_FAILURE() << processor << " has no role " << key;
        continue;
      }
      Put(&record, position, width, value);
    }
  }
  return record;
}

std::string BuildBatchFile(std::string_view processor, const std::vector<BatchFields>& records) {
  std::string out;
  // A record that failed to build adds nothing, so every later record is shifted off its
  // record-length offset.
  for (const BatchFields& fields : records) out += BuildBatchRecord(processor, fields);
  return out;
}

std::string MarkVoided(std::string_view processor, std::string record) {
  const Layout* layout = Find(processor);
  // Only a whole record of the layout's length is marked. Otherwise the test fails and the record
  // comes back unchanged.
  if (layout == nullptr || static_cast<int>(record.size()) != layout->length) {
    ADD_FAILURE() << "cannot void a record of " << processor;
    return record;
  }
  // Each mark value goes to its field by the width list, not by role. FDC's empty values blank
  // fields 15 and 16, and CES writes "31" into field 2 and "0.00", padded, into field 6.
  for (const auto& [field, value] : layout->void_mark) {
    Put(&record, BuilderFieldPosition(processor, field), BuilderFieldWidth(processor, field), value);
  }
  return record;
}

std::string BuildSampleBatch(std::string_view processor, const std::vector<SampleTxn>& txns) {
  const bool amex = processor == "AMEX";
  std::string out;
  // Sequence numbers run across the whole AMEX file. With two transactions they are TFH 1, TBH 2,
  // the TABs 3 and 4, TBT 5 and TFS 6.
  long seq = 0;
  if (amex) {
    std::string header = BuildBatchRecord(processor, {{"type", "TFH"}, {"seq", Digits(++seq, 6)}});
    // Placed by position because no role covers the creation date. It spans field 3 and the start
    // of field 4.
    Put(&header, 10, 6, "240315");  // creation date YYMMDD
    out += header;
    out += BuildBatchRecord(processor, {{"type", "TBH"}, {"seq", Digits(++seq, 6)}});
  }
  long sales = 0, credits = 0, sales_sum = 0, credits_sum = 0;
  int index = 0;
  for (const SampleTxn& txn : txns) {
    ++index;
    // A test card pattern: recognisable, never a real card number.
    std::string card = amex ? "37" + Digits(1000000000000L + index, 13) : "";
    // These are the defaults for every layout. The AMEX branch overwrites the type, seq and card,
    // and replaces the date with its six-digit form.
    BatchFields fields = {{"code", txn.code}, {"amount", txn.amount}, {"number", txn.number},
                          {"approval", "A" + Digits(index, 5)}, {"date", "0315"},
                          {"txnid", Digits(900000 + index, 10)}};
    if (amex) {
      fields["type"] = "TAB";
      fields["seq"] = Digits(++seq, 6);
      fields["card"] = card;
      fields["date"] = "240315";
      fields["expiry"] = "2712";
    } else {
      fields["card"] = "0A1B2C3D4E5F";  // hex, as the product stores enciphered card fields
    }
    std::string record = BuildBatchRecord(processor, fields);
    // A voided transaction stays in the file, marked, but it is left out of the AMEX trailer
    // counts and sums below.
    if (txn.voided) record = MarkVoided(processor, record);
    out += record;
    if (amex && !txn.voided) {
      // atol reads leading digits only, so the amount must be in whole cents: "1250" counts as
      // 1250, while "12.50" would count as 12. Code "06" counts as a credit and any other code as
      // a sale.
      long cents = std::atol(txn.amount.c_str());
      if (txn.code == "06") {
        ++credits;
        credits_sum += cents;
      } else {
        ++sales;
        sales_sum += cents;
      }
    }
  }
  if (amex) {
    std::string trailer = BuildBatchRecord(processor, {{"type", "TBT"}, {"seq", Digits(++seq, 6)}});
    // The trailer totals go in by fixed position: the sales count and sum, the credits count and
    // sum, then the count of both.
    Put(&trailer, 51, 6, Digits(sales, 6));
    Put(&trailer, 57, 12, Digits(sales_sum, 12));
    Put(&trailer, 69, 6, Digits(credits, 6));
    Put(&trailer, 75, 12, Digits(credits_sum, 12));
    Put(&trailer, 87, 6, Digits(sales + credits, 6));
    out += trailer;
    out += BuildBatchRecord(processor, {{"type", "TFS"}, {"seq", Digits(++seq, 6)}, {"3", "0001"}});
  }
  return out;
}

const std::vector<std::string>& LayoutProcessors() {
  // Built once. It holds the first code of each layout in table order, followed by each layout's
  // further codes (FTMS, MVRK and the other VISA aliases) after all the first codes.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const Layout& layout : Layouts()) out.emplace_back(layout.processors.front());
    for (const Layout& layout : Layouts()) {
      for (size_t i = 1; i < layout.processors.size(); ++i) out.emplace_back(layout.processors[i]);
    }
    return out;
  }();
  return codes;
}

}  // namespace pellmark::testing
