/*
 * Tests TlrAmexDialSetup against a product file of 128-byte records, where record n serves the
 * terminal at index n, counting from 1. The fixture writes records built from AmexDialFields and
 * reads stored records back through the same builder and parser, so expected values carry the
 * builder's padding. Load creates or extends the file with default records up to the index before
 * reading it. Save fills any gap the same way, but its records leave the server-ID field blank
 * instead of "0". SetUp configures the two phone numbers that every default record copies.
 */
#include "settlement/amex_dial_setup.h"

#include <gtest/gtest.h>

#include "settlement/tests/setup_fixture.h"
#include "testing/setup_files_builder.h"

namespace pellmark {
namespace {

using testing::AmexDialFields;

// Width of one stored record: record n starts at byte (n-1)*128, so three records make a 384-byte
// file.
constexpr size_t kLength = 128;

class AmexDialSetupTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // Default records take these configured numbers into their phone fields, which is why Defaults
    // repeats them.
    Configure("AmexPrimaryPhone", "5550100");
    Configure("AmexSecondaryPhone", "5550199");
  }
  // The default record with the configured numbers.
  static AmexDialFields Defaults(const char* require_server_id) {
    AmexDialFields f;
    f.amex_direct = "0";
    f.primary = "5550100";
    f.secondary = "5550199";
    f.version = "1";
    f.btype = "0";
    f.expansion = "000";
    // Load appends records with "0" here, while Save fills a gap with " ", so each test passes the
    // value it expects.
    f.require_server_id = require_server_id;
    // Round-tripped through the builder and parser so the result compares equal to what Stored
    // returns, padding included.
    return Padded(f);
  }
  static AmexDialFields Filled(const char* merchant) {
    // Fields in order: flag, terminal, merchant, two phones, version, btype, expansion, server ID,
    // reserved. The phones carry a leading or trailing blank so tests can check that Load trims
    // them.
    AmexDialFields f{"1", "07", merchant, " 18005550123", "18005550124 ", "1", "4", "012", "1", ""};
    return Padded(f);
  }
  static AmexDialFields Padded(const AmexDialFields& f) {
    return testing::ParseAmexDialRecord(testing::BuildAmexDialRecord(f));
  }
  // tail goes after the whole records, so a test can leave a partial record at the end of the file
  // and check that it survives.
  void Write(const std::vector<AmexDialFields>& records, std::string tail = "") {
    std::string file;
    for (const auto& r : records) file += testing::BuildAmexDialRecord(r);
    folder_.WriteProductFile("AMEXSPLT.TLR", file + tail);
  }
  // Parses the n-th stored record, counting from 1.
  AmexDialFields Stored(size_t n) { return testing::ParseAmexDialRecord(Record("AMEXSPLT.TLR", kLength, n)); }
};

TEST_F(AmexDialSetupTest, LoadOfAMissingFileCreatesDefaultRecordsAndReadsTheLast) {
  TlrAmexDialSetup d(state_);
  d.setIndex(3);
  d.setAmexDirect(true);
  ASSERT_TRUE(d.Load());
  EXPECT_EQ(Product("AMEXSPLT.TLR").size(), 3 * kLength);
  // Every record up to the index is a default, not only the one that is read.
  for (size_t n = 1; n <= 3; ++n) EXPECT_EQ(Stored(n), Defaults("0")) << n;
  // The flag set to true before Load is replaced by the "0" of the default record.
  EXPECT_FALSE(d.AmexDirect());
  EXPECT_EQ(d.BType(), "0");
  EXPECT_EQ(d.ExpansionFactor(), "000");
  EXPECT_EQ(d.RequireServerID(), "0");
  EXPECT_EQ(d.PrimaryPhone(), "5550100");
  EXPECT_EQ(d.SecondaryPhone(), "5550199");
  EXPECT_EQ(d.TerminalID(), "");
}

TEST_F(AmexDialSetupTest, LoadPastTheEndAppendsDefaultsAndClearsTheTerminalsValues) {
  Write({Filled("111"), Filled("222")});
  TlrAmexDialSetup d(state_);
  d.setIndex(2);
  ASSERT_TRUE(d.Load());
  EXPECT_EQ(d.BType(), "4");
  // Index 5 lies past the two stored records, so Load appends records 3 to 5 and then reads record
  // 5.
  d.setIndex(5);
  ASSERT_TRUE(d.Load());
  EXPECT_EQ(Product("AMEXSPLT.TLR").size(), 5 * kLength);
  EXPECT_EQ(Stored(2), Filled("222"));
  for (size_t n = 3; n <= 5; ++n) EXPECT_EQ(Stored(n), Defaults("0")) << n;
  EXPECT_FALSE(d.AmexDirect());
  EXPECT_EQ(d.MerchantNumber(), "");
  EXPECT_EQ(d.PrimaryPhone(), "");  // not read back from the record just written
  EXPECT_EQ(d.SecondaryPhone(), "");
  EXPECT_EQ(d.TerminalID(), "");
  // The options follow the record written, not the terminal loaded before.
  EXPECT_EQ(d.BType(), "0");
  EXPECT_EQ(d.ExpansionFactor(), "000");
  EXPECT_EQ(d.RequireServerID(), "0");
}

