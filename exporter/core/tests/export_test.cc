/*
 * Drives the export engine end to end over a product database that the fixture builds. Rows are
 * added to Trans, the tree is loaded and ticked, and ExportToWexlow or WriteWexlowRecords writes
 * the file. Lines then reads the file back by checking each line's key marker and deciphering the
 * rest with the fixture's card data. The tests check the record texts, the count and total the
 * engine reports, and what the fake view was shown or asked. They also check that a failed run
 * leaves an earlier export and the folder as they were.
 */
#include <gtest/gtest.h>

#include "exporter/core/cls_system.h"
#include "exporter/core/tests/exporter_fixture.h"
#include "platform/file_ops.h"
#include "testing/memory_scan.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::DbCells;

// Start of every error shown when a run stops before its file replaces the old one; the tests
// append the path or the transaction and the reason after it.
constexpr char kNotWritten[] = "The Wexlow File Could Not Be Written.\n";

// While alive, replacements fail the way `set` makes them.
class FileFault {
 public:
  // set(true) turns the fault on and returns the setting it replaced, so the destructor restores
  // exactly that value, even if a fault was already on.
  explicit FileFault(bool (*set)(bool)) : set_(set), old_(set(true)) {}
  ~FileFault() { set_(old_); }
  // Copying is deleted so that only one object restores the saved setting.
  FileFault(const FileFault&) = delete;
  FileFault& operator=(const FileFault&) = delete;

 private:
  bool (*const set_)(bool);
  const bool old_;
};

// Adds to the fixture a fixed output path, a builder for Trans rows, a whole-export helper and a
// reader for the written file.
class ExportTest : public testing::ExporterFixture {
 protected:
  void SetUp() override {
    ExporterFixture::SetUp();
    // LoseTheKeyStore builds a new engine without this setting, so a test that calls it must call
    // this again before exporting.
    PointAtTheDatabase();
    // This is the full path the fake save dialog returns whenever a test queues it.
    out_ = app_.File("Skelform.wxl");
  }

  void PointAtTheDatabase() {
    engine_->setDataBasePath(app_.path() + "/");
    engine_->setDatabaseFile("tlrw.mdb");
  }

  // What the export folder holds: the old export (if any) and the database,
  // never a file left over from a run.
  std::vector<std::string> FolderNames() const { return ListFolder(app_.path()); }

  // A Trans row dated inside the filter; `extra` adds or replaces columns.
  void AddTrans(const std::string& number, DbCell action, DbCells extra = {}) {
    // Number and TxnID take the same value and the date lies inside the fixture's 12/01/26 to
    // 12/31/26 filter, so every added row is loaded unless a test changes the filter.
    DbCells cells = {{"Number", number}, {"TxnID", number},
                     {"Date", std::string("2026-12-10")}, {"Action", action},
                     {"Processor", std::string("VISA")}, {"TID", std::string("0001")},
                     {"Business_Type", std::string("1")}};
    // Each extra cell overwrites every base cell of that name, or is appended if none matches;
    // {"Business_Type", "4"} replaces the base "1", while {"Amount", 12.0} adds a new column.
    for (auto& e : extra) {
      bool replaced = false;
      for (auto& c : cells) {
        if (c.first == e.first) {
          c.second = e.second;
          replaced = true;
        }
      }
      if (!replaced) cells.push_back(e);
    }
    AddRow(cells);
  }

  // Loads the tree, ticks every row and runs the Save command to `out_`.
  void ExportAll() {
    // An ASSERT in a void helper only returns from the helper, so a failed load still lets the
    // calling test go on and fail in its later checks.
    ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
    view_.TickAll();
    // The answer must be queued before the command runs, because ExportToWexlow asks the view for
    // the file name and FakeView fails the test when its queue is empty.
    view_.dialog_answers.push_back(out_);
    engine_->ExportToWexlow();
  }

