/*
 * Tests BuildCreditReport, which prints one line for each whole record of a non-Amex batch file,
 * along with CreditReportVoided, CreditReportDate and ReportDateText. AllPlaces lists field
 * positions typed in separately from the program's layouts, so the report is checked against an
 * independent table. Put writes padded values into records at those places. The fixture installs a
 * product folder and keys a CardData, and Source builds the report's input with a fixed current
 * date.
 */
#include "workbench/core/credit_report.h"

#include <gtest/gtest.h>

#include "platform/dao.h"
#include "platform/vb.h"
#include "testing/batch_builder.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

constexpr char kCard[] = "4111111111111111";
constexpr char kMaskedCard[] = "4111........1111";

// Where the report finds its fields in each layout: (position, width) pairs
// typed in from the record layouts, apart from the program's tables.
struct Place {
  // pos is 1-based; width is in characters.
  int pos;
  int width;
};
struct ReportPlaces {
  const char* processor;
  int record_length;
  // Each Place is where that field lies in a record of record_length bytes.
  Place txnid, date, card, expiry, auth, amount, number;
  // Writing these makes the record one the report prints as "Void".
  std::vector<std::pair<Place, const char*>> void_mark;
};

const std::vector<ReportPlaces>& AllPlaces() {
  // Built once on first use. Every layout has 512-byte records except TELM and NVUS, which have
  // 256.
  static const std::vector<ReportPlaces> places = {
      {"VISA", 512, {231, 10}, {135, 4}, {10, 110}, {266, 76}, {129, 6}, {181, 12}, {416, 10}, {{{165, 1}, "V"}}},
      {"HPTS", 512, {231, 10}, {135, 4}, {10, 110}, {266, 76}, {129, 6}, {181, 12}, {416, 10}, {{{165, 1}, "V"}}},
      {"NOVA", 512, {212, 10}, {204, 4}, {3, 110}, {113, 76}, {198, 6}, {189, 9}, {308, 10}, {{{224, 1}, "V"}}},
      {"CES", 512, {395, 10}, {292, 6}, {11, 110}, {121, 76}, {286, 6}, {277, 9}, {405, 10},
       {{{9, 2}, "31"}, {{277, 9}, "0.00"}}},
      {"FDC", 512, {361, 10}, {285, 3}, {4, 110}, {114, 76}, {279, 6}, {270, 9}, {409, 10},
       {{{2, 1}, "2"}, {{3, 1}, "5"}}},
      {"NB", 512, {306, 10}, {288, 6}, {7, 110}, {117, 76}, {282, 6}, {273, 9}, {326, 10},
       {{{5, 2}, "31"}, {{273, 9}, "0.00"}}},
      {"FDCN", 512, {304, 10}, {290, 4}, {3, 110}, {113, 76}, {284, 6}, {269, 8}, {355, 10},
       {{{1, 2}, "31"}, {{269, 8}, "0.00"}}},
      {"NPC", 512, {386, 10}, {135, 6}, {10, 110}, {233, 76}, {129, 6}, {183, 12}, {396, 10}, {{{167, 1}, "V"}}},
      {"GSAR", 512, {279, 10}, {212, 6}, {10, 110}, {120, 76}, {224, 6}, {204, 8}, {289, 10}, {{{5, 2}, "41"}}},
      {"NDC", 512, {337, 10}, {250, 6}, {23, 110}, {133, 76}, {244, 6}, {209, 8}, {347, 10}, {{{336, 1}, "V"}}},
      {"TELM", 256, {187, 10}, {47, 4}, {10, 22}, {178, 4}, {41, 6}, {93, 12}, {197, 10}, {{{77, 1}, "V"}}},
      {"NVUS", 256, {95, 10}, {81, 4}, {3, 20}, {23, 4}, {75, 6}, {67, 8}, {107, 10},
       {{{1, 2}, "00"}, {{67, 8}, "0.00"}}},
  };
  return places;
}

void Put(std::string& record, Place place, std::string_view value) {
  // Overwrites the field with `value` padded to the width; an empty value blanks the field.
  record.replace(static_cast<size_t>(place.pos - 1), static_cast<size_t>(place.width),
                 PadField(value, place.width));
}

class CreditReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Install();
    card_data_ = std::make_unique<CardData>();
    install_.Key(*card_data_);
  }
  CreditReportSource Source(const std::string& processor, const std::string& file) {
    // The file's full path, the processor, the product folder, the card data and the text the
    // report shows as its current date.
    return {install_.product_dir() + file, processor, install_.product_dir(), card_data_.get(), "12/17/26"};
  }

  testing::DetailsInstall install_;
  std::unique_ptr<CardData> card_data_;
};