TEST_F(AmexDialSetupTest, LoadTrimsFieldsAndReadsTheFlag) {
  struct Case {
    const char* flag;
    bool before;
    bool after;
  } cases[] = {{"1", false, true}, {"7", false, true}, {"0", true, false}, {"Y", true, true}, {" ", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // The blanks around the merchant number are trimmed away on load.
    AmexDialFields f = Filled(" 42 ");
    f.amex_direct = c.flag;
    Write({f});
    TlrAmexDialSetup d(state_);
    d.setAmexDirect(c.before);
    ASSERT_TRUE(d.Load());
    EXPECT_EQ(d.AmexDirect(), c.after);
    EXPECT_EQ(d.MerchantNumber(), "42");
    EXPECT_EQ(d.TerminalID(), "07");
    EXPECT_EQ(d.PrimaryPhone(), "18005550123");
    EXPECT_EQ(d.SecondaryPhone(), "18005550124");
    EXPECT_EQ(d.BType(), "4");
    EXPECT_EQ(d.ExpansionFactor(), "012");
    EXPECT_EQ(d.RequireServerID(), "1");
  }
}

TEST_F(AmexDialSetupTest, ReservedTailIsBlankedOnlyBeforeABlankLastCharacter) {
  struct Case {
    const char* reserved;
    bool blanked;
  } cases[] = {{"junk in the tail", true}, {"junk up to the very end of the record, no blank at all!!", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reserved);
    AmexDialFields f = Filled("9");
    f.reserved = c.reserved;
    // The "partial" tail and record 1 must survive the rewrite of record 2 byte for byte.
    Write({Filled("1"), f}, "partial");
    TlrAmexDialSetup d(state_);
    d.setIndex(2);
    ASSERT_TRUE(d.Load());
    AmexDialFields expected = Padded(f);
    if (c.blanked) expected.reserved = std::string(49, ' ');
    EXPECT_EQ(Stored(2), expected);
    EXPECT_EQ(Stored(1), Filled("1"));
    EXPECT_EQ(Product("AMEXSPLT.TLR").substr(2 * kLength), "partial");
  }
}

TEST_F(AmexDialSetupTest, SaveCutsToTheFieldsAndFillsTheGapWithSaveDefaults) {
  Write({Filled("1")});
  TlrAmexDialSetup d(state_);
  const std::string merchant(40, '8');
  // A 40-character merchant number is kept whole by the setter. Only the record written by Save
  // holds what fits the field.
  d.setMerchantNumber(merchant);
  EXPECT_EQ(d.MerchantNumber(), merchant);  // stored as given
  d.setTerminalID("123");
  d.setAmexDirect(true);
  d.setBType("2");
  d.setIndex(4);
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(Product("AMEXSPLT.TLR").size(), 4 * kLength);
  EXPECT_EQ(Stored(1), Filled("1"));
  // The gap records 2 and 3 are written with a blank server-ID field, unlike the ones Load
  // appends.
  for (size_t n = 2; n <= 3; ++n) EXPECT_EQ(Stored(n), Defaults(" ")) << n;
  // TerminalID "123" lands as "12". The expansion and server-ID fields, never set, stay blank.
  EXPECT_EQ(Stored(4), Padded({"1", "12", merchant, "", "", "1", "2", "", "", ""}));

  // An index inside the file overwrites that record only, leaving the size at four records.
  d.setIndex(2);
  d.setMerchantNumber("22");
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(Stored(2), Padded({"1", "12", "22", "", "", "1", "2", "", "", ""}));
  EXPECT_EQ(Product("AMEXSPLT.TLR").size(), 4 * kLength);
}

TEST_F(AmexDialSetupTest, BusyOrUnopenableFileChangesNothing) {
  TlrAmexDialSetup d(state_);
  d.setBType("7");
  ExpectRefusedWhileBusy(d);
  EXPECT_FALSE(folder_.ProductFileExists("AMEXSPLT.TLR"));
  // The product path now points into a folder that does not exist, so the file cannot be opened at
  // all.
  state_.ProductPath = folder_.dir().File("missing/");
  int error = -1;
  EXPECT_FALSE(d.Load(&error));
  EXPECT_EQ(error, 0);  // not busy: the folder is missing
  EXPECT_FALSE(d.Save());
  // After the refusals the value set before them is still held.
  EXPECT_EQ(d.BType(), "7");
}

}  // namespace
}  // namespace pellmark
