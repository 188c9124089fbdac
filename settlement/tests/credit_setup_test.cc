/*
 * Checks TlrCreditSetup, which reads and writes one 128-byte terminal record of the product file
 * Credit.TLR by index. Load overlays processor and merchant values from the state's terminal
 * tables. It pads the file with default records when the index lies past the end, and converts
 * old-version records, writing them back. Save writes the current properties at the index and
 * fills any gap with defaults. GetIndex searches the records for the set processor and merchant.
 */
#include "settlement/credit_setup.h"

#include <gtest/gtest.h>

#include "settlement/tests/setup_fixture.h"
#include "testing/setup_files_builder.h"

namespace pellmark {
namespace {

using testing::CreditFields;

constexpr size_t kLength = 128;

class CreditSetupTest : public SetupFixture {
 protected:
  static CreditFields Padded(const CreditFields& f) {
    // A round trip through the builder gives the fields with their on-disk padding, so stored and
    // expected records compare equal.
    return testing::ParseCreditRecord(testing::BuildCreditRecord(f));
  }
  static CreditFields LoadDefaults() {
    CreditFields f;
    f.use_default = "1";
    f.version = "3";
    return Padded(f);
  }
  // A record of processor number 9 ("VISA") as the product writes it.
  static CreditFields Filled(const char* merchant, const char* version = "4") {
    return Padded({9, merchant, "5550001", "5550002", "1", "PRE", "P", "VISA", "", "1", version});
  }
  void Write(const std::vector<CreditFields>& records) {
    std::string file;
    for (const auto& r : records) file += testing::BuildCreditRecord(r);
    folder_.WriteProductFile("Credit.TLR", file);
  }
  // Reads the n-th record, counting from 1, straight from the file.
  CreditFields Stored(size_t n) { return testing::ParseCreditRecord(Record("Credit.TLR", kLength, n)); }
  void Tables(std::vector<std::string> processors, std::vector<std::string> merchants) {
    // Entries are indexed like setIndex; an empty entry leaves the record's own value.
    state_.ProcessorIDs = std::move(processors);
    state_.MerchantNumbers = std::move(merchants);
  }
};

TEST_F(CreditSetupTest, LoadOverlaysTheTerminalTablesInMemoryOnly) {
  Write({Filled("111"), Padded({0, "FILE222", "", "", " ", "", "", "", "", "", "4"}), Filled("333")});
  Tables({"", "", "MPS ", ""}, {"", "", "7777", ""});
  const std::string before = Product("Credit.TLR");
  struct Case {
    int16_t index;
    const char* processor;
    const char* merchant;
    int16_t company;
    bool use_default;
  } cases[] = {
      {2, "MPS", "7777", 0, false},  // both from the tables
      {3, "VISA", "", 9, true},      // empty table entries: the code comes from the number
      {0, "VISA", "", 9, true},      // record 1 with table entry 0, which is empty
      {-4, "VISA", "111", 9, true},  // no table entry at all: the record's own values
  };
  // For index 2, both values come from the tables, with "MPS " trimmed. The record's own number 0
  // and blank default flag give company 0 and false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TlrCreditSetup s(state_);
    s.setIndex(c.index);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.Processor(), c.processor);
    EXPECT_EQ(s.MerchantNumber(), c.merchant);
    EXPECT_EQ(s.Company(), c.company);
    EXPECT_EQ(s.Default(), c.use_default);
  }
  EXPECT_EQ(Product("Credit.TLR"), before);

  TlrCreditSetup s(state_);
  s.setIndex(1);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.PrimaryPhone(), "5550001");
  // The prefix comes back untrimmed, filled to its 25-byte width.
  EXPECT_EQ(s.PreFix(), "PRE" + std::string(22, ' '));  // as stored
  EXPECT_EQ(s.PFlag(), "P");
  EXPECT_EQ(s.Version(), "4");
  EXPECT_EQ(s.Setup(), "1");
}