  // The file's lines deciphered; a line must carry the loaded key's number.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    const std::string contents = app_.Read("Skelform.wxl");
    size_t at = 0;
    while (at < contents.size()) {
      // Each record ends in CRLF; a trailing fragment without one fails the test and is not
      // returned.
      size_t eol = contents.find("\r\n", at);
      EXPECT_NE(eol, std::string::npos);
      if (eol == std::string::npos) break;
      const std::string line = contents.substr(at, eol - at);
      // The first seven characters are checked against the marker for key 3, and the text after
      // them is deciphered under that key.
      EXPECT_EQ(line.substr(0, 7), "#E00003");
      out.push_back(card_->DecryptData(line.substr(7), 3));
      // Steps past the two-byte CRLF to the start of the next record.
      at = eol + 2;
    }
    return out;
  }

  std::string out_;
};

TEST_F(ExportTest, RowsAreMappedDecodedAndTotalled) {
  AddTrans("1001", int64_t{1},
           {{"Amount", 12.0}, {"EncryptedCard", Encipher("4111222233334444")},
            {"ExpDate", Encipher("1228")}, {"Member", std::string(" M1 ")},
            {"Street", std::string("1 [Main]")}, {"Zip", std::string("12345")},
            {"Ticket", std::string("K9")}});
  AddTrans("1002", int64_t{4950}, {{"Amount", 0.5}});  // decodes to 12, no card of its own
  AddTrans("1003", int64_t{4986},                       // decodes to 1V
           {{"Amount", 3.0}, {"Gratuity", 1.25}, {"Business_Type", std::string("4")},
            {"Ref", std::string("R")}, {"Auth", std::string("A")}});
  AddTrans("1004", int64_t{5}, {{"Amount", 7.0}, {"Gratuity", 2.5}});
  ExportAll();

  // Member loses its outer spaces, the "[" inside Street is doubled to "[[", and amounts print
  // with two decimals. The item list follows the written action code, so action 1 ends at
  // GratuityEst while action 5 ends with Gratuity and TxnID.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "[WXLSequence]1[Processor]VISA[TID]0001[Action]1[Member]M1"
                         "[Card]4111222233334444[Exp]1228[Amount]12.00[Street]1 [[Main]"
                         "[Ticket]K9[Zip]12345[OriginalAuthAmount]12.00[CVV2][ServerID]"
                         "[CardPresent][GratuityEst]",
                         "[WXLSequence]2[Processor]VISA[TID]0001[Action]12[Member][Card][Exp]",
                         "[WXLSequence]3[Processor]VISA[TID]0001[Action]1[Member][Card][Exp]"
                         "[Amount]3.00[Street][Ticket][Zip][OriginalAuthAmount]3.00[CVV2]"
                         "[ServerID][CardPresent][GratuityEst]",
                         // The V of the row before does not stay with this one.
                         "[WXLSequence]4[Processor]VISA[TID]0001[Action]5[Member][Card][Exp]"
                         "[Amount]7.00[OriginalAuthAmount][Gratuity][TxnID]1004",
                     }));
  EXPECT_EQ(engine_->RecordCount(), "4");
  // Every class-0 record counts its amount, also one whose text has no amount
  // item (record 2): 12 + .5 + 3 + 7.
  EXPECT_EQ(engine_->TotalAmount(), "22.50");
  EXPECT_EQ(view_.status[2], "4 Records Written To File.");
  EXPECT_EQ(view_.results_shown, (std::vector<std::string>{"4|22.50"}));
  // There is one yield per record, and the progress range equals the number of records: 4 rows
  // give 4 yields and a maximum of 4.
  EXPECT_EQ(view_.yields, 4);
  EXPECT_EQ(view_.progress_max, 4);
  EXPECT_TRUE(view_.errors.empty());
}

// The deciphered card number passes through the row's locals, the record's
// properties and its text: each is wiped before its memory is freed, so
// once the export has returned no copy is left in this process.
TEST_F(ExportTest, AnExportLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "6011000990139424123";
  // Written by a child, the plain card number never lies in this process.
  ASSERT_TRUE(testing::RunInChild([this] {
    AddTrans("1001", int64_t{1}, {{"Amount", 12.0}, {"EncryptedCard", Encipher(kCard)}});
    AddTrans("1002", int64_t{1}, {{"Amount", 3.0}, {"EncryptedCard", Encipher(kCard)}});
    return true;
  }));
  testing::MemoryNeedle card(kCard);
  // A zero baseline shows that the needle and the setup leave no copy of their own.
  ASSERT_EQ(card.CountCopies(), 0u);

  ExportAll();
  EXPECT_EQ(card.CountCopies(), 0u);
  EXPECT_EQ(engine_->RecordCount(), "2");
  // The file is deciphered only after the scan, because deciphering it puts the number back into
  // this process.
  EXPECT_NE(Lines()[0].find(kCard), std::string::npos);
}

