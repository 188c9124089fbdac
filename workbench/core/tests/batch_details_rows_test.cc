/*
 * Tests the rows of a batch file's details grid. FormDetailsRow turns one record of a processor's
 * layout into nine cells, and DetailsRecordHidden decides which records the grid leaves out.
 * DetailsAmountText and ProcessorOfSettlementFile format amounts and read file names, and
 * LoadDetailsRows reads a whole file through these. The DetailsRowsTest fixture installs a product
 * folder, keys a CardData from it, and passes that CardData, the folder and the year 2005 to every
 * call as one DetailsContext.
 */
#include "workbench/core/batch_details_rows.h"

#include <gtest/gtest.h>

#include "platform/dao.h"
#include "testing/batch_builder.h"
#include "testing/fifo.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

using testing::BatchFields;
using testing::BuildBatchRecord;
using testing::DbCell;
using testing::ProductDbBuilder;
using Cells = std::array<std::string, kDetailsColumns>;

// The plain card number the tests encipher into card fields; kMaskedCard is how a row shows it,
// with the first four and last four digits kept and dots between.
constexpr char kCard[] = "4111111111111111";
constexpr char kMaskedCard[] = "4111........1111";

class DetailsRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Install();
    card_data_ = std::make_unique<CardData>();
    install_.Key(*card_data_);
    // The year 2005 supplies the year of a date field that holds only month and day: VISA's "0412"
    // is shown as "04/12/05".
    context_ = {card_data_.get(), install_.product_dir(), 2005};
  }
  // Enciphers with the fixture's key, the way the product leaves card fields in a batch file.
  std::string Encipher(const std::string& plain) { return card_data_->EncryptData(plain, 0); }
  // Forms the row of `record` under the layout of `processor`, which must have one. `k` is the
  // record's place in the file and becomes both row.record and the first cell.
  bool Form(std::string_view processor, const std::string& record, DetailsRow* row, int64_t k = 7) {
    return FormDetailsRow(*LayoutForProcessor(processor), record, k, context_, row);
  }

  testing::DetailsInstall install_;
  std::unique_ptr<CardData> card_data_;
  DetailsContext context_;
};

