// The two rebuild procedures of the setup records over "Config.mdb".
#include <gtest/gtest.h>

#include <filesystem>

#include "settlement/amex_dial_setup.h"
#include "settlement/credit_setup.h"
#include "settlement/setup_config.h"
#include "settlement/tests/setup_fixture.h"
#include "testing/setup_files_builder.h"

namespace pellmark {
namespace {

using testing::AmexDialFields;
using testing::CreditFields;

// Columns of the Credit table in the order CreditRow fills them; the missing-column case below
// drops SETUP from this list.
const std::vector<std::string> kCreditColumns = {"COMPANY", "USEDEFAULTNUM", "PFLAG", "PHONE1", "PHONE2",
                                                 "PREFIX",  "PROCESSOR",     "SETUP", "TID",    "VERSION"};
// Columns of the Amexsplt table; each row in the Amex test gives its eight values in this order,
// so TID is the fifth and PROCESSOR the last.
const std::vector<std::string> kAmexColumns = {"AMEX", "PHONE1", "PHONE2", "TERMID", "TID", "VERSION", "BTYPE", "PROCESSOR"};
// The fixed text a failed Credit rebuild returns as its message whatever the cause; the cause
// itself goes to the title.
constexpr char kCreditMessage[] =
    "Error creating Credit file.  Please check the database and make sure all of your data is correct.";

// One Credit row: the values of kCreditColumns in order.
std::vector<std::string> CreditRow(std::string company, std::string tid, std::string processor, std::string phone1 = "",
                                   std::string prefix = "") {
  // Only COMPANY, PHONE1, PREFIX, PROCESSOR and TID are set and the other five columns stay empty,
  // which the rebuild leaves alone: CreditRow("", "100", "VISA", "", "NEW PREFIX") changes only
  // terminal 1's prefix.
  return {company, "", "", phone1, "", prefix, processor, "", tid, ""};
}

// Builds and parses the fields again so the expected value carries the same blank padding as a
// record read back from the file.
CreditFields Padded(const CreditFields& f) { return testing::ParseCreditRecord(testing::BuildCreditRecord(f)); }

class SetupRebuildTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    const SetupConfig config;
    // Terminal 1 is VISA/100, 2 is AMEX/200 and 3 is FTMS/300, scrambled with the default key and
    // alphabet; a row's TID and PROCESSOR must match one of these pairs to land in that terminal's
    // record.
    folder_.WriteProductFile("TID.TLR", testing::BuildTidFile({{"VISA", "100"}, {"AMEX", "200"}, {"FTMS", "300"}},
                                                               config.TerminalFileKey, config.ScrambleAlphabet));
  }
  bool Database(const std::string& table, const std::vector<std::string>& columns,
                const std::vector<std::vector<std::string>>& rows) {
    // Config.mdb holds only the one table given, so each test decides exactly what the rebuild
    // finds.
    return testing::BuildConfigDatabase(folder_.product_dir() + "Config.mdb", table, columns, rows);
  }
  CreditFields Credit(size_t n, const char* name = "Credit.TLR") {
    // Record n of the 128-byte setup file, counted from 1, so n is also the terminal number.
    return testing::ParseCreditRecord(Record(name, 128, n));
  }
  static CreditFields Existing() {
    // A full terminal-1 record already on disk, with company 9 and merchant 100, so the test can
    // tell kept fields from overwritten ones.
    return Padded({9, "100", "5550001", "", "1", "OLD", "P", "VISA", "", "1", "4"});
  }
};

TEST_F(SetupRebuildTest, RowsOverwriteTheNonBlankFieldsOfTheirTerminal) {
  folder_.WriteProductFile("credit.tlr", testing::BuildCreditRecord(Existing()));
  ASSERT_TRUE(Database("Credit", kCreditColumns,
                       {CreditRow("", "100", "VISA", "", "NEW PREFIX"),
                        CreditRow("999", "100", "AMEX"),  // no such terminal: skipped
                        CreditRow(" 12 ", "300", "FTMS", "5559")}));
  TlrCreditSetup s(state_);
  const SetupRebuildResult result = s.CreateCreditFile();
  EXPECT_FALSE(result.failed) << result.title;

  // Terminal 3 is the highest one written, so the file grows to three records even though terminal
  // 2 had no row.
  EXPECT_EQ(folder_.ReadProductFile("credit.tlr").size(), 3u * 128);
  CreditFields first = Existing();
  first.prefix = "NEW PREFIX" + std::string(15, ' ');
  EXPECT_EQ(Credit(1, "credit.tlr"), first);
  // Record 2 had no row and is a blank record with only use_default "1" and version "3"; record 3
  // starts from the same values.
  CreditFields filler;
  filler.use_default = "1";
  filler.version = "3";
  EXPECT_EQ(Credit(2, "credit.tlr"), Padded(filler));
  CreditFields third = filler;
  // The company text " 12 " is read as the number 12, its blanks ignored.
  third.company = 12;
  third.primary = "5559";
  third.processor = "FTMS";
  third.merchant = "300";
  EXPECT_EQ(Credit(3, "credit.tlr"), Padded(third));
}