TEST_F(ExportTest, AmountTextsFollowTheShortFormat) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {{0.5, ".50"}, {12, "12.00"}, {0, ".00"}, {1234.567, "1234.57"}};
  int n = 0;
  // Numbers 2000 to 2003 keep the rows apart; for action 2, Street follows Amount directly, which
  // the search below relies on.
  for (const auto& c : cases) AddTrans(std::to_string(2000 + n++), int64_t{2}, {{"Amount", c.amount}});
  ExportAll();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(std::string("[Amount]") + cases[i].text + "[Street]"),
              std::string::npos)
        << lines[i];
  }
}

TEST_F(ExportTest, OverridesReplaceTheRowsValuesButNotTheTransactionType) {
  AddTrans("1001", int64_t{5}, {{"Amount", 10.0}, {"Gratuity", 2.5},
                                {"Business_Type", std::string("4")}});
  AddTrans("1002", int64_t{4951}, {{"Amount", 1.0}, {"Gratuity", 2.5},  // "13"
                                   {"Business_Type", std::string("4")}});
  // Each value other than the fixture's "*" is written in place of the row's own action, processor
  // or TID.
  engine_->setActionCode("5");
  engine_->setProcessor("AMEX");
  engine_->setTID("T9");
  ExportAll();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "[WXLSequence]1[Processor]AMEX[TID]T9[Action]5[Member][Card][Exp][Amount]10.00"
                "[OriginalAuthAmount][Gratuity]2.50[TxnID]1001",
                // A gratuity-only row: its gratuity is the amount.
                "[WXLSequence]2[Processor]AMEX[TID]T9[Action]5[Member][Card][Exp][Amount]2.50"
                "[OriginalAuthAmount][Gratuity][TxnID]1002",
            }));
  // The total is checked on its own: it is 15.00, while the two Amount items written add to 12.50.
  EXPECT_EQ(engine_->TotalAmount(), "15.00");
}

TEST_F(ExportTest, NothingTickedDeletesTheOldFileAndReportsZero) {
  app_.Write("Skelform.wxl", "old contents\r\n");
  AddTrans("1001", int64_t{1});
  // Nothing is ticked here, unlike in ExportAll.
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  view_.dialog_answers.push_back(out_);
  engine_->ExportToWexlow();
  // Even with no rows chosen, the chosen file is replaced: the old one is removed and the view
  // reports zero.
  EXPECT_FALSE(app_.Exists("Skelform.wxl"));
  EXPECT_EQ(view_.status[2], "0 Records Written To File.");
  EXPECT_EQ(view_.results_shown, (std::vector<std::string>{"0|0.00"}));
}

TEST_F(ExportTest, ADeletedRowIsSkippedAndSequencesStayConsecutive) {
  for (const char* n : {"1001", "1002", "1003"}) AddTrans(n, int64_t{3});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  {
    testing::ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Exec("DELETE FROM \"Trans\" WHERE \"Number\" = '1002'"));
  }
  view_.TickAll();
  view_.dialog_answers.push_back(out_);
  engine_->ExportToWexlow();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 14), "[WXLSequence]1");
  EXPECT_NE(lines[0].find("[TxnID]1001"), std::string::npos);
  // Sequence numbers count the records written, not the ticked nodes, so 1003 gets 2.
  EXPECT_EQ(lines[1].substr(0, 14), "[WXLSequence]2");
  EXPECT_NE(lines[1].find("[TxnID]1003"), std::string::npos);
  EXPECT_EQ(engine_->RecordCount(), "2");
}

