/*
 * Tests TlrAmexSettleSetup, which keeps each terminal's settlement options as one 256-byte record
 * and exposes its text properties at fixed widths, padded with blanks. DefaultFields gives the
 * record the product creates, with even the blank password stored enciphered under the configured
 * pass phrase. StoredFields gives a record with every field filled. Expected records pass through
 * the builder and parser, as stored ones do, before comparison. Load appends default records up to
 * the index, trims text and deciphers the password; Save enciphers it and writes the record back.
 * Show reaches the editor through the callback in state_.setup_ui.
 */
#include "settlement/amex_settle_setup.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/veve32.h"
#include "settlement/credit_setup.h"
#include "settlement/setup_config.h"
#include "settlement/shared_procedures.h"
#include "settlement/tests/setup_fixture.h"
#include "testing/setup_files_builder.h"

namespace pellmark {
namespace {

using testing::AmexSettleFields;

// Width of one stored record: three records make a 768-byte file.
constexpr size_t kLength = 256;

// Pads the plain text to the 10-byte password width before Encrypt2, as a stored password field
// holds it. An empty password therefore enciphers ten blanks.
std::string Enciphered(std::string plain, const std::string& pass_phrase) {
  plain.resize(10, ' ');
  Encrypt2(plain, pass_phrase);
  return plain;
}

// The record the product's defaults give, under the configured values.
AmexSettleFields DefaultFields() {
  const SetupConfig config = ReadSetupConfig();
  AmexSettleFields f;
  f.amex_settle = "0";
  f.btype = "0";
  f.invoice_batch_code = "501";
  f.invoice_subcode = "00";
  f.batch_number = "1";
  f.rec_seq_number = "3";
  f.file_seq_number = "1";
  f.trans_count = "0";
  f.total_trans_amt = "0";
  f.currency_code = "USD";
  f.username = "UserName";
  // The default blank password is stored enciphered under the configured pass phrase, not as plain
  // blanks.
  f.password = Enciphered("", config.SettlePassPhrase);
  f.host_url = config.AmexHostURL;
  f.host_port = "21";
  f.request_timeout = "20";
  f.marker = "1";
  return f;
}

// A stored record of the product's, with every field filled.
AmexSettleFields StoredFields() {
  AmexSettleFields f = DefaultFields();
  f.amex_settle = "1";
  f.btype = "4";
  // Blanks on both sides let a test see Load trim this to "P12".
  f.pcid = " P12 ";
  f.batch_number = "999";
  f.rec_seq_number = "42";
  f.file_seq_number = "7";
  f.trans_count = "12";
  // A negative amount checks that the total is read as a signed number.
  f.total_trans_amt = "-1500";
  f.settlement_file_name = "AMEX3.AMX";
  f.username = "tillora";
  f.password = Enciphered("s3cret", ReadSetupConfig().SettlePassPhrase);
  f.host_url = "ftp.example.net";
  f.default_descriptor = "CORNER SHOP";
  return f;
}

// Properties come back padded to their field width, so PCID compares with six blanks and HostPort
// "21" with "21  ". HostURL is trimmed before it is compared with the configured value.
void ExpectDefaults(const TlrAmexSettleSetup& s) {
  EXPECT_FALSE(s.AmexSettle());
  EXPECT_EQ(s.BType(), 0);
  EXPECT_EQ(s.BatchNumber(), 1);
  EXPECT_EQ(s.RecSeqNumber(), 3);
  EXPECT_EQ(s.FileSeqNumber(), 1);
  EXPECT_EQ(s.TransCount(), 0);
  EXPECT_EQ(s.TotalTransAmt(), 0);
  EXPECT_EQ(s.PCID(), "      ");
  EXPECT_EQ(s.InvoiceBatchCode(), "501");
  EXPECT_EQ(s.CurrencyCode(), "USD");
  EXPECT_EQ(s.Username(), "UserName");
  // The enciphered default password deciphers to ten blanks.
  EXPECT_EQ(s.PassWord(), std::string(10, ' '));
  EXPECT_EQ(QTrim(s.HostURL()), ReadSetupConfig().AmexHostURL);
  EXPECT_EQ(s.HostPort(), "21  ");
  EXPECT_EQ(s.RequestTimeout(), "20 ");
}

class AmexSettleSetupTest : public SetupFixture {
 protected:
  void Write(const std::vector<AmexSettleFields>& records) {
    std::string file;
    for (const auto& r : records) file += testing::BuildAmexSettleRecord(r);
    folder_.WriteProductFile("AMXSETTL.TLR", file);
  }
  AmexSettleFields Stored(size_t n) {
    return testing::ParseAmexSettleRecord(Record("AMXSETTL.TLR", kLength, n));
  }
  // Fields as the record builder pads them.
  static AmexSettleFields Padded(const AmexSettleFields& f) {
    return testing::ParseAmexSettleRecord(testing::BuildAmexSettleRecord(f));
  }
};

TEST_F(AmexSettleSetupTest, ShowClearsCanceledAndOpensTheEditorForThisRecord) {
  struct Opened {
    TlrAmexSettleSetup* setup;
    int16_t index;
    bool modal;
  };
  std::vector<Opened> opened;
  bool opens = true;
  // The callback records each call and returns opens, so the test can check both the arguments
  // Show passes and what Show returns when the editor refuses.
  state_.setup_ui.show_amex_settle_setup = [&](std::shared_ptr<TlrAmexSettleSetup> setup, int16_t index, bool modal) {
    opened.push_back({setup.get(), index, modal});
    return opens;
  };
  TlrCreditSetup holder(state_);
  // The setup is taken from a TlrCreditSetup holder as a shared_ptr, and the editor callback
  // receives that pointer.
  std::shared_ptr<TlrAmexSettleSetup> settle = holder.TlrAmexSettleSetup();
  settle->setIndex(3);
  // Canceled is set before every Show to check that Show clears it, whatever the modal value.
  for (int16_t modal : {1, 0, 2}) {
    settle->setCanceled(true);
    EXPECT_TRUE(settle->Show(modal));
    EXPECT_FALSE(settle->Canceled());
  }
  ASSERT_EQ(opened.size(), 3u);
  for (size_t i = 0; i < opened.size(); ++i) {
    EXPECT_EQ(opened[i].setup, settle.get());
    EXPECT_EQ(opened[i].index, 3);
    EXPECT_EQ(opened[i].modal, i == 0) << i;  // only 1 means modal
  }

  // An editor that cannot be opened, none given, or an object not shared.
  opens = false;
  // An editor that does not open makes Show return false.
  EXPECT_FALSE(settle->Show(1));
  state_.setup_ui.show_amex_settle_setup = nullptr;
  settle->setCanceled(true);
  EXPECT_FALSE(settle->Show(1));
  // Canceled is cleared even when no editor callback is given.
  EXPECT_FALSE(settle->Canceled());
  TlrAmexSettleSetup alone(state_);
  // This object is not held by a shared_ptr, so Show returns false for it.
  EXPECT_FALSE(alone.Show(1));
}

// Each text setter cuts longer input to the field width and pads shorter input with blanks. A new
// object holds all blanks.
TEST_F(AmexSettleSetupTest, TextPropertiesKeepTheirFieldWidth) {
  using Setter = void (TlrAmexSettleSetup::*)(std::string_view);
  using Getter = const std::string& (TlrAmexSettleSetup::*)() const;
  struct Case {
    const char* name;
    Setter set;
    Getter get;
    size_t width;
  } cases[] = {
      {"PCID", &TlrAmexSettleSetup::setPCID, &TlrAmexSettleSetup::PCID, 6},
      {"InvoiceBatchCode", &TlrAmexSettleSetup::setInvoiceBatchCode, &TlrAmexSettleSetup::InvoiceBatchCode, 3},
      {"InvoiceSubcode", &TlrAmexSettleSetup::setInvoiceSubcode, &TlrAmexSettleSetup::InvoiceSubcode, 2},
      {"CurrencyCode", &TlrAmexSettleSetup::setCurrencyCode, &TlrAmexSettleSetup::CurrencyCode, 3},
      {"SettlementFileName", &TlrAmexSettleSetup::setSettlementFileName, &TlrAmexSettleSetup::SettlementFileName, 14},
      {"Username", &TlrAmexSettleSetup::setUsername, &TlrAmexSettleSetup::Username, 8},
      {"PassWord", &TlrAmexSettleSetup::setPassWord, &TlrAmexSettleSetup::PassWord, 10},
      {"HostURL", &TlrAmexSettleSetup::setHostURL, &TlrAmexSettleSetup::HostURL, 128},
      {"HostPort", &TlrAmexSettleSetup::setHostPort, &TlrAmexSettleSetup::HostPort, 4},
      {"RequestTimeout", &TlrAmexSettleSetup::setRequestTimeout, &TlrAmexSettleSetup::RequestTimeout, 3},
      {"DefaultDescriptor", &TlrAmexSettleSetup::setDefaultDescriptor, &TlrAmexSettleSetup::DefaultDescriptor, 23},
  };
  // 236 characters, longer than the widest field of 128, so every case is cut.
  const std::string long_text = "0123456789abcdefghijklmnopqrstuvwxyz" + std::string(200, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlrAmexSettleSetup s(state_);
    EXPECT_EQ((s.*c.get)(), std::string(c.width, ' '));
    (s.*c.set)(long_text);
    EXPECT_EQ((s.*c.get)(), long_text.substr(0, c.width));
    (s.*c.set)("ab");
    EXPECT_EQ((s.*c.get)(), "ab" + std::string(c.width - 2, ' '));
  }
  TlrAmexSettleSetup s(state_);
  // BatchNumber wraps to 1 at 999 and above, so 999 and 1000 store 1, while 998 and -5 are stored
  // as given.
  for (auto [set, stored] : {std::pair{998, 998}, {999, 1}, {1000, 1}, {-5, -5}}) {
    s.setBatchNumber(static_cast<int16_t>(set));
    EXPECT_EQ(s.BatchNumber(), stored) << set;
  }
}

TEST_F(AmexSettleSetupTest, LoadOfAMissingFileCreatesDefaultRecordsUpToTheTerminal) {
  Configure("AmexHostURL", "settle.host.test");
  TlrAmexSettleSetup s(state_);
  s.setIndex(3);
  // The 99 set here is replaced by the default record's 0.
  s.setTransCount(99);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(Product("AMXSETTL.TLR").size(), 3 * kLength);
  for (size_t n = 1; n <= 3; ++n) EXPECT_EQ(Stored(n), Padded(DefaultFields())) << n;
  ExpectDefaults(s);
  EXPECT_EQ(QTrim(s.HostURL()), "settle.host.test");
}

TEST_F(AmexSettleSetupTest, LoadPastTheEndAppendsDefaultsAndKeepsEarlierRecords) {
  Write({StoredFields(), StoredFields()});
  TlrAmexSettleSetup s(state_);
  s.setIndex(5);
  // BType 9 set before Load gives way to the 0 of the appended default record 5.
  s.setBType(9);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(Product("AMXSETTL.TLR").size(), 5 * kLength);
  EXPECT_EQ(Stored(2), Padded(StoredFields()));
  for (size_t n = 3; n <= 5; ++n) EXPECT_EQ(Stored(n), Padded(DefaultFields())) << n;
  ExpectDefaults(s);
}

TEST_F(AmexSettleSetupTest, LoadTakesTrimmedFieldsAndTheDecipheredPassword) {
  Write({DefaultFields(), StoredFields()});
  // Indexes 0 and -1 load the first record, which holds the defaults.
  for (int16_t index : {2, 0, -1}) {
    SCOPED_TRACE(index);
    TlrAmexSettleSetup s(state_);
    s.setIndex(index);
    ASSERT_TRUE(s.Load());
    if (index < 2) {
      ExpectDefaults(s);  // record 1
      continue;
    }
    EXPECT_TRUE(s.AmexSettle());
    EXPECT_EQ(s.BType(), 4);
    EXPECT_EQ(s.BatchNumber(), 999);  // as stored, no wrap on load
    EXPECT_EQ(s.RecSeqNumber(), 42);
    EXPECT_EQ(s.FileSeqNumber(), 7);
    EXPECT_EQ(s.TransCount(), 12);
    EXPECT_EQ(s.TotalTransAmt(), -1500);
    // Text is trimmed on load, then padded to width again: " P12 " becomes "P12   ".
    EXPECT_EQ(s.PCID(), "P12   ");
    EXPECT_EQ(s.SettlementFileName(), "AMEX3.AMX     ");
    EXPECT_EQ(s.Username(), "tillora ");
    // The password comes back deciphered and padded to its 10-byte width.
    EXPECT_EQ(s.PassWord(), "s3cret    ");
    EXPECT_EQ(s.DefaultDescriptor(), "CORNER SHOP" + std::string(12, ' '));
  }
}

// Each number field holding non-numeric text, nothing, or a value beyond its property's type
// leaves that property as set before Load.
TEST_F(AmexSettleSetupTest, FieldsThatHoldNoFittingNumberLeaveTheirPropertyAlone) {
  AmexSettleFields f = StoredFields();
  // "Y" is not taken as the flag, so AmexSettle stays true.
  f.amex_settle = "Y";
  f.btype = "x";
  f.batch_number = "1a";
  f.rec_seq_number = "40000";  // beyond 16 bits
  f.trans_count = "";
  f.total_trans_amt = "99999999999";  // beyond 32 bits
  Write({f});
  TlrAmexSettleSetup s(state_);
  s.setAmexSettle(true);
  s.setBType(6);
  s.setBatchNumber(17);
  s.setRecSeqNumber(18);
  s.setTransCount(19);
  s.setTotalTransAmt(20);
  ASSERT_TRUE(s.Load());
  EXPECT_TRUE(s.AmexSettle());
  EXPECT_EQ(s.BType(), 6);
  EXPECT_EQ(s.BatchNumber(), 17);
  EXPECT_EQ(s.RecSeqNumber(), 18);
  EXPECT_EQ(s.TransCount(), 19);
  EXPECT_EQ(s.TotalTransAmt(), 20);
  EXPECT_EQ(s.FileSeqNumber(), 7);  // the fields that do hold numbers are taken
}

TEST_F(AmexSettleSetupTest, RecordWithoutItsMarkerLoadsTheDefaultsAndStaysAsItIs) {
  AmexSettleFields f = StoredFields();
  // A blank marker makes Load treat the record as unusable.
  f.marker = " ";
  Write({f});
  const std::string before = Product("AMXSETTL.TLR");
  TlrAmexSettleSetup s(state_);
  s.setPCID("OLD");
  ASSERT_TRUE(s.Load());
  ExpectDefaults(s);
  // The record is neither rewritten nor replaced by defaults on disk.
  EXPECT_EQ(Product("AMXSETTL.TLR"), before);
}

TEST_F(AmexSettleSetupTest, SaveWritesTheRecordThatLoadReadsBack) {
  // Configured before Save, so the password is enciphered under this phrase, which the expected
  // record repeats.
  Configure("SettlePassPhrase", "site phrase 42");
  Write({StoredFields()});
  TlrAmexSettleSetup s(state_);
  // Index 4 lies past the one stored record, so Save writes default records 2 and 3 before record
  // 4.
  s.setIndex(4);
  s.setAmexSettle(true);
  // The btype field holds one character, so 123 is stored as "1".
  s.setBType(123);
  s.setPCID(" AB1 ");
  s.setBatchNumber(55);
  s.setRecSeqNumber(-7);
  // The field holds six digits, so 1234567 is stored as "123456".
  s.setTransCount(1234567);  // wider than its field: cut
  s.setTotalTransAmt(-123456789);
  s.setSettlementFileName("AMEX4.AMX");
  s.setUsername("u");
  s.setPassWord("p4ss word");
  s.setHostURL(" host.test ");
  ASSERT_TRUE(s.Save());

  ASSERT_EQ(Product("AMXSETTL.TLR").size(), 4 * kLength);
  EXPECT_EQ(Stored(1), Padded(StoredFields()));
  for (size_t n = 2; n <= 3; ++n) EXPECT_EQ(Stored(n), Padded(DefaultFields())) << n;
  // What the object was not given stays as a new object holds it: 0 and blanks.
  AmexSettleFields expected;
  expected.marker = "1";
  expected.file_seq_number = "0";
  expected.amex_settle = "1";
  expected.btype = "1";
  // The leading and trailing blanks of " AB1 " are not stored.
  expected.pcid = "AB1";
  expected.batch_number = "55";
  expected.rec_seq_number = "-7";
  expected.trans_count = "123456";
  expected.total_trans_amt = "-123456789";
  expected.settlement_file_name = "AMEX4.AMX";
  expected.username = "u";
  expected.password = Enciphered("p4ss word", "site phrase 42");
  expected.host_url = "host.test";
  EXPECT_EQ(Stored(4), Padded(expected));
  // The stored field does not contain the plain password.
  EXPECT_EQ(Stored(4).password.find("p4ss"), std::string::npos);

  TlrAmexSettleSetup again(state_);
  again.setIndex(4);
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.PassWord(), "p4ss word ");
  // The setter kept the leading blank, but Load reads the trimmed stored text and pads it, so it
  // shifts left by one.
  EXPECT_EQ(again.PCID(), s.PCID().substr(1) + " ");
  EXPECT_EQ(again.TotalTransAmt(), -123456789);
  EXPECT_EQ(again.TransCount(), 123456);
  EXPECT_EQ(again.RecSeqNumber(), -7);
  EXPECT_EQ(again.HostURL(), s.HostURL().substr(1) + " ");
}

TEST_F(AmexSettleSetupTest, BusyOrUnopenableFileChangesNothing) {
  TlrAmexSettleSetup s(state_);
  // Set before the refused calls so the test can check that they leave it unchanged.
  s.setPCID("KEEP");
  ExpectRefusedWhileBusy(s);
  EXPECT_FALSE(folder_.ProductFileExists("AMXSETTL.TLR"));
  int error = -1;
  EXPECT_TRUE(s.Load(&error));  // the flag is free again
  EXPECT_EQ(error, 0);

  // The product path now points into a folder that does not exist, so neither Load nor Save can
  // open the file.
  state_.ProductPath = folder_.dir().File("missing/");
  s.setPCID("KEEP");
  EXPECT_FALSE(s.Load());
  EXPECT_FALSE(s.Save());
  // The value set before the failed calls is kept, padded to the six-byte width.
  EXPECT_EQ(s.PCID(), "KEEP  ");
}

}  // namespace
}  // namespace pellmark