TEST_F(SetupRebuildTest, FailuresComeBackForTheMessageAndKeepEarlierRows) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    const char* title;  // empty: any description
  } cases[] = {
      {"company not a number", kCreditColumns, {CreditRow("5", "100", "VISA"), CreditRow("x1", "200", "AMEX")},
       "Type mismatch"},
      {"company beyond 16 bits", kCreditColumns, {CreditRow("5", "100", "VISA"), CreditRow("40000", "200", "AMEX")},
       "Overflow"},
      {"column missing",
       {"COMPANY", "USEDEFAULTNUM", "PFLAG", "PHONE1", "PHONE2", "PREFIX", "PROCESSOR", "TID", "VERSION"},
       {{"5", "", "", "", "", "", "VISA", "100", ""}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own database and a fresh record 1 holding company 9.
    std::filesystem::remove(folder_.product_dir() + "Config.mdb");
    folder_.WriteProductFile("Credit.TLR", testing::BuildCreditRecord(Existing()));
    ASSERT_TRUE(Database("Credit", c.columns, c.rows));
    TlrCreditSetup s(state_);
    const SetupRebuildResult result = s.CreateCreditFile();
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, kCreditMessage);
    // The column case has one row that fails at once, so only the two-row cases can show that row
    // 1's company 5 replaced the 9 before row 2 failed.
    if (*c.title) {
      EXPECT_EQ(result.title, c.title);
      EXPECT_EQ(Credit(1).company, 5);  // the row before the failure stays written
    } else {
      EXPECT_FALSE(result.title.empty());
    }
  }
}

TEST_F(SetupRebuildTest, NoTableOrNoRowsIsQuietNoDatabaseIsAFailure) {
  TlrCreditSetup s(state_);
  // With no Config.mdb at all the rebuild fails with the fixed message and a non-empty
  // description.
  SetupRebuildResult result = s.CreateCreditFile();
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.message, kCreditMessage);
  EXPECT_FALSE(result.title.empty());

  // The database now has only an empty Amexsplt table: for the Credit rebuild the table is absent,
  // for the Amex rebuild it has no rows, and neither fails nor creates its file.
  ASSERT_TRUE(Database("Amexsplt", kAmexColumns, {}));
  result = s.CreateCreditFile();
  EXPECT_FALSE(result.failed) << result.title;
  result = s.TlrAmexDialSetup()->CreateAmexspltFile();  // the table exists but is empty
  EXPECT_FALSE(result.failed) << result.title;
  EXPECT_FALSE(folder_.ProductFileExists("Credit.TLR"));
  EXPECT_FALSE(folder_.ProductFileExists("AMEXSPLT.TLR"));
}

// Both rebuilds show their failure in the window side's critical box: the
// failure's description as title, the fixed text as message.
TEST_F(SetupRebuildTest, AFailureIsShownInACriticalBox) {
  std::vector<std::pair<std::string, std::string>> shown;
  // Records each critical box in call order instead of showing it.
  state_.setup_ui.critical = [&](const std::string& title, const std::string& text) {
    shown.emplace_back(title, text);
  };
  TlrCreditSetup s(state_);
  const SetupRebuildResult credit = s.CreateCreditFile();
  const SetupRebuildResult dial = s.TlrAmexDialSetup()->CreateAmexspltFile();
  ASSERT_TRUE(credit.failed);
  ASSERT_TRUE(dial.failed);
  // The description for a missing database names the full path of Config.mdb.
  const std::string missing = "Could not find file '" + folder_.product_dir() + "Config.mdb'.";
  EXPECT_EQ(credit.title, missing);
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {missing, kCreditMessage},
                       {missing, "Error creating Amexsplt file.  Please check the database and make sure all of "
                                 "your data is correct."}}));

  // A table that is not there is no failure and shows nothing.
  shown.clear();
  // A database that has neither the Credit nor the Amexsplt table.
  ASSERT_TRUE(Database("Other", {"TID"}, {}));
  EXPECT_FALSE(s.CreateCreditFile().failed);
  EXPECT_FALSE(s.TlrAmexDialSetup()->CreateAmexspltFile().failed);
  EXPECT_TRUE(shown.empty());
}

TEST_F(SetupRebuildTest, AmexRowsFillTheDialUpRecordOfTheirTerminal) {
  ASSERT_TRUE(Database("Amexsplt", kAmexColumns,
                       {{"1", "5551", "", "07", "200", "", "4", "AMEX"}, {"1", "", "", "", "300", "", "", "VISA"}}));
  TlrAmexDialSetup d(state_);
  const SetupRebuildResult result = d.CreateAmexspltFile();
  EXPECT_FALSE(result.failed) << result.title;
  const std::string file = folder_.ReadProductFile("Amexsplt.tlr");
  // Two records: terminal 2 is the highest written and record 1 is filler.
  ASSERT_EQ(file.size(), 2u * 128);
  const SetupConfig config;
  // Filler values, taking both Amex phone numbers from the default SetupConfig.
  AmexDialFields filler{"0", "", "", config.AmexPrimaryPhone, config.AmexSecondaryPhone, "1", "0", "000", "0", ""};
  AmexDialFields second = filler;
  // AMEX goes to amex_direct, PHONE1 to primary, TERMID to terminal_id, TID to merchant and BTYPE
  // to btype; the blank PHONE2 and VERSION leave the filler values.
  second.amex_direct = "1";
  second.primary = "5551";
  second.terminal_id = "07";
  second.merchant = "200";
  second.btype = "4";
  auto padded = [](const AmexDialFields& f) {
    return testing::ParseAmexDialRecord(testing::BuildAmexDialRecord(f));
  };
  EXPECT_EQ(testing::ParseAmexDialRecord(testing::RecordOf(file, 128, 1)), padded(filler));
  EXPECT_EQ(testing::ParseAmexDialRecord(testing::RecordOf(file, 128, 2)), padded(second));
}

}  // namespace
}  // namespace pellmark