// Rows are read in the tree's order; each ticked row is the one written,
// whatever lies between the ticks and whatever its number shares.
TEST_F(ExportTest, EachTickedRowIsWrittenOnceInTheTreesOrder) {
  struct Case {
    const char* name;
    std::vector<int> ticked;  // rows of the tree, from 0
    std::vector<const char*> amounts;
  };
  // Rows 1 and 3 share the number 1002.
  const char* const numbers[] = {"1001", "1002", "1003", "1002", "1005", "1006"};
  // Row r gets the amount r + 1, so each line's Amount item shows which tree row was written.
  for (int r = 0; r < 6; ++r) AddTrans(numbers[r], int64_t{1}, {{"Amount", double(r + 1)}});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  // WriteWexlowRecords is called directly, without the Save dialog, so the output folder and file
  // are set here.
  engine_->setWexlowPath(app_.path() + "/");
  engine_->setWexlowFile("Skelform.wxl");
  const Case cases[] = {
      {"every row", {0, 1, 2, 3, 4, 5}, {"1.00", "2.00", "3.00", "4.00", "5.00", "6.00"}},
      {"gaps between the ticks", {0, 2, 5}, {"1.00", "3.00", "6.00"}},
      {"the second of one number after the row before it", {2, 3}, {"3.00", "4.00"}},
      {"the first and the last", {0, 5}, {"1.00", "6.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row of table 0 is unticked before this case's rows are ticked, and each case rewrites
    // the whole file.
    view_.tree.SetRowsChecked(0, false);
    for (int r : c.ticked) view_.tree.SetChecked({0, static_cast<size_t>(r)}, true);
    // The result is the number of records written, one for each ticked row.
    ASSERT_EQ(engine_->WriteWexlowRecords(clsSystem::GetCheckedItems(view_.tree)),
              static_cast<int64_t>(c.ticked.size()));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), c.amounts.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].substr(0, 14), "[WXLSequence]" + std::to_string(k + 1));
      EXPECT_NE(lines[k].find(std::string("[Amount]") + c.amounts[k] + "["), std::string::npos) << lines[k];
    }
  }
}

TEST_F(ExportTest, AMissingColumnEndsTheRunWithTheVersionMessage) {
  AddTrans("1001", int64_t{1}, {{"Amount", 4.0}});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  {
    testing::ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Exec("ALTER TABLE \"Trans\" DROP COLUMN \"CID Number\""));
  }
  // Kept connections hold statements compiled before the change.
  Database::CloseIdleConnections();
  // The list has the shape that GetCheckedItems gives: a count first, then one item per row.
  EXPECT_EQ(engine_->WriteWexlowRecords({"1", "1001|1"}), -3265);
  // The failed run writes no file, even though no file existed before.
  EXPECT_FALSE(app_.Exists("Skelform.wxl"));

  view_.TickAll();
  view_.dialog_answers.push_back(out_);
  engine_->ExportToWexlow();
  EXPECT_EQ(view_.errors,
            (std::vector<std::string>{"This database version is not supported by Tillora Skelmet"}));
  EXPECT_EQ(view_.status[2], "0 Records Written To File.");
  // The reason alone, not an empty result before it.
  EXPECT_TRUE(view_.results_shown.empty());
  // Progress goes back to 0 after the failed run.
  EXPECT_EQ(view_.progress, 0);
  EXPECT_FALSE(app_.Exists("Skelform.wxl"));
}

TEST_F(ExportTest, AKeyNumThatIsNoNumberStopsTheRunAtTheFirstCardField) {
  AddTrans("1001", int64_t{2}, {{"Amount", 1.0}});
  AddTrans("1002", int64_t{2}, {{"EncryptedCard", Encipher("4111222233334444")}});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  engine_->setWexlowPath(app_.path() + "/");
  engine_->setWexlowFile("Skelform.wxl");
  // A key number that does not parse matters only once a row has card fields to encipher.
  engine_->setKeyNum("x3");
  // A row without card fields needs no key.
  EXPECT_EQ(engine_->WriteWexlowRecords({"1", "1001|1"}), 1);
  EXPECT_EQ(engine_->WriteWexlowRecords({"2", "1001|1", "1002|1"}), -13);
  // A failed run counts nothing, not even the row it wrote before row 1002.
  EXPECT_EQ(engine_->RecordCount(), "0");
  engine_->setKeyNum("3");
  // With a key number that parses, the same list writes both rows.
  EXPECT_EQ(engine_->WriteWexlowRecords({"2", "1001|1", "1002|1"}), 2);
}