// Card fields hold ciphertext; layouts whose fields are too narrow for it
// show what a failed decipher gives, an empty text.
TEST_F(DetailsRowsTest, RowOfEveryLayout) {
  const std::string card = Encipher(kCard);
  const std::string expiry = Encipher("1225");
  ASSERT_FALSE(card.empty());
  // One transaction, 1001, with the type 5; every case below shows that type as "Post-Auth" in the
  // last cell.
  install_.WriteDatabase({"1001"}, int64_t{5});

  struct Case {
    const char* processor;
    BatchFields fields;
    Cells expected;
  };
  // The number and approval carry a leading blank, which the cells drop.
  const BatchFields common = {{"number", " 1001"}, {"card", card}, {"expiry", expiry}, {"approval", " A1234"}};
  // The cases check each layout's formatting. HPTS's "abc " is no number and is shown trimmed. FDC
  // rounds "-2.255" to "-2.26", takes "Z" from grid_approval over approval, and shows a
  // three-character date as "04/1/05". FDCN and NVUS have no time cell. NPC and TELM show
  // report_amount, not amount. TELM and NVUS card fields are too narrow for ciphertext, so card
  // and expiry stay empty. AMEX takes its amount in cents, shows a year-first date, and keeps its
  // approval untrimmed.
  const std::vector<Case> cases = {
      {"VISA", {{"date", "0412"}, {"time", "143005"}, {"amount", "  12.5"}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "12.50", "Post-Auth"}},
      {"HPTS", {{"date", "0412"}, {"time", "143005"}, {"amount", "abc "}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "abc", "Post-Auth"}},
      {"NOVA", {{"date", "0412"}, {"time", "1430"}, {"amount", ".5"}},
       {"7", "1001", "04/12/05", "14:30", kMaskedCard, "1225", "A1234", "0.50", "Post-Auth"}},
      {"CES", {{"date", "041204"}, {"time", "010203"}, {"amount", "3"}},
       {"7", "1001", "04/12/04", "01:02:03", kMaskedCard, "1225", "A1234", "3.00", "Post-Auth"}},
      {"FDC", {{"date", "041"}, {"time", "14300599"}, {"amount", "-2.255"}, {"grid_approval", "Z"}},
       {"7", "1001", "04/1/05", "14:30:05", kMaskedCard, "1225", "Z", "-2.26", "Post-Auth"}},
      {"NB", {{"date", "041299"}, {"time", "14300599"}, {"amount", "1"}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "1.00", "Post-Auth"}},
      {"FDCN", {{"date", "0412"}, {"amount", "7.1"}},
       {"7", "1001", "04/12/05", "", kMaskedCard, "1225", "A1234", "7.10", "Post-Auth"}},
      {"NPC", {{"date", "041299"}, {"time", "143005"}, {"amount", "1"}, {"report_amount", "2"}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "2.00", "Post-Auth"}},
      {"GSAR", {{"date", "041299"}, {"time", "143005"}, {"amount", "9"}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "9.00", "Post-Auth"}},
      {"NDC", {{"date", "041299"}, {"time", "143005"}, {"amount", "9"}},
       {"7", "1001", "04/12/05", "14:30:05", kMaskedCard, "1225", "A1234", "9.00", "Post-Auth"}},
      {"TELM", {{"date", "0412"}, {"time", "143005"}, {"amount", "1"}, {"report_amount", "2"}},
       {"7", "1001", "04/12/05", "14:30:05", "", "", "A1234", "2.00", "Post-Auth"}},
      {"NVUS", {{"date", "0412"}, {"amount", "4"}},
       {"7", "1001", "04/12/05", "", "", "", "A1234", "4.00", "Post-Auth"}},
      {"AMEX",
       {{"type", "TAB"}, {"card", " 371234567890123"}, {"expiry", "27 2"}, {"approval", " A12 "},
        {"date", "050412"}, {"amount", "00000050"}, {"number", "1001"}},
       {"7", "1001", "04/12/05", "", "3712.......0123", "27 2", " A12  ", ".50", "Post-Auth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    BatchFields fields = c.fields;
    // AMEX brings its own card, expiry, approval and number in its own form, so the common fields
    // go only to the others. A map's insert leaves any key the case already sets.
    if (std::string_view(c.processor) != "AMEX") fields.insert(common.begin(), common.end());
    DetailsRow row;
    ASSERT_TRUE(Form(c.processor, BuildBatchRecord(c.processor, fields), &row));
    EXPECT_EQ(row.record, 7);
    EXPECT_EQ(row.cells, c.expected);
  }
}

// The last cell comes from the type the database stores for the record's Number, whether it is
// stored as a number or as text. A null type, or one beyond 16 bits, makes FormDetailsRow return
// false so that the row is not shown. A Number the database lacks is shown as "Unkn".
TEST_F(DetailsRowsTest, TypeNameComesFromTheDatabaseAndNullHidesTheRow) {
  ProductDbBuilder db(install_.db_path());
  db.AddTransaction("Trans", "11", int64_t{2});
  db.AddTransaction("Debit", "12", std::string("5051"));  // two character codes: "23"
  db.AddTransaction("Trans", "13", DbCell{});
  db.AddTransaction("Trans", "14", std::string("99999"));  // beyond 16 bits
  ASSERT_TRUE(db.ok()) << db.error();
  db.Close();

  struct Case {
    const char* number;
    bool formed;
    const char* type;
  };
  // Number 15 is not in the database at all; it is formed, unlike the null and out-of-range types.
  for (const Case& c : {Case{"11", true, "Credit"}, Case{"12", true, "Double ID"}, Case{"13", false, ""},
                        Case{"14", false, ""}, Case{"15", true, "Unkn"}}) {
    SCOPED_TRACE(c.number);
    DetailsRow row;
    const bool formed = Form("VISA", BuildBatchRecord("VISA", {{"number", c.number}}), &row);
    EXPECT_EQ(formed, c.formed);
    if (formed) {
      EXPECT_EQ(row.cells[8], c.type);
    }
  }
}

// Without a database the type is "Unkn" for every row, and forming a row does not create the
// database file.
TEST_F(DetailsRowsTest, NoDatabaseStillShowsRows) {
  DetailsRow row;
  ASSERT_TRUE(Form("VISA", BuildBatchRecord("VISA", {{"number", "11"}}), &row));
  EXPECT_EQ(row.cells[8], "Unkn");
  EXPECT_FALSE(FileExists(install_.db_path()));
}

// A lowercase "v" does not hide a VISA record. NB hides a zero amount but not "0.001", and its
// code 31 alone does not hide. An AMEX record is hidden unless it is a TAB that carries no void
// flag.
TEST(DetailsHiddenTest, WhichRecordsAreLeftOut) {
  struct Case {
    const char* processor;
    BatchFields fields;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {"VISA", {{"17", "V"}}, true},        {"VISA", {{"17", "v"}}, false},
      {"IPGS", {{"17", "V"}}, true},        {"NOVA", {{"12", "V"}}, true},
      {"CES", {{"code", "36"}}, true},      {"CES", {{"code", "31"}}, true},
      {"CES", {{"code", "11"}}, false},     {"NB", {{"amount", "  0.00"}}, true},
      {"NB", {{"amount", "0.001"}}, false}, {"NB", {{"code", "31"}, {"amount", "1"}}, false},
      {"NVUS", {{"code", "00"}}, true},     {"FDC", {{"code", "5"}}, true},
      {"FDC", {{"void_part", "2"}}, true},  {"FDC", {{"code", "2"}}, false},
      {"FDCN", {{"code", "31"}}, true},     {"TELM", {{"17", "V"}}, true},
      {"NDC", {{"22", "V"}}, true},         {"NDC", {{"code", "41"}}, true},
      {"NPC", {{"17", "V"}}, true},         {"GSAR", {{"code", "41"}}, true},
      {"GSAR", {{"code", "4"}}, false},     {"AMEX", {{"type", "TAB"}}, false},
      {"AMEX", {{"type", "TAB"}, {"void", " V"}}, true},
      {"AMEX", {{"type", "TAA"}}, true},    {"AMEX", {{"type", "TBT"}}, true},
  };
  for (const Case& c : cases) {
    // The trace names the case by its first field only.
    SCOPED_TRACE(std::string(c.processor) + " " + c.fields.begin()->first + "=" + c.fields.begin()->second);
    EXPECT_EQ(DetailsRecordHidden(*LayoutForProcessor(c.processor), BuildBatchRecord(c.processor, c.fields)),
              c.hidden);
  }
  // Whatever a void writes, the grid leaves the record out.
  for (const std::string& processor : testing::LayoutProcessors()) {
    SCOPED_TRACE(processor);
    BatchFields live = {{"number", "5"}, {"amount", "1.00"}};
    if (processor == "AMEX") live["type"] = "TAB";
    const std::string record = BuildBatchRecord(processor, live);
    const BatchLayout& layout = *LayoutForProcessor(processor);
    EXPECT_FALSE(DetailsRecordHidden(layout, record));
    EXPECT_TRUE(DetailsRecordHidden(layout, testing::MarkVoided(processor, record)));
  }
}

TEST(DetailsNamesTest, ProcessorOfSettlementFile) {
  struct Case {
    const char* name;
    bool valid;
    const char* code;
  };
  for (const Case& c : {Case{"TELM12.ENC", true, "TELM"}, Case{"VISA1.ENC", true, "VISA"},
                        Case{"visa1.ENC", true, "visa"}, Case{"1VISA.ENC", true, ""},
                        Case{"ABCDEF1.ENC", false, ""}, Case{"NOVA1AMX.ENC", true, "AMEX"},
                        Case{"AMX", true, "AMEX"}, Case{"VISA1.amx", true, "VISA"}, Case{"", false, ""}}) {
    SCOPED_TRACE(c.name);
    // "stale" shows that the code is overwritten on every call. An invalid name, or a name with a
    // leading digit, leaves it empty.
    std::string code = "stale";
    // These cases map any name ending in upper-case "AMX" to "AMEX", including "NOVA1AMX.ENC";
    // lower-case ".amx" keeps the letters before the digit.
    EXPECT_EQ(ProcessorOfSettlementFile(c.name, &code), c.valid);
    EXPECT_EQ(code, c.code);
  }
}

TEST(DetailsAmountTest, Formats) {
  struct Case {
    const char* field;
    bool cents;
    const char* shown;
  };
  // Without cents, a numeric field is trimmed and given two decimals, rounding the half up
  // ("1234567.125" gives "1234567.13"). Text that is no number, such as "1.2.3" or "12A", is shown
  // trimmed as it is, and an empty field stays empty. With cents the field counts whole cents:
  // "00000050" gives ".50", with no leading zero, and a blank field gives ".00".
  for (const Case& c : {Case{"  12.5", false, "12.50"}, Case{".5", false, "0.50"}, Case{"-3", false, "-3.00"},
                        Case{"1234567.125", false, "1234567.13"}, Case{" 1.2.3 ", false, "1.2.3"},
                        Case{"12A", false, "12A"}, Case{"", false, ""}, Case{"00000050", true, ".50"},
                        Case{"00001250", true, "12.50"}, Case{"        ", true, ".00"}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(DetailsAmountText(c.field, c.cents), c.shown);
  }
}

// VISA records are 512 bytes. record_count counts whole records, hidden ones too, while rows holds
// only the shown ones.
TEST_F(DetailsRowsTest, LoadSkipsHiddenRecordsAndPartialTail) {
  install_.WriteDatabase({"1", "2", "3"});
  std::string bytes = BuildBatchRecord("VISA", {{"number", "1"}, {"17", "V"}}) +
                      BuildBatchRecord("VISA", {{"number", "2"}}) + BuildBatchRecord("VISA", {{"number", "3"}});
  // 1,000 bytes hold one whole record; the rest is never read.
  const std::string path = install_.folder().WriteProductFile("VISA1.ENC", bytes.substr(0, 1000));
  DetailsLoad load = LoadDetailsRows(path, *LayoutForProcessor("VISA"), context_);
  EXPECT_EQ(load.record_count, 1);
  EXPECT_TRUE(load.rows.empty());  // the one whole record is voided

  // 1536 + 100 bytes: three whole records and a 100-byte tail that is not counted.
  install_.folder().WriteProductFile("VISA1.ENC", bytes.substr(0, 1536 + 100));
  const uint64_t opens = Database::OpenCount();
  load = LoadDetailsRows(path, *LayoutForProcessor("VISA"), context_);
  // The difference in Database::OpenCount shows a single open for all the rows.
  EXPECT_EQ(Database::OpenCount() - opens, 1u);  // one connection for all the rows
  EXPECT_EQ(load.record_count, 3);
  ASSERT_EQ(load.rows.size(), 2u);
  EXPECT_EQ(load.rows[0].cells[0], "2");  // numbers keep the file's, with gaps
  EXPECT_EQ(load.rows[1].cells[1], "3");

  // A missing file gives no records and is not created by the attempt.
  EXPECT_EQ(LoadDetailsRows(install_.product_dir() + "GONE1.ENC", *LayoutForProcessor("VISA"), context_).record_count,
            0);
  EXPECT_FALSE(FileExists(install_.product_dir() + "GONE1.ENC"));
}

TEST_F(DetailsRowsTest, AFifoInTheBatchFilesPlaceShowsNoRowsWithoutWaiting) {
  for (const char* processor : {"VISA", "AMEX"}) {
    const std::string fifo = install_.product_dir() + processor + "1.FIFO";
    ASSERT_TRUE(testing::MakeFifo(fifo));
    DetailsLoad load;
    // Starting from -1 shows that the load really sets the count, to 0.
    load.record_count = -1;
    // A FIFO opened for reading would wait for a writer; the load has to return without waiting,
    // for both the plain and the Amex path.
    EXPECT_TRUE(testing::ReturnsWithoutBlocking(fifo, [&] {
      load = LoadDetailsRows(fifo, *LayoutForProcessor(processor), context_);
    })) << processor;
    EXPECT_EQ(load.record_count, 0) << processor;
    EXPECT_TRUE(load.rows.empty()) << processor;
  }
}

// An Amex file is read deciphered whether it lies plain or enciphered, and afterwards it lies
// enciphered. An already enciphered file is left byte for byte as it was.
TEST_F(DetailsRowsTest, AmexIsReadDecipheredAndLeftEnciphered) {
  install_.WriteDatabase({"501", "502"});
  const std::string plain = testing::BuildSampleBatch(
      "AMEX", {{"05", "1250", "501"}, {"06", "50", "502", true}});
  const BatchLayout& amex = *LayoutForProcessor("AMEX");

  struct Case {
    const char* name;
    bool enciphered_before;
  };
  for (const Case& c : {Case{"plain", false}, Case{"enciphered", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = install_.product_dir() + "AMEX1.AMX";
    if (c.enciphered_before) {
      ASSERT_TRUE(card_data_->WriteBatchFileEnciphered(path, plain));
    } else {
      install_.folder().WriteProductFile("AMEX1.AMX", plain);
    }
    const std::string before = install_.folder().ReadProductFile("AMEX1.AMX");
    DetailsLoad load = LoadDetailsRows(path, amex, context_);
    // Of the six records only the unvoided TAB of 501 is shown. It is the third record in the
    // file, and its "1250" cents show as "12.50".
    EXPECT_EQ(load.record_count, 6);  // two headers, two TAB, trailer, summary
    ASSERT_EQ(load.rows.size(), 1u);
    EXPECT_EQ(load.rows[0].cells[0], "3");
    EXPECT_EQ(load.rows[0].cells[7], "12.50");
    EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
    if (c.enciphered_before) {
      EXPECT_EQ(install_.folder().ReadProductFile("AMEX1.AMX"), before);
    }
  }

  // A file that cannot be deciphered is read as it lies and left alone.
  const std::string garbled = "#E00001ZZZZ\r\n" + std::string(400, 'A');
  const std::string path = install_.folder().WriteProductFile("AMEX2.AMX", garbled);
  DetailsLoad load = LoadDetailsRows(path, amex, context_);
  EXPECT_EQ(load.record_count, static_cast<int64_t>(garbled.size() / 200));
  EXPECT_TRUE(load.rows.empty());
  EXPECT_EQ(install_.folder().ReadProductFile("AMEX2.AMX"), garbled);
}

}  // namespace
}  // namespace pellmark