TEST_F(CreditSetupTest, LoadPastTheEndWritesVersionThreeDefaults) {
  Write({Filled("1"), Filled("2")});
  Tables({"", ""}, {"", ""});
  TlrCreditSetup s(state_);
  s.setIndex(5);
  ASSERT_TRUE(s.Load());
  // Index 5 on a two-record file grows it to five records. Records 3 to 5 get default flag "1" and
  // version "3", and processor number 0 reads as "CES".
  EXPECT_EQ(Product("Credit.TLR").size(), 5 * kLength);
  EXPECT_EQ(Stored(2), Filled("2"));
  for (size_t n = 3; n <= 5; ++n) EXPECT_EQ(Stored(n), LoadDefaults()) << n;
  EXPECT_EQ(s.Processor(), "CES");  // processor number 0
  EXPECT_EQ(s.Version(), "3");
  EXPECT_TRUE(s.Default());

  TlrCreditSetup fresh(state_);
  ASSERT_TRUE(fresh.Load());  // Index 0 on a missing file: record 1
  EXPECT_EQ(Product("Credit.TLR").size(), 5 * kLength);
}

TEST_F(CreditSetupTest, OldRecordsAreConvertedAndWrittenBack) {
  // Twenty-byte old phones built from two marked parts, so that a split at 14 bytes shows.
  const std::string primary = std::string(14, 'A') + std::string(6, 'B');
  const std::string secondary = std::string(14, 'C') + std::string(6, 'D');
  struct Case {
    const char* version;
    bool converted;
  } cases[] = {{"1", true}, {"0", true}, {" ", true}, {"A", true}, {"3", false}, {"4", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("version [") + c.version + "]");
    const CreditFields old = Padded({9, "M1", primary, secondary, "1", "OLDPREFIX", "P", "", "", "", c.version});
    Write({old});
    Tables({"", "AMEX"}, {"", "4242"});
    TlrCreditSetup s(state_);
    s.setIndex(1);
    ASSERT_TRUE(s.Load());
    if (!c.converted) {
      // A current record is not written back, even though the tables would overlay it.
      EXPECT_EQ(Stored(1), old);
      EXPECT_EQ(s.PrimaryPhone(), primary);
      continue;
    }
    EXPECT_EQ(s.PrimaryPhone(), std::string(14, 'A'));
    // Conversion keeps the primary phone's first 14 bytes and moves its last 6 to the front of the
    // secondary phone, which keeps its own first 14. The prefix is cleared and the version becomes
    // "4".
    EXPECT_EQ(s.SecondaryPhone(), std::string(6, 'B') + std::string(14, 'C'));
    EXPECT_EQ(s.Version(), "4");
    EXPECT_EQ(s.PreFix(), "");
    // The overlay from the terminal tables goes to disk with the conversion.
    EXPECT_EQ(Stored(1), Padded({9, "4242", std::string(14, 'A'), std::string(6, 'B') + std::string(14, 'C'), "1",
                                 "", "P", "AMEX", "", "", "4"}));
  }
}

