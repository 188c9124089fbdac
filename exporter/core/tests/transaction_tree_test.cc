/*
 * Checks how the engine loads the transaction tree from a database and shows it through the
 * fixture's view. The tests cover which Trans rows the date bounds, the TxnID bound and the
 * filter-list ticks select, and how the three filter lists are filled and kept. They also cover
 * how failed loads and bad files end with nothing shown, how ticks pass from a table node to its
 * rows, and what the detail labels show for a row. Each test adds rows, calls Load, then reads the
 * view's nodes, status texts, filter lists, labels and messages. The engine keeps its bounds and
 * ticks from one load to the next, so a test that reloads sets or clears them itself before each
 * Load.
 */
#include <gtest/gtest.h>

#include "exporter/core/cls_system.h"
#include "exporter/core/tests/exporter_fixture.h"

namespace pellmark {
namespace {

using testing::DbCells;

class TransactionTreeTest : public testing::ExporterFixture {
 protected:
  // Writes one row with the six columns the filters and the tree read into `table`, which is Trans
  // unless another table is named.
  void AddTrans(const std::string& number, const std::string& txnid, const std::string& date,
                const std::string& processor, int64_t action, testing::DbCell result,
                const std::string& table = "Trans") {
    AddRow({{"Number", number},
            {"TxnID", txnid},
            {"Date", date},
            {"Processor", processor},
            {"Action", action},
            {"Result", result}},
           table);
  }
  // The usual fixture: five Trans rows in December, one outside, and rows of
  // the other tables that must never show.
  void AddSample() {
    AddTrans("1001", "100", "2026-12-01", "VISA", 1, std::string("APPROVED"));
    // The lower-case "visa" never gets its own entry in the processor list, and ticking "VISA"
    // selects this row too, so processors match without regard to case.
    AddTrans("1002", "200", "2026-12-15", "visa", 4950, std::string("DECLINED"));
    // A date that carries a time on the last day still falls inside the range. The default Result
    // cell adds no entry to the Result list.
    AddTrans("1003", "300", "2026-12-31 23:59:00", "MC", 5, testing::DbCell{});
    // The apostrophe checks that a ticked value is quoted correctly in the query.
    AddTrans("1004", "10", "2026-12-20", "O'Brien", 3, std::string("APPROVED"));
    // Lies outside the date range, so neither 1005 nor AMEX appears anywhere after the first load.
    AddTrans("1005", "400", "2027-01-01", "AMEX", 1, std::string("APPROVED"));
    // Same TxnID and date as a Trans row, but these rows sit in other tables and must never become
    // nodes.
    AddTrans("2001", "100", "2026-12-10", "DEBIT", 1, std::string("APPROVED"), "Debit");
    AddTrans("3001", "100", "2026-12-10", "CHK", 1, std::string("APPROVED"), "Check");
  }
  int Load() { return engine_->LoadTransactionTree(db_path_); }
};

TEST_F(TransactionTreeTest, LoadShowsMatchingTransRowsAndFillsTheFilterLists) {
  AddSample();
  EXPECT_EQ(Load(), 0);
  const std::vector<TreeNode> nodes = view_.Nodes();
  ASSERT_FALSE(nodes.empty());
  // The single table node comes first, with tag "T" and no parent (-1).
  EXPECT_EQ(nodes[0], (TreeNode{"Trans", "T", -1, false}));
  EXPECT_EQ(view_.RowTexts(), (std::vector<std::string>{"1001", "1002", "1003", "1004"}));
  for (size_t i = 1; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].tag, "R1");
    EXPECT_EQ(nodes[i].parent, 0);
  }
  // The status text keeps its trailing space, and the count covers only the rows shown.
  EXPECT_EQ(view_.status[1], "4 Matching Transactions ");
  EXPECT_EQ(view_.status[2], "");
  // Lists follow the order in which values first appear among the loaded rows.
  EXPECT_EQ(view_.FilterTexts(1), (std::vector<std::string>{"VISA", "MC", "O'Brien"}));
  // Action is stored as an integer and listed as its decimal text.
  EXPECT_EQ(view_.FilterTexts(2), (std::vector<std::string>{"1", "4950", "5", "3"}));
  EXPECT_EQ(view_.FilterTexts(3), (std::vector<std::string>{"APPROVED", "DECLINED"}));
  EXPECT_EQ(engine_->KeyNum(), "3");
  EXPECT_TRUE(engine_->DatabaseOpen());
  EXPECT_TRUE(view_.save_enabled);
  EXPECT_EQ(view_.recent_captions[0], "&1  " + db_path_);
  // A key number of "3" becomes the five-digit index "00003".
  EXPECT_EQ(card_->gKeyManager().ActiveKeyIndex(), "00003");
  EXPECT_TRUE(view_.dialogs_shown.empty());
}