TEST_F(ExportTest, ARowThatCannotBeEncipheredStopsTheRunAndKeepsTheOldFile) {
  AddTrans("1001", int64_t{1}, {{"Amount", 4.0}, {"EncryptedCard", Encipher("4111222233334444")}});
  AddTrans("1002", int64_t{3}, {{"Amount", 5.0}});
  app_.Write("Skelform.wxl", "old export\r\n");
  LoseTheKeyStore();
  PointAtTheDatabase();
  ExportAll();
  EXPECT_EQ(app_.Read("Skelform.wxl"), "old export\r\n");
  // Only the old export and the database remain, so the stopped run left no file of its own beside
  // them.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Skelform.wxl", "tlrw.mdb"}));
  EXPECT_EQ(engine_->RecordCount(), "0");
  EXPECT_EQ(engine_->TotalAmount(), "0.00");
  EXPECT_EQ(view_.status[2], "0 Records Written To File.");
  EXPECT_TRUE(view_.results_shown.empty());
  // The error names 1001, the first row with a card field.
  EXPECT_EQ(view_.errors,
            (std::vector<std::string>{std::string(kNotWritten) +
                                      "Transaction 1001 could not be enciphered: no usable "
                                      "card-data key."}));
}

TEST_F(ExportTest, ARunWhoseTotalLeavesTheCurrencyRangeStopsAndKeepsTheOldFile) {
  // Each amount is accepted on its own; adding the second takes the total out of range, so the
  // error names 1002.
  AddTrans("1001", int64_t{1}, {{"Amount", 600000000000000.0}});
  AddTrans("1002", int64_t{1}, {{"Amount", 600000000000000.0}});
  app_.Write("Skelform.wxl", "old export\r\n");
  ExportAll();
  EXPECT_EQ(app_.Read("Skelform.wxl"), "old export\r\n");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Skelform.wxl", "tlrw.mdb"}));
  EXPECT_EQ(engine_->RecordCount(), "0");
  EXPECT_EQ(view_.errors, (std::vector<std::string>{std::string(kNotWritten) +
                                                    "Transaction 1002: the amounts are too large to total."}));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenLeavesTheOldOneWholeAndSaysWhy) {
  const struct {
    bool (*fault)(bool);
    const char* reason;
  } cases[] = {{SetWriteFailureForTesting, "Disk full"},
               {SetRenameFailureForTesting, "Path/File access error"}};
  for (int i = 0; i < 40; ++i) AddTrans(std::to_string(1000 + i), int64_t{1}, {{"Amount", 1.0}});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  view_.TickAll();
  for (const auto& c : cases) {
    // Each case restores the old file and clears what the view recorded, so the checks see only
    // this run.
    app_.Write("Skelform.wxl", "old export\r\n");
    view_.errors.clear();
    view_.results_shown.clear();
    view_.dialog_answers.push_back(out_);
    {
      // The fault lasts only for this export; leaving the block restores the setting before the
      // file is read.
      FileFault fault(c.fault);
      engine_->ExportToWexlow();
    }
    EXPECT_EQ(app_.Read("Skelform.wxl"), "old export\r\n") << c.reason;
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Skelform.wxl", "tlrw.mdb"}));
    EXPECT_EQ(view_.status[2], "0 Records Written To File.");
    EXPECT_TRUE(view_.results_shown.empty());
    EXPECT_EQ(view_.progress, 0);
    // The error gives the target path and the reason that belongs to the injected fault.
    EXPECT_EQ(view_.errors,
              (std::vector<std::string>{std::string(kNotWritten) + out_ + ": " + c.reason}));
  }
}

TEST_F(ExportTest, ATargetThatCannotBeReplacedIsReportedAndNothingCounted) {
  AddTrans("1001", int64_t{1}, {{"Amount", 4.0}});
  app_.Write("Skelform.wxl/blocker", "");  // the output path is a folder
  ExportAll();
  // The blocker is untouched, so the folder at the target path was neither removed nor written
  // into.
  EXPECT_EQ(app_.Read("Skelform.wxl/blocker"), "");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Skelform.wxl", "tlrw.mdb"}));
  EXPECT_EQ(engine_->RecordCount(), "0");
  EXPECT_EQ(engine_->TotalAmount(), "0.00");
  EXPECT_EQ(view_.errors,
            (std::vector<std::string>{std::string(kNotWritten) + out_ + ": Path/File access error"}));
}