// Each layout: a sale, a record with the void mark (still printed, with its
// amount), and a tail shorter than a record, which is not printed.
TEST_F(CreditReportTest, LinesOfEveryLayout) {
  const std::string card = card_data_->EncryptData(kCard, 0);
  const std::string expiry = card_data_->EncryptData("1228", 0);
  ASSERT_FALSE(card.empty());
  // Type 1 in the database makes 1001's line "Sale".
  install_.WriteDatabase({"1001"}, int64_t{1});

  for (const ReportPlaces& p : AllPlaces()) {
    SCOPED_TRACE(p.processor);
    std::string sale(static_cast<size_t>(p.record_length), ' ');
    Put(sale, p.txnid, "  T0042");
    Put(sale, p.date, "121504");
    Put(sale, p.card, card);
    Put(sale, p.expiry, expiry);
    Put(sale, p.auth, "AB12");
    Put(sale, p.amount, " 12.50");
    Put(sale, p.number, "1001");
    std::string voided = sale;
    for (const auto& [place, value] : p.void_mark) Put(voided, place, value);
    const std::string file = std::string(p.processor) + "1.ENC";
    // The 100-byte tail is shorter than any record, so only two lines are printed.
    install_.folder().WriteProductFile(file, sale + voided + std::string(100, 'x'));

    const BatchReportData data = BuildCreditReport(Source(p.processor, file));
    EXPECT_EQ(data.heading, std::string(p.processor) + " Batch Report");
    EXPECT_EQ(data.current_date, "12/17/26");
    ASSERT_EQ(data.rows.size(), 2u);

    // A card field too narrow for ciphertext cannot be deciphered.
    const bool wide = p.card.width >= static_cast<int>(card.size());
    // The date field keeps only as much of "121504" as fits its width: three characters give
    // "12/1" and four give "12/15".
    const std::string date = p.date.width == 3 ? "12/1" : p.date.width == 4 ? "12/15" : "12/15/04";
    // The transaction id, authorization and amount keep their padding to the field widths. "Visa"
    // is the issuer read from the deciphered card.
    BatchReportRow expected = {PadField("  T0042", 10),
                               date,
                               wide ? "Visa" : "UnKn",
                               wide ? kMaskedCard : "",
                               wide ? "1228" : "",
                               PadField("AB12", 6),
                               PadField(" 12.50", p.amount.width),
                               "Sale"};
    EXPECT_EQ(data.rows[0], expected);
    BatchReportRow expected_void = expected;
    expected_void[7] = "Void";
    // Marks that overwrite the amount show the amount they leave.
    for (const auto& [place, value] : p.void_mark) {
      if (place.pos == p.amount.pos) expected_void[6] = PadField(value, p.amount.width);
    }
    EXPECT_EQ(data.rows[1], expected_void);
  }
}

TEST_F(CreditReportTest, VoidTestNeedsEveryPart) {
  struct Case {
    const char* processor;
    std::vector<std::pair<Place, const char*>> fields;
    bool voided;
  };
  const std::vector<Case> cases = {
      {"VISA", {{{165, 1}, "V"}}, true},
      {"VISA", {{{165, 1}, "v"}}, false},
      {"CES", {{{9, 2}, "31"}, {{277, 9}, "0.00"}}, true},
      {"CES", {{{9, 2}, "31"}, {{277, 9}, "   0.00"}}, true},  // the amount is compared trimmed
      {"CES", {{{9, 2}, "31"}, {{277, 9}, "5.00"}}, false},
      {"CES", {{{9, 2}, "54"}, {{277, 9}, "0.00"}}, false},
      {"FDC", {{{2, 1}, "2"}, {{3, 1}, "5"}}, true},
      {"FDC", {{{2, 1}, "2"}, {{3, 1}, "4"}}, false},
      {"NB", {{{5, 2}, "31"}, {{273, 9}, "0.00"}}, true},
      {"NB", {{{5, 2}, "31"}, {{273, 9}, "0"}}, false},
      {"FDCN", {{{1, 2}, "31"}, {{269, 8}, "0.00"}}, true},
      {"NVUS", {{{1, 2}, "00"}, {{67, 8}, "0.00"}}, true},
      {"NVUS", {{{1, 2}, "00"}, {{67, 8}, "1.00"}}, false},
      {"GSAR", {{{5, 2}, "41"}}, true},
      {"GSAR", {{{5, 2}, "40"}}, false},
      {"NDC", {{{336, 1}, "V"}}, true},
      {"NDC", {{{335, 1}, "V"}}, false},
      {"NPC", {{{167, 1}, "V"}}, true},
      {"NPC", {{{165, 1}, "V"}}, false},
      {"TELM", {{{77, 1}, "V"}}, true},
      {"NOVA", {{{224, 1}, "V"}}, true},
      {"AMEX", {{{31, 3}, "V"}}, false},  // not a layout of this report
  };
  // Each record is blank apart from the given parts; a mark of several parts voids only when every
  // part is present.
  for (const Case& c : cases) {
    const BatchLayout& layout = *LayoutForProcessor(c.processor);
    std::string record(static_cast<size_t>(layout.record_length()), ' ');
    for (const auto& [place, value] : c.fields) Put(record, place, value);
    // The case index comes from its place in the vector.
    EXPECT_EQ(CreditReportVoided(layout, record), c.voided) << c.processor << " case " << (&c - cases.data());
  }
}

