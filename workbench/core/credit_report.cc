#include "workbench/core/credit_report.h"

#include <cstdio>

#include "cardprotect/card_data.h"
#include "cardprotect/card_mask.h"
#include "cardprotect/wipe.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/code_tables.h"
#include "settlement/dbio.h"
#include "settlement/indeterminate_batch.h"

namespace pellmark {
namespace {

// One part of the report's void test: the field at (pos, width), trimmed or
// not, equals `value`.
struct VoidPart {
  int pos;
  int width;
  bool trimmed;
  std::string_view value;
};

struct VoidTest {
  std::string_view layout;
  std::vector<VoidPart> parts;  // all must hold
};

// The report's own void tests. They differ from the details grid's, which
// leaves records out where this report prints them as "Void".
const std::vector<VoidTest>& VoidTests() {
  static const std::vector<VoidTest> tests = {
      {"BatchRecVisa", {{165, 1, false, "V"}}},
      {"BatchRecNova", {{224, 1, false, "V"}}},
      {"BatchRecCes", {{9, 2, false, "31"}, {277, 9, true, "0.00"}}},
      {"BatchRecFdc", {{2, 1, false, "2"}, {3, 1, false, "5"}}},
      {"BatchRecNb", {{5, 2, false, "31"}, {273, 9, true, "0.00"}}},
      {"BatchRecFdcn", {{1, 2, false, "31"}, {269, 8, true, "0.00"}}},
      {"BatchRecNpc", {{167, 1, false, "V"}}},
      {"BatchRecGsar", {{5, 2, false, "41"}}},
      {"BatchRecNdc", {{336, 1, false, "V"}}},
      {"BatchRecTelm", {{77, 1, false, "V"}}},
      {"BatchRecNvus", {{1, 2, false, "00"}, {67, 8, true, "0.00"}}},
  };
  return tests;
}

const VoidTest* VoidTestFor(const BatchLayout& layout) {
  for (const VoidTest& test : VoidTests()) {
    if (test.layout == layout.name()) return &test;
  }
  return nullptr;
}

BatchReportRow FormRow(const BatchLayout& layout, std::string_view record, const CreditReportSource& source,
                       TransFieldReader& lookups) {
  using R = BatchRole;
  BatchReportRow row;
  row[0] = std::string(layout.Field(record, R::kTxnId));
  row[1] = CreditReportDate(layout.Field(record, R::kDate));
  std::string card;
  if (source.card_data != nullptr) {
    card = source.card_data->DecryptCardNumber(Trim(layout.Field(record, R::kCardNumber)));
    row[4] = source.card_data->DecryptCardNumber(Trim(layout.Field(record, R::kExpiryDate)));
  }
  row[2] = GetCardType(card);
  row[3] = MaskCardNumber(card);
  Wipe(card);
  row[5] = std::string(layout.Field(record, R::kApprovalCode));
  row[6] = std::string(layout.Field(record, R::kReportAmount));
  if (CreditReportVoided(layout, record)) {
    row[7] = "Void";
  } else {
    std::string code = lookups.GetTransField(layout.Field(record, R::kNumber), kFieldAction).ToText();
    // A code too large to name leaves the column empty; the line still prints.
    row[7] = GetTransTypeName(code);
  }
  return row;
}

}  // namespace

std::string ReportDateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, ((year % 100) + 100) % 100);
  return text;
}

std::string CreditReportDate(std::string_view field) {
  std::string date;
  for (size_t i = 0; i < field.size(); i += 2) {
    if (i > 0) date += '/';
    date += field.substr(i, 2);
  }
  return date;
}

bool CreditReportVoided(const BatchLayout& layout, std::string_view record) {
  const VoidTest* test = VoidTestFor(layout);
  if (test == nullptr) return false;
  for (const VoidPart& part : test->parts) {
    std::string field = Mid(record, part.pos, part.width);
    if (part.trimmed) field = Trim(field);
    if (field != part.value) return false;
  }
  return true;
}

BatchReportData BuildCreditReport(const CreditReportSource& source) {
  BatchReportData data;
  data.heading = source.CurrentProcessor + " Batch Report";
  data.current_date = source.current_date;

  const BatchLayout* layout = LayoutForProcessor(source.CurrentProcessor);
  if (layout == nullptr || VoidTestFor(*layout) == nullptr) return data;
  BatchFileReader reader(*layout);
  if (reader.Open(source.CurrentBatchFile) != 0) return data;
  // Every line's action through one connection, in short read transactions.
  TransFieldReader lookups(source.ProductPath);
  std::string_view record;
  while (reader.Next(&record)) data.rows.push_back(FormRow(*layout, record, source, lookups));
  lookups.EndReadTransaction();

  // The net total is the same for every line, so one count serves them all.
  if (!data.rows.empty()) {
    TlrIndeterminateBatch gIndBatch(source.card_data);
    gIndBatch.setProcessor(source.CurrentProcessor);
    if (gIndBatch.GetIndBatchTotal(source.CurrentBatchFile)) data.total = gIndBatch.Balance();
  }
  return data;
}

}  // namespace pellmark