TEST_F(ExportTest, RowsAreLookedUpThroughTheNumberIndex) {
  AddTrans("1001", int64_t{1});
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(db_path_, &db).ok());
  const Query q = clsSystem::TransactionByNumberQuery(1, "1001");
  std::unique_ptr<Recordset> plan;
  // SQLite's EXPLAIN QUERY PLAN returns the plan, and its detail text names an index when the
  // lookup uses one; only its first row is read.
  ASSERT_TRUE(db->OpenRecordset("EXPLAIN QUERY PLAN " + q.sql, q.params, &plan).ok());
  DbValue detail;
  ASSERT_TRUE(plan->Field("detail", &detail).ok());
  EXPECT_NE(detail.ToText().find("USING INDEX"), std::string::npos) << detail.ToText();
  std::unique_ptr<Recordset> row;
  ASSERT_TRUE(db->OpenRecordset(q.sql, q.params, &row).ok());
  // The same query, run for real, finds the one row that was added.
  EXPECT_EQ(row->RecordCount(), 1);
}

TEST_F(ExportTest, CommandsDuringARunLeaveItAloneAndFilterEditsApplyAfterIt) {
  for (const char* n : {"1001", "1002"}) AddTrans(n, int64_t{3});
  ASSERT_EQ(engine_->LoadTransactionTree(db_path_), 0);
  view_.TickAll();
  const std::vector<TreeNode> ticked = view_.Nodes();
  int refused = 0;
  std::vector<std::vector<TreeNode>> trees_seen;
  // Each Yield runs this, standing in for user events that arrive mid-run; the engine must stay
  // busy and the tree must stay unchanged.
  view_.on_yield = [&] {
    EXPECT_TRUE(engine_->Busy());
    trees_seen.push_back(view_.Nodes());
    // A filter edit and a second Save while the run yields.
    engine_->setTxnidMin("1002");
    // A reload during the run returns nonzero and leaves the tree as it is.
    if (engine_->LoadTransactionTree(db_path_) != 0) ++refused;
    engine_->ExportToWexlow();  // would fail the test by asking for a file
  };
  view_.dialog_answers.push_back(out_);
  engine_->ExportToWexlow();
  // Two rows give two yields, and each one refuses its reload.
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(trees_seen, (std::vector<std::vector<TreeNode>>{ticked, ticked}));
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_FALSE(engine_->Busy());
  // Once the run has ended the tree follows the filter on screen.
  EXPECT_EQ(view_.RowTexts(), (std::vector<std::string>{"1002"}));
  EXPECT_EQ(view_.status[2], "2 Records Written To File.");
}

TEST_F(ExportTest, AMissingFolderAsksAndCancellingTouchesNothing) {
  app_.Write("Skelform.wxl", "keep\r\n");
  engine_->setWexlowPath(app_.path() + "/");
  // The first answer is a missing folder, Retry brings the dialog back, the second answer is also
  // missing, and Cancel then ends the run.
  view_.dialog_answers = {app_.File("nowhere/x.wxl"), app_.File("nowhere/y.wxl")};
  view_.retry_answers = {true, false};
  engine_->ExportToWexlow();
  // One question is asked for each missing folder.
  EXPECT_EQ(view_.questions.size(), 2u);
  EXPECT_EQ(view_.questions[0], "The Selected Folder Can Not Be Found.");
  EXPECT_TRUE(view_.results_shown.empty());
  EXPECT_EQ(app_.Read("Skelform.wxl"), "keep\r\n");
  // The next Save starts in the folder that was there.
  EXPECT_EQ(engine_->WexlowPath(), app_.path() + "/");

  view_.dialog_answers = {""};  // cancelled save dialog
  engine_->ExportToWexlow();
  // A cancelled dialog shows no results and leaves the old file as it was.
  EXPECT_TRUE(view_.results_shown.empty());
  EXPECT_EQ(app_.Read("Skelform.wxl"), "keep\r\n");
}

}  // namespace
}  // namespace pellmark
