/*
 * Checks clsWxl's record text, totals, bracket doubling and Clear against literal expectations,
 * then enciphers records through the fixture's card data and reads the written file back.
 * FillRecord gives each case the same starting values, and Head builds the expected fixed head
 * around the action code.
 */
#include "exporter/core/cls_wxl.h"

#include <gtest/gtest.h>

#include "exporter/core/tests/exporter_fixture.h"

namespace pellmark {
namespace {

// A record with every property the export may fill set to a visible value.
void FillRecord(clsWxl& r, const std::string& action, const std::string& business,
                const std::string& trans_type, bool v_suffix) {
  // Clear comes first so nothing from an earlier case leaks in. Tax, CVV2, ServerID, CardPresent,
  // OriginalAuthAmount and GratuityEst are never set, so their tags show empty and reveal which
  // tags read which property.
  r.Clear();
  r.setHasVSuffix(v_suffix);
  r.setSequence("1");
  r.setProcessor("VISA");
  r.setTID("T1");
  r.setAction(action);
  r.setMember("M");
  r.setCard("4111");
  r.setExp("1228");
  r.setAmount("10.00");
  r.setStreet("S");
  r.setTicket("K");
  r.setZip("Z");
  r.setCustCode("C");
  r.setGratuity("2.50");
  r.setAuthCode("A");
  r.setRefNum("F");
  r.setTxnID("X");
  r.setBusinessType(business);
  r.setTransType(trans_type);
}

constexpr char kHead[] =
    "[WXLSequence]1[Processor]VISA[TID]T1[Action]%s[Member]M[Card]4111[Exp]1228";

std::string Head(const std::string& action) {
  char buf[256];
  std::snprintf(buf, sizeof buf, kHead, action.c_str());
  return buf;
}

// Each row gives the items expected after the head and Total in cents, by action, business type,
// trans type and suffix flag. "[OriginalAuthAmount]10.00" for actions 1 and 8 comes from Amount,
// since that property is never set. Actions 14, 11 and R0 have no field set, yet 14 with business
// type "4" still totals 1250. A trans type 13 row with business type "1" gets an empty Amount and
// a total of 0.
TEST(ClsWxlTest, FieldSetsAndTotalsFollowActionAndBusinessType) {
  const struct {
    const char* action;
    const char* business;
    const char* trans_type;
    bool v_suffix;
    const char* items;  // after the head
    int64_t total_cents;
  } cases[] = {
      {"1", "4", "1", false,
       "[Amount]10.00[Street]S[Ticket]K[Zip]Z[OriginalAuthAmount]10.00[CVV2][ServerID]"
       "[CardPresent][GratuityEst]",
       1000},
      {"2", "1", "2", false, "[Amount]10.00[Street]S[Ticket]K[Zip]Z[ServerID][CardPresent]", 1000},
      {"3", "4", "3", false, "[TxnID]X", 1000},
      {"7", "1", "7", false, "[TxnID]X", 1000},
      {"8", "4", "8", false,
       "[Amount]10.00[Street]S[Ticket]K[Zip]Z[CustCode]C[Tax][OriginalAuthAmount]10.00[CVV2]"
       "[ServerID][CardPresent][GratuityEst]",
       1000},
      {"5", "4", "5", true,
       "[Amount]10.00[Street]S[Ticket]K[Zip]Z[CVV2][ServerID][CardPresent][Gratuity]2.50"
       "[AuthCode]A[RefNum]F",
       1250},
      {"10", "1", "10", false, "[Amount]10.00[OriginalAuthAmount][Gratuity][TxnID]X", 1000},
      {"5", "4", "5", false, "[Amount]10.00[OriginalAuthAmount][Gratuity]2.50[TxnID]X", 1250},
      // A gratuity-only row: the gratuity becomes the amount.
      {"5", "4", "13", false, "[Amount]2.50[OriginalAuthAmount][Gratuity][TxnID]X", 250},
      {"5", "1", "13", false, "[Amount][OriginalAuthAmount][Gratuity][TxnID]X", 0},
      {"9", "4", "9", false,
       "[Amount]10.00[Street]S[Ticket]K[Zip]Z[ServerID][CardPresent][CustCode]C[Tax]", 1000},
      {"14", "4", "14", false, "", 1250},
      {"11", "4", "11", false, "", 1000},
      {"R0", "4", "R0", false, "", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " bt " + c.business + " tt " + c.trans_type);
    clsWxl r;
    FillRecord(r, c.action, c.business, c.trans_type, c.v_suffix);
    EXPECT_EQ(r.BuildRecordText(), Head(c.action) + c.items);
    EXPECT_EQ(r.Total(), Currency::FromCents(c.total_cents));
  }
}

// Amounts come from the product database: a gratuity and an amount that
// each fit the currency range may not fit as a sum.
TEST(ClsWxlTest, ATotalBeyondTheCurrencyRangeIsReportedNotWrapped) {
  const std::string nines(40, '9');
  clsWxl r;
  FillRecord(r, "5", "4", "5", true);
  r.setAmount(nines);
  r.setGratuity(nines);
  r.BuildRecordText();
  EXPECT_FALSE(r.TotalFits());
  // Refilling and building again shows that the next build recomputes TotalFits and Total rather
  // than keeping the failure.
  FillRecord(r, "5", "4", "5", true);
  r.BuildRecordText();
  EXPECT_TRUE(r.TotalFits());
  EXPECT_EQ(r.Total(), Currency::FromCents(1250));
}

TEST(ClsWxlTest, BracketsInValuesAreDoubledAndClearKeepsTheSuffixFlag) {
  clsWxl r;
  r.setHasVSuffix(true);
  r.setAction("3");
  r.setTxnID(" a[b]c ");
  r.setMember("[x");
  // Only Action and TxnID were set besides the flag, so every head tag is empty; " a[b]c " is
  // trimmed before its bracket is doubled.
  EXPECT_EQ(r.BuildRecordText(),
            "[WXLSequence][Processor][TID][Action]3[Member][[x[Card][Exp][TxnID]a[[b]c");
  r.setAmount("5");
  // Clear runs with Amount set and HasVSuffix true, to show that it empties the texts and Total
  // but keeps the flag.
  r.Clear();
  EXPECT_TRUE(r.HasVSuffix());
  EXPECT_EQ(r.TxnID(), "");
  EXPECT_EQ(r.Total(), Currency());
}

class ClsWxlWriteTest : public testing::ExporterFixture {};

TEST_F(ClsWxlWriteTest, WriteRecordAppendsOneEncipheredLinePerCall) {
  ASSERT_EQ(card_->gKeyManager().LoadKey(0), 0);
  // The key loaded as number 0 is made the active one; the lines are then expected to carry
  // "00003" as their five-character key field.
  card_->gKeyManager().setActiveKeyIndex(card_->gKeyManager().KeyIndex());
  WexlowOutput out(app_.File("out.wxl"));
  ASSERT_TRUE(out.Open());
  clsWxl r;
  FillRecord(r, "3", "4", "3", false);
  ASSERT_EQ(r.WriteRecord(*card_, out), clsWxl::WriteStatus::kWritten);
  const std::string first_text = Head("3") + "[TxnID]X";
  // Action 18 is class 4, so WriteRecord still writes a line holding the ciphertext of an empty
  // text. It never builds, which leaves Total at the zero that Clear set.
  FillRecord(r, "18", "4", "18", false);  // class 4: an empty record text
  ASSERT_EQ(r.WriteRecord(*card_, out), clsWxl::WriteStatus::kWritten);
  EXPECT_EQ(r.Total(), Currency());
  // The file is read only after Commit.
  ASSERT_TRUE(out.Commit());

  const std::string contents = app_.Read("out.wxl");
  const size_t eol = contents.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  const std::string line1 = contents.substr(0, eol);
  // Starts after the first CR LF and stops two bytes before the end, leaving out the final CR LF.
  const std::string line2 = contents.substr(eol + 2, contents.size() - eol - 4);
  EXPECT_EQ(contents.substr(contents.size() - 2), "\r\n");
  ASSERT_EQ(line1.substr(0, 7), "#E00003");
  EXPECT_EQ(card_->DecryptData(line1.substr(7), 3), first_text);
  ASSERT_EQ(line2.substr(0, 7), "#E00003");
  EXPECT_EQ(line2.substr(7), card_->EncryptData("", 3));
}

TEST_F(ClsWxlWriteTest, ARecordWithoutAUsableKeyIsNotWritten) {
  // The key path points where the test made no store, the key is cleared and an active index is
  // set anyway; WriteRecord then reports kNotEnciphered and the output gets no line.
  card_->gKeyManager().setKeyPath(app_.File("no-key-store"));
  card_->gKeyManager().ClearKey();
  card_->gKeyManager().setActiveKeyIndex("00003");
  WexlowOutput out(app_.File("out.wxl"));
  ASSERT_TRUE(out.Open());
  clsWxl r;
  FillRecord(r, "3", "4", "3", false);
  EXPECT_EQ(r.WriteRecord(*card_, out), clsWxl::WriteStatus::kNotEnciphered);
  EXPECT_EQ(out.Lines(), 0);
}

}  // namespace
}  // namespace pellmark
