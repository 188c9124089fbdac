/*
 * Checks BuildSubmissionCopy, which rebuilds an archived file of 200-byte records. The header and
 * batch header pass through, detail (TAB) and addendum (TAA) records are kept or dropped by
 * transaction code and void marks, and a new trailer and summary replace the old ones. Helpers
 * write texts at 1-based columns over a blank record ending in CR LF. One test compares record by
 * record so a failure names the record that differs; the other varies the header date and reads
 * the summary's day of year.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "amex/core/submission_file.h"

namespace pellmark {
namespace {

// A 200-byte Amex record: blanks, CR LF at 199-200, and the given texts at
// their 1-based positions.
std::string Rec(const std::map<int, std::string>& at) {
  // 198 blanks plus CR LF make 200 bytes; replace overwrites in place, so each text must end by
  // column 198 to keep the size, and an empty text leaves the blanks.
  std::string r(198, ' ');
  r += "\r\n";
  for (const auto& [pos, text] : at) r.replace(pos - 1, text.size(), text);
  return r;
}

// The creation date YYMMDD sits at column 10; 040315 is day 075 of a leap year, which is Summary's
// default day.
std::string Header() { return Rec({{1, "TFH"}, {4, "000001"}, {10, "040315"}, {28, "FILEID"}}); }
std::string BatchHeader() {
  return Rec({{1, "TBH"}, {4, "000002"}, {10, "SE12345678"}, {31, "USD"}, {34, "XY"}, {36, "B01"}, {45, "INV001"}});
}
// The transaction code is at 34 and the amount in cents at 36; the cases treat 05 as a sale and 06
// as a credit, and the void mark is V at 31.
std::string Tab(const std::string& seq, const std::string& code, const std::string& cents, bool voided = false) {
  return Rec({{1, "TAB"}, {4, seq}, {12, "371449635398431"}, {31, voided ? "V" : ""}, {34, code}, {36, cents}});
}
// An addendum; the void mark goes where `btype4` says.
std::string Taa(const std::string& seq, bool voided = false, bool btype4 = false) {
  std::map<int, std::string> at = {{1, "TAA"}, {4, seq}, {10, "ADDENDUM-DATA"}, {120, "PAYLOAD"}};
  // The cases show that each addendum void position counts only under its own BType setting.
  if (voided) at[btype4 ? 29 : 189] = "V";
  return Rec(at);
}
std::string OldTrailer(const std::string& seq) { return Rec({{1, "TBT"}, {4, seq}}); }
std::string OldSummary(const std::string& seq) { return Rec({{1, "TFS"}, {4, seq}, {14, "  AB12"}}); }

// The trailer and summary this system writes, field by field.
std::string Trailer(const std::string& seq, const std::string& sales, const std::string& sales_sum,
                    const std::string& credits, const std::string& credits_sum, const std::string& items,
                    const std::string& net) {
  // Counts are six digits and sums twelve; net is sales minus credits with the sign overpunched on
  // its last digit ({ is +0, } is -0), so 100 - 500 = -400 gives 00000000040}.
  return Rec({{1, "TBT"}, {4, seq}, {10, "SE12345678"}, {31, "USD"}, {34, "XY"}, {36, "B01"}, {45, "INV001"},
              {51, sales}, {57, sales_sum}, {69, credits}, {75, credits_sum}, {87, items}, {93, net}});
}
std::string Summary(const std::string& seq, const std::string& items, const std::string& net,
                    const std::string& day = "075") {
  return Rec({{1, "TFS"}, {4, seq}, {10, "0001"}, {14, "AB12  "}, {20, day}, {23, "000"}, {26, items},
              {32, net}, {44, "SE12345678"}, {54, "FILEID"}});
}

std::string Join(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

// Record k (1-based) of `file`, for readable failures.
std::vector<std::string> Records(const std::string& file) {
  std::vector<std::string> out;
  // A tail shorter than 200 bytes is dropped here, which is why the size is also checked to be a
  // multiple of 200.
  for (size_t p = 0; p + 200 <= file.size(); p += 200) out.push_back(file.substr(p, 200));
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> archive;
  bool btype4;
  std::vector<std::string> expected;
};

TEST(SubmissionCopyTest, CopiesLiveRecordsAndCountsAfresh) {
  const std::string zero6 = "000000", zero12 = "000000000000";
  // A copied detail or addendum keeps its 1-based archive position as its sequence number, so
  // dropped records leave gaps. The trailer takes one past the last detail or addendum position,
  // or 000001 when there are none, and the summary follows it. In the first case, records 3 and 4
  // stay, records 5 and 6 are dropped, and the trailer becomes 000007.
  const Case cases[] = {
      {"voided credit and its voided addendum are dropped",
       {Header(), BatchHeader(), Tab("000010", "05", "00001000"), Taa("000011"),
        Tab("000012", "06", "00000250", true), Taa("000013", true), OldTrailer("000014"), OldSummary("000015")},
       false,
       {Header(), BatchHeader(), Tab("000003", "05", "00001000"), Taa("000004"),
        Trailer("000007", "000001", "000000001000", zero6, zero12, "000001", "00000000100{"),
        Summary("000008", "000001", "00000000100{")}},
      {"credits above sales give the negative overpunch",
       {Header(), BatchHeader(), Tab("1", "05", "00000100"), Tab("2", "06", "00000500"), OldTrailer(""),
        OldSummary("")},
       false,
       {Header(), BatchHeader(), Tab("000003", "05", "00000100"), Tab("000004", "06", "00000500"),
        Trailer("000005", "000001", "000000000100", "000001", "000000000500", "000002", "00000000040}"),
        Summary("000006", "000002", "00000000040}")}},
      {"no detail records",
       {Header(), BatchHeader(), OldTrailer(""), OldSummary("")},
       false,
       {Header(), BatchHeader(), Trailer("000001", zero6, zero12, zero6, zero12, zero6, "00000000000{"),
        Summary("000002", zero6, "00000000000{")}},
      {"a detail of another code is not copied, its addendum is",
       {Header(), BatchHeader(), Tab("", "07", "00000900"), Taa(""), Tab("", "05", "00000001", true), Taa(""),
        OldTrailer(""), OldSummary("")},
       false,
       {Header(), BatchHeader(), Taa("000004"), Taa("000006"),
        Trailer("000007", zero6, zero12, zero6, zero12, zero6, "00000000000{"),
        Summary("000008", zero6, "00000000000{")}},
      {"the 189-198 void mark means nothing with BType 4",
       {Header(), BatchHeader(), Tab("", "05", "00000020"), Taa("", true, false), OldTrailer(""), OldSummary("")},
       true,
       {Header(), BatchHeader(), Tab("000003", "05", "00000020"), Taa("000004", true, false),
        Trailer("000005", "000001", "000000000020", zero6, zero12, "000001", "00000000002{"),
        Summary("000006", "000001", "00000000002{")}},
      {"the 29-31 void mark drops the addendum with BType 4",
       {Header(), BatchHeader(), Tab("", "05", "00000020"), Taa("", true, true), OldTrailer(""), OldSummary("")},
       true,
       {Header(), BatchHeader(), Tab("000003", "05", "00000020"),
        Trailer("000005", "000001", "000000000020", zero6, zero12, "000001", "00000000002{"),
        Summary("000006", "000001", "00000000002{")}},
      {"the 29-31 void mark means nothing with another BType",
       {Header(), BatchHeader(), Tab("", "06", "00000020"), Taa("", true, true), OldTrailer(""), OldSummary("")},
       false,
       {Header(), BatchHeader(), Tab("000003", "06", "00000020"), Taa("000004", true, true),
        Trailer("000005", zero6, zero12, "000001", "000000000020", "000001", "00000000002}"),
        Summary("000006", "000001", "00000000002}")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Items count only sale and credit details, not addenda: the fourth case copies two addenda
    // and still expects zero items.
    std::string copy = BuildSubmissionCopy(Join(c.archive), c.btype4);
    EXPECT_EQ(Records(copy), c.expected);
    EXPECT_EQ(copy.size() % 200, 0u);
  }
}

TEST(SubmissionCopyTest, DayOfYearComesFromTheCreationDate) {
  const struct {
    const char* yymmdd;
    const char* day;
  } cases[] = {{"040315", "075"}, {"050315", "074"}, {"041231", "366"}, {"040101", "001"},
               {"050229", "000"}, {"041301", "000"}, {"04 315", "000"}, {"      ", "000"}};
  for (const auto& c : cases) {
    std::string header = Header();
    // Writes the date at column 10 (index 9). 2004 is a leap year, so March 15 is day 075, while
    // 2005 gives 074; impossible or non-digit dates give 000.
    header.replace(9, 6, c.yymmdd);
    std::string copy = BuildSubmissionCopy(Join({header, BatchHeader(), OldTrailer(""), OldSummary("")}), false);
    ASSERT_EQ(copy.size(), 800u);
    // The summary is the fourth record, starting at byte 600, and its day field at column 20 is
    // index 19.
    EXPECT_EQ(copy.substr(600 + 19, 3), c.day) << c.yymmdd;
  }
}

}  // namespace
}  // namespace pellmark