TEST_F(CreditSetupTest, SaveWritesNumberFlagsAndVersionFour) {
  Write({Filled("1")});
  struct Case {
    const char* processor;
    bool use_default;
    int16_t company;
    const char* default_field;
  } cases[] = {{"AMEX", true, 7, "1"}, {"NOPE", false, -1, " "}, {"", false, -1, " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    TlrCreditSetup s(state_);
    s.setIndex(4);
    s.setProcessor(c.processor);
    s.setDefault(c.use_default);
    s.setMerchantNumber(std::string(40, 'm'));
    s.setPrimaryPhone("5551234");
    s.setPreFix("9,");
    s.setPFlag("Q");
    ASSERT_TRUE(s.Save());
    // Each save writes setup "1" and version "4", although neither was set here.
    EXPECT_EQ(Stored(4), Padded({c.company, std::string(40, 'm'), "5551234", "", c.default_field, "9,", "Q",
                                 c.processor, "", "1", "4"}));
  }
  const std::string file = Product("Credit.TLR");
  EXPECT_EQ(file.size(), 4 * kLength);
  EXPECT_EQ(file.substr(4 * kLength - kLength, 2), "\xFF\xFF");  // -1, little-endian
  EXPECT_EQ(Stored(1), Filled("1"));
  CreditFields gap;
  gap.use_default = "1";
  gap.version = "4";
  // Saving at index 4 on a one-record file fills records 2 and 3 with defaults that carry version
  // "4", unlike Load's version-3 defaults.
  for (size_t n = 2; n <= 3; ++n) EXPECT_EQ(Stored(n), Padded(gap)) << n;
}

TEST_F(CreditSetupTest, GetIndexFindsTheTerminalByItsLoadedValues) {
  TlrCreditSetup s(state_);
  s.setProcessor("VISA");
  // Without a file, both counts are 0 and no file is created.
  EXPECT_EQ(s.GetIndex(), 0);  // no file
  EXPECT_EQ(s.GetRecords(), 0);
  EXPECT_FALSE(folder_.ProductFileExists("Credit.TLR"));

  Write({Filled("1"), Filled("2"), Filled("3")});
  Tables({"", "VISA", "VISA", "FTMS"}, {"", "1", "22", "3"});
  EXPECT_EQ(s.GetRecords(), 3);
  s.setProcessor(" VISA ");
  s.setMerchantNumber("22");
  // The set processor is trimmed and compared with each record's loaded values, tables applied;
  // the result is the 1-based index of the first match.
  EXPECT_EQ(s.GetIndex(), 2);
  EXPECT_EQ(s.Index(), 2);
  s.setProcessor("FTMS");
  s.setMerchantNumber("4");
  // No record has FTMS with merchant 4, so the result is 0.
  EXPECT_EQ(s.GetIndex(), 0);
  EXPECT_EQ(s.Index(), 3);  // left at the last record loaded
}

TEST_F(CreditSetupTest, SubObjectsAreMadeOnceAndShared) {
  TlrCreditSetup s(state_);
  // Each getter makes its sub-object on first use and returns the same pointer afterwards;
  // replacing the settle setup leaves the dial setup alone.
  auto dial = s.TlrAmexDialSetup();
  auto settle = s.TlrAmexSettleSetup();
  ASSERT_NE(dial, nullptr);
  ASSERT_NE(settle, nullptr);
  EXPECT_EQ(s.TlrAmexDialSetup(), dial);
  EXPECT_EQ(s.TlrAmexSettleSetup(), settle);
  auto other = std::make_shared<TlrAmexSettleSetup>(state_);
  s.setTlrAmexSettleSetup(other);
  EXPECT_EQ(s.TlrAmexSettleSetup(), other);
  EXPECT_EQ(s.TlrAmexDialSetup(), dial);
}

// Show has nothing to show: no window, no file, no property changes.
TEST_F(CreditSetupTest, ShowDoesNothing) {
  bool asked = false;
  state_.setup_ui.critical = [&](const std::string&, const std::string&) { asked = true; };
  state_.setup_ui.show_amex_settle_setup = [&](std::shared_ptr<TlrAmexSettleSetup>, int16_t, bool) {
    return asked = true;
  };
  TlrCreditSetup s(state_);
  s.setCanceled(true);
  s.setIndex(2);
  // Show returns an empty variant with or without an argument, and leaves Canceled and Index as
  // they were set.
  EXPECT_EQ(s.Show(), std::monostate{});
  EXPECT_EQ(s.Show(1), std::monostate{});
  EXPECT_FALSE(asked);
  EXPECT_TRUE(s.Canceled());
  EXPECT_EQ(s.Index(), 2);
  EXPECT_FALSE(folder_.ProductFileExists("Credit.TLR"));
}

TEST_F(CreditSetupTest, BusyOrUnopenableFileChangesNothing) {
  TlrCreditSetup s(state_);
  s.setProcessor("KEEP");
  ExpectRefusedWhileBusy(s);
  EXPECT_FALSE(folder_.ProductFileExists("Credit.TLR"));
  // A path inside a directory that does not exist cannot be opened, so Load and Save fail and the
  // set processor survives.
  state_.ProductPath = folder_.dir().File("missing/");
  EXPECT_FALSE(s.Load());
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(s.Processor(), "KEEP");
}

}  // namespace
}  // namespace pellmark