TEST_F(CreditReportTest, DatePiecesAndReportDate) {
  // Slashes go after every two characters, so "125" gives "12/5"; fields too short for that are
  // shown as given.
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"1215", "12/15"}, {"121504", "12/15/04"}, {"125", "12/5"}, {"", ""}, {"1 ", "1 "}};
  for (const auto& [field, shown] : dates) EXPECT_EQ(CreditReportDate(field), shown) << field;

  struct Day {
    int year, month, day;
    const char* text;
  };
  // Only the last two digits of the year are shown, so 2105 gives "05".
  for (const Day& d : {Day{2026, 12, 17, "12/17/26"}, Day{2000, 1, 2, "01/02/00"}, Day{1999, 12, 31, "12/31/99"},
                       Day{2105, 7, 4, "07/04/05"}}) {
    EXPECT_EQ(ReportDateText(d.year, d.month, d.day), d.text);
  }
}

TEST_F(CreditReportTest, ActionsFromTheDatabaseAndTheNetTotal) {
  // Sale 12.50 and 7.25, a voided 3.00 and a transaction the database lacks.
  std::string batch = testing::BuildSampleBatch("VISA", {{"54", "12.50", "1001"},
                                                         {"54", "7.25", "1002"},
                                                         {"54", "3.00", "1003", true},
                                                         {"54", "1.00", "1004"}});
  // These places fall inside the first 512-byte record, so only its card and expiry become blank.
  Put(batch, {10, 110}, "");  // the first record's card and expiry blank
  Put(batch, {266, 76}, "");
  ASSERT_NE(Trim(batch.substr(512 + 9, 110)), "");  // the second one's holds the builder's pattern
  install_.folder().WriteProductFile("VISA1.ENC", batch);
  {
    testing::ProductDbBuilder db(install_.db_path());
    db.AddTransaction("Trans", "1001", int64_t{1});
    db.AddTransaction("Trans", "1002", std::string("2"));
    db.AddTransaction("Trans", "1003", int64_t{1});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  const uint64_t opens = Database::OpenCount();
  const BatchReportData data = BuildCreditReport(Source("VISA", "VISA1.ENC"));
  // Every line's action through one connection, not one per line.
  EXPECT_EQ(Database::OpenCount() - opens, 1u);
  ASSERT_EQ(data.rows.size(), 4u);
  EXPECT_EQ(data.rows[0][7], "Sale");
  // The action is read from the database's type, stored as the number 1 or the text "2". The
  // voided record prints "Void" whatever its type, and 1004, which the database lacks, prints
  // "Unkn".
  EXPECT_EQ(data.rows[1][7], "Credit");  // stored as text
  EXPECT_EQ(data.rows[2][7], "Void");
  EXPECT_EQ(data.rows[3][7], "Unkn");
  // Blank card fields, and ones that do not decipher: no card, no expiry,
  // an unknown issuer.
  for (int i : {0, 1}) {
    EXPECT_EQ(data.rows[i][2], "UnKn");
    EXPECT_EQ(data.rows[i][3], "");
    EXPECT_EQ(data.rows[i][4], "");
  }
  // The amounts of the lines that are not void are added together: 12.50 + 7.25 + 1.00 gives
  // 20.75.
  EXPECT_EQ(data.total, "20.75");
}

TEST_F(CreditReportTest, NoLinesWithoutALayoutOrAFile) {
  install_.folder().WriteProductFile("AMX1.ENC", testing::BuildSampleBatch("AMEX", {{"05", "100", "1"}}));
  install_.folder().WriteProductFile("XYZ1.ENC", std::string(512, ' '));
  install_.folder().WriteProductFile("VISA2.ENC", std::string(511, ' '));
  struct Case {
    const char* processor;
    const char* file;
  };
  // AMEX and XYZ have no layout for this report, VISA9.ENC does not exist, and VISA2.ENC is one
  // byte short of a record. Each gives no lines and an empty total but keeps the heading.
  for (const Case& c : {Case{"AMEX", "AMX1.ENC"}, Case{"XYZ", "XYZ1.ENC"}, Case{"VISA", "VISA9.ENC"},
                        Case{"VISA", "VISA2.ENC"}}) {
    const BatchReportData data = BuildCreditReport(Source(c.processor, c.file));
    EXPECT_TRUE(data.rows.empty()) << c.file;
    EXPECT_EQ(data.total, "") << c.file;
    EXPECT_EQ(data.heading, std::string(c.processor) + " Batch Report");
  }
  // Reading a missing file does not create it.
  EXPECT_FALSE(install_.folder().ProductFileExists("VISA9.ENC"));
}

}  // namespace
}  // namespace pellmark