TEST_F(TransactionTreeTest, BoundsAndTicksNarrowTheQuery) {
  AddSample();
  ASSERT_EQ(Load(), 0);
  const struct {
    const char* name;
    const char* txnid_min;
    const char* end_date;
    std::vector<std::pair<int, std::string>> ticks;
    std::vector<std::string> rows;
  } cases[] = {
      {"text comparison of TxnID", "2", "12/31/26", {}, {"1002", "1003"}},
      {"end date on the first day", "0", "12/01/26", {}, {"1001"}},
      {"two processors", "0", "12/31/26", {{1, "VISA"}, {1, "MC"}}, {"1001", "1002", "1003"}},
      {"processor and result", "0", "12/31/26", {{1, "VISA"}, {3, "DECLINED"}}, {"1002"}},
      {"action as a number", "0", "12/31/26", {{2, "4950"}, {2, "3"}}, {"1002", "1004"}},
      {"a quote in a value", "0", "12/31/26", {{1, "O'Brien"}}, {"1004"}},
      {"nothing matches", "9", "12/31/26", {{1, "MC"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int list = 1; list <= 3; ++list) {
      // Unticks every item in all three lists, so each case starts with no ticks left over from
      // the one before.
      for (const std::string& t : view_.FilterTexts(list)) view_.Tick(list, t, false);
    }
    for (const auto& [list, text] : c.ticks) view_.Tick(list, text);
    // TxnID is compared as text. With "2", "200" and "300" pass, while "100" and "10" fail even
    // though they are numerically larger than 2.
    engine_->setTxnidMin(c.txnid_min);
    engine_->setEndDate(c.end_date);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(view_.RowTexts(), c.rows);
    EXPECT_EQ(view_.tree.empty(), c.rows.empty());  // no table node without rows
    EXPECT_EQ(view_.status[1], std::to_string(c.rows.size()) + " Matching Transactions ");
    // A filter change keeps the lists and their ticks.
    EXPECT_EQ(view_.FilterTexts(1), (std::vector<std::string>{"VISA", "MC", "O'Brien"}));
    // Only the ticks this case set remain, which shows that a reload neither adds nor drops ticks.
    EXPECT_EQ(view_.CheckedFilterItems(1).size() + view_.CheckedFilterItems(2).size() +
                  view_.CheckedFilterItems(3).size(),
              c.ticks.size());
  }
}

TEST_F(TransactionTreeTest, OpeningAgainRefillsTheListsAfterOneLoadStillNarrowedByOldTicks) {
  AddSample();
  ASSERT_EQ(Load(), 0);
  view_.Tick(1, "MC");
  // With this flag set, the load still applies the old MC tick. It then rebuilds every list from
  // the rows it found, which here leaves only MC, unticked, and clears the flag.
  engine_->setReloadFilters(true);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(view_.RowTexts(), (std::vector<std::string>{"1003"}));
  EXPECT_EQ(view_.FilterTexts(1), (std::vector<std::string>{"MC"}));
  EXPECT_TRUE(view_.CheckedFilterItems(1).empty());
  EXPECT_FALSE(engine_->ReloadFilters());
}

TEST_F(TransactionTreeTest, AnUnreadableDateSelectsEveryRow) {
  AddSample();
  ASSERT_EQ(Load(), 0);
  view_.Tick(1, "MC");
  // Month 13 cannot be read, so the date bounds are dropped. All five Trans rows return and the MC
  // tick has no effect either.
  engine_->setStartDate("13/45/26");
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(view_.RowTexts(),
            (std::vector<std::string>{"1001", "1002", "1003", "1004", "1005"}));
}

TEST_F(TransactionTreeTest, CountsBeyondSixteenBitsAreShownWhole) {
  // 32800 is above 32767, so a count held in 16 signed bits would be wrong.
  AddNumberedRows(32800);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(view_.status[1], "32800 Matching Transactions ");
  // One table node plus 32800 row nodes.
  EXPECT_EQ(view_.Nodes().size(), 32801u);
}

TEST_F(TransactionTreeTest, FailuresEndTheLoadWithNothingShown) {
  AddSample();
  // Cancelled dialog: nothing opened, the path stays for the next load.
  engine_->setDataBasePath(app_.path() + "/");
  engine_->setDatabaseFile("tlrw.mdb");
  // An empty answer stands for cancelling the open dialog.
  view_.dialog_answers = {""};
  EXPECT_EQ(engine_->LoadTransactionTree(""), 0);
  EXPECT_EQ(view_.dialogs_shown, (std::vector<int>{kOpenDatabaseDialog}));
  EXPECT_TRUE(view_.tree.empty());
  EXPECT_EQ(view_.status[1], "0 Matching Transactions ");
  EXPECT_FALSE(view_.save_enabled);
  // The remembered folder and file still form the fixture's database path.
  EXPECT_EQ(engine_->DataBasePath() + engine_->DatabaseFile(), db_path_);

  // A table the database lacks: no product database, so none of its rows
  // show, and the box says so.
  {
    // The builder goes out of scope before Load opens the file.
    testing::ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Exec("DROP TABLE \"GiftCard\""));
  }
  EXPECT_EQ(Load(), kDbTableNotFound);
  EXPECT_TRUE(view_.tree.empty());
  EXPECT_EQ(view_.status[1], "0 Matching Transactions ");
  // No filter entries are added when the read fails.
  EXPECT_EQ(view_.FilterItemCount(1), 0);
  EXPECT_EQ(view_.errors, std::vector<std::string>{"The Database Could Not Be Read: it is not a Tillora database "
                                                   "(no such table: GiftCard)."});
  view_.errors.clear();

  // No key number: no table is read, and nothing is said.
  {
    testing::ProductDbBuilder db(db_path_);
    // Emptying System leaves no key number, so the load stops before reading Trans and shows no
    // message.
    ASSERT_TRUE(db.Exec("DELETE FROM \"System\""));
  }
  EXPECT_NE(Load(), 0);
  EXPECT_TRUE(view_.tree.empty());
  EXPECT_EQ(view_.status[1], "0 Matching Transactions ");
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(TransactionTreeTest, OpenDatabaseFileAsksForMissingFilesAndReportsBadOnes) {
  const std::string gone = app_.File("gone.mdb");
  const std::string junk = app_.Write("junk.mdb", "this is not a database at all, not even close");
  // A missing path shows the dialog; a chosen file that is missing offers Retry.
  view_.dialog_answers = {gone, gone, ""};
  view_.retry_answers = {true, true};
  EXPECT_EQ(engine_->OpenDatabaseFile(gone, false), nullptr);
  EXPECT_EQ(view_.dialogs_shown.size(), 3u);
  EXPECT_EQ(view_.questions,
            (std::vector<std::string>{"The Selected File Can Not Be Found",
                                      "The Selected File Can Not Be Found"}));
  // A file that is no database: one notice, nothing remembered.
  view_.dialog_answers = {junk};
  EXPECT_EQ(engine_->OpenDatabaseFile("", true), nullptr);
  EXPECT_EQ(view_.errors, (std::vector<std::string>{"Failed To Open Selected Database"}));
  EXPECT_FALSE(engine_->DatabaseOpen());
  EXPECT_EQ(engine_->GetRecentFile(1), "");
  // A failed open still leaves the chosen file name current, but it is not added to the recent
  // files.
  EXPECT_EQ(engine_->DatabaseFile(), "junk.mdb");  // the last attempt stays current
  // An empty file is no database either.
  view_.dialog_answers = {app_.Write("empty.mdb", "")};
  EXPECT_EQ(engine_->OpenDatabaseFile("", true), nullptr);
  EXPECT_EQ(view_.errors, (std::vector<std::string>{"Failed To Open Selected Database",
                                                    "Failed To Open Selected Database"}));
  EXPECT_FALSE(engine_->DatabaseOpen());
  EXPECT_EQ(engine_->GetRecentFile(1), "");
  // Nor is a damaged one whose schema cannot be read (its first 100 bytes).
  view_.dialog_answers = {app_.Write("cut.mdb", app_.Read("tlrw.mdb").substr(0, 100))};
  EXPECT_EQ(engine_->OpenDatabaseFile("", true), nullptr);
  EXPECT_EQ(view_.errors.size(), 3u);
  EXPECT_EQ(view_.errors.back(), "Failed To Open Selected Database");
  EXPECT_FALSE(engine_->DatabaseOpen());
  EXPECT_EQ(engine_->GetRecentFile(1), "");
  // An existing path opens without any question.
  view_.dialogs_shown.clear();
  EXPECT_NE(engine_->OpenDatabaseFile(db_path_, false), nullptr);
  EXPECT_TRUE(view_.dialogs_shown.empty());
  // A successful open puts the path first among the recent files.
  EXPECT_EQ(engine_->GetRecentFile(1), db_path_);
}

TEST_F(TransactionTreeTest, NodeChecksAndCheckedItems) {
  TransactionTree tree;
  tree.AddTable("Trans", 1);
  tree.AddRow("1001");
  tree.AddRow("1002");
  const NodeId table{0, NodeId::kTableNode};
  // The first item is the count of ticked row nodes. Ticking the table node alone leaves it at
  // "0".
  EXPECT_EQ(clsSystem::GetCheckedItems(tree), (std::vector<std::string>{"0"}));
  tree.SetChecked(table, true);
  EXPECT_EQ(clsSystem::GetCheckedItems(tree), (std::vector<std::string>{"0"}));
  // Copies the table node's tick to all its rows. Each row is then listed as its text, "|", and
  // the table index taken from its tag "R1".
  clsSystem::CheckChildNodes(tree, table);
  EXPECT_EQ(clsSystem::GetCheckedItems(tree),
            (std::vector<std::string>{"2", "1001|1", "1002|1"}));
  // Unticking a row and passing that row to CheckChildNodes leaves both the table and the other
  // row ticked.
  tree.SetChecked({0, 0}, false);
  clsSystem::CheckChildNodes(tree, {0, 0});  // a row node changes nothing else
  EXPECT_TRUE(tree.Checked(table));
  EXPECT_TRUE(tree.Checked({0, 1}));
  tree.SetChecked(table, false);
  clsSystem::CheckChildNodes(tree, table);
  EXPECT_FALSE(tree.Checked({0, 1}));
  EXPECT_EQ(tree.Nodes(), (std::vector<TreeNode>{
                              {"Trans", "T", -1, false}, {"1001", "R1", 0, false}, {"1002", "R1", 0, false}}));
}

TEST_F(TransactionTreeTest, DetailsShowTheRowWithTheCardMasked) {
  AddRow({{"Number", std::string("1001")}, {"TxnID", std::string("77")},
          {"Date", std::string("2026-12-02")}, {"Time", std::string("10:11")},
          {"Action", int64_t{1}}, {"EncryptedCard", Encipher("4111222233334444")},
          {"Processor", std::string("VISA")}, {"TID", std::string(" T1 ")},
          {"Result", std::string("APPROVED")}});
  AddRow({{"Number", std::string("1002")}, {"TxnID", std::string("78")},
          {"Date", std::string("2026-12-02")},
          {"EncryptedCard", std::string("NOT HEX")}, {"Member", std::string("M7")}});
  ASSERT_EQ(Load(), 0);
  const std::vector<TreeNode> nodes = view_.Nodes();
  ASSERT_EQ(nodes.size(), 3u);

  // A table node updates no label.
  engine_->ShowTransaction(nodes[0]);  // a table node
  EXPECT_EQ(view_.label_updates, 0);
  engine_->ShowTransaction(nodes[1]);
  // The 16-digit card keeps its first four and last four digits with eight dots between them. The
  // TID " T1 " is shown trimmed.
  EXPECT_EQ(view_.labels, (std::array<std::string, 10>{"1001", "77", "2026-12-02", "1", "10:11",
                                                       "4111........4444", "VISA", "", "T1",
                                                       "APPROVED"}));
  engine_->ShowTransaction(nodes[2]);
  // The second row's card text is not hex, so the card label stays empty. Missing columns give
  // empty labels.
  EXPECT_EQ(view_.labels,
            (std::array<std::string, 10>{"1002", "78", "2026-12-02", "", "", "", "", "M7", "", ""}));
  // A key number that is no number ends the display at the card.
  engine_->setKeyNum("x3");
  engine_->ShowTransaction(nodes[1]);
  // Labels after the time stay empty, because a key number that is not a number stops the display
  // before the card.
  EXPECT_EQ(view_.labels, (std::array<std::string, 10>{"1001", "77", "2026-12-02", "1", "10:11"}));
  engine_->setKeyNum("3");
  // Puts back a valid key and shows row 1002, so the labels hold "M7" before the next step.
  engine_->ShowTransaction(nodes[2]);
  // A row deleted since the load leaves the labels as they were.
  {
    testing::ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Exec("DELETE FROM \"Trans\" WHERE \"Number\" = '1001'"));
  }
  const int updates = view_.label_updates;
  engine_->ShowTransaction(nodes[1]);
  // The row can no longer be found, so no update happens and the labels keep row 1002's values.
  EXPECT_EQ(view_.label_updates, updates);
  EXPECT_EQ(view_.labels[7], "M7");
}

}  // namespace
}  // namespace pellmark
