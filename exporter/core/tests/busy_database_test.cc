// The load and the export beside other programs that use the database, and
// over databases that cannot be read whole: every row, or nothing and a box
// that says why; never a part that passes for the whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exporter/core/cls_system.h"
#include "exporter/core/tests/exporter_fixture.h"
#include "testing/db_lock_holder.h"
#include "testing/db_writer.h"

namespace pellmark {
namespace {

constexpr char kBusy[] = "The Database Could Not Be Read: another program kept it busy for too long.";
constexpr char kDamaged[] = "The Database Could Not Be Read: it is damaged.";
constexpr char kNotWalkable[] =
    "The Database Could Not Be Read: its Trans table cannot be read row by row.";

class BusyDatabaseTest : public testing::ExporterFixture {
 protected:
  void SetUp() override {
    ExporterFixture::SetUp();
    engine_->setDataBasePath(app_.path() + "/");
    engine_->setDatabaseFile("tlrw.mdb");
    out_ = app_.File("Skelform.wxl");
  }

  void Exec(const std::string& sql) {
    testing::ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Exec(sql)) << db.error();
  }

  int Load() { return engine_->LoadTransactionTree(db_path_); }
  // Ticks every row and runs the Save command; the number of lines written.
  size_t ExportAll() {
    view_.TickAll();
    view_.dialog_answers.push_back(out_);
    engine_->ExportToWexlow();
    return CountLines(app_.Exists("Skelform.wxl") ? app_.Read("Skelform.wxl") : "");
  }
  static size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
  }
  // Overwrites the head of the page that holds row `row`'s Street.
  void DamageThePageOfRow(int row) {
    std::string bytes = app_.Read("tlrw.mdb");
    const size_t page_size = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    const size_t at = bytes.find("Street " + std::to_string(row) + ".");
    ASSERT_NE(at, std::string::npos);
    std::memset(&bytes[at / page_size * page_size], 0x5a, 16);
    app_.Write("tlrw.mdb", bytes);
  }
  void ExpectNothingShown(const std::string& why) {
    EXPECT_TRUE(view_.tree.empty());
    EXPECT_EQ(view_.status[1], "0 Matching Transactions ");
    EXPECT_EQ(view_.errors, std::vector<std::string>{why});
  }

  std::string out_;
};

// The payment product commits a row every 10 ms, each commit synced, and
// waits at most 500 ms for its lock: Skelmet reads every row, and the
// product hardly ever gives up a write.
TEST_F(BusyDatabaseTest, BesideASyncedWriterEveryRowIsShownAndExported) {
  constexpr int kRows = 100000;
  AddNumberedRows(kRows);
  testing::DbWriter writer(db_path_, 500);
  ASSERT_TRUE(writer.running()) << writer.error();
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(view_.status[1], std::to_string(kRows) + " Matching Transactions ");
  EXPECT_EQ(ExportAll(), static_cast<size_t>(kRows));
  EXPECT_EQ(engine_->RecordCount(), std::to_string(kRows));
  const testing::DbWriter::Result writes = writer.Stop();
  ASSERT_TRUE(writer.running()) << writer.error();
  EXPECT_GT(writes.writes, 2);
  // On a machine loaded far past its cores, the test binary itself now and
  // then stalls for most of a second inside a read; a write may then give
  // up. The benchmark gives the figure on a release build.
  EXPECT_LE(writes.failures * 100, writes.writes)
      << writes.failures << " of " << writes.writes << "; the longest took " << writes.longest_ms << " ms";
  EXPECT_TRUE(view_.errors.empty());
}

// Another program holds the database exclusively 400 ms of every second,
// far longer than a slice used to wait, and holds it when the load starts.
TEST_F(BusyDatabaseTest, BesideAProgramThatKeepsTheDatabaseLockedEveryRowIsShownAndExported) {
  constexpr int kRows = 100000;
  AddNumberedRows(kRows);
  testing::DbLockHolder other(db_path_, 400, 600);
  ASSERT_TRUE(other.locked()) << other.error();
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(view_.status[1], std::to_string(kRows) + " Matching Transactions ");
  EXPECT_EQ(view_.RowTexts().size(), static_cast<size_t>(kRows));
  EXPECT_GT(view_.yields, 0);  // the window lived on while the load waited
  EXPECT_EQ(ExportAll(), static_cast<size_t>(kRows));
  other.Release();
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(BusyDatabaseTest, ADatabaseLockedLongerThanAPersonWaitsShowsNothingAndSaysWhy) {
  AddNumberedRows(10);
  ASSERT_EQ(Load(), 0);  // a tree from before, which must not stay
  engine_->setReadWaitMs(400);
  {
    testing::DbLockHolder other(db_path_, 0);
    ASSERT_TRUE(other.locked()) << other.error();
    EXPECT_EQ(Load(), kDbLocked);
  }
  ExpectNothingShown(kBusy);
}

TEST_F(BusyDatabaseTest, ADamagedPageMetDuringTheScanShowsNothingAndSaysWhy) {
  AddNumberedRows(20000);
  DamageThePageOfRow(12000);
  EXPECT_NE(Load(), 0);
  ExpectNothingShown(kDamaged);
  EXPECT_EQ(view_.FilterItemCount(1), 0);
}

// The rows were read whole; the page goes bad before the export reaches it.
TEST_F(BusyDatabaseTest, AnExportWhoseReadsFailPartWayWritesNothingAndSaysSo) {
  app_.Write("Skelform.wxl", "old export\r\n");
  AddNumberedRows(20000);
  ASSERT_EQ(Load(), 0);
  DamageThePageOfRow(12000);
  EXPECT_EQ(ExportAll(), 1u);
  EXPECT_EQ(app_.Read("Skelform.wxl"), "old export\r\n");
  EXPECT_EQ(view_.errors, std::vector<std::string>{std::string("The Wexlow File Could Not Be Written.\n") + kDamaged});
  EXPECT_TRUE(view_.results_shown.empty());
  EXPECT_EQ(view_.status[2], "0 Records Written To File.");
}

// A column of the product's own called rowid: the walk goes by the row ids
// the engine keeps, which no column shadows, and rows without a value in
// that column count like every other.
TEST_F(BusyDatabaseTest, ATransWithAColumnNamedRowidIsWalkedWhole) {
  constexpr int kRows = 10000;
  AddNumberedRows(kRows);
  Exec("ALTER TABLE \"Trans\" ADD COLUMN \"rowid\" INTEGER");
  Exec("UPDATE \"Trans\" SET \"rowid\" = CASE WHEN \"Number\" % 2 = 0 THEN NULL ELSE 20000 - \"Number\" END");
  ASSERT_EQ(Load(), 0);
  ASSERT_EQ(view_.status[1], std::to_string(kRows) + " Matching Transactions ");
  EXPECT_EQ(view_.RowTexts().front(), "0");
  EXPECT_EQ(view_.RowTexts().back(), std::to_string(kRows - 1));
  // The same value in every row once held the walk in one place for ever.
  Exec("UPDATE \"Trans\" SET \"rowid\" = 1");
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(view_.status[1], std::to_string(kRows) + " Matching Transactions ");
  EXPECT_EQ(ExportAll(), static_cast<size_t>(kRows));
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(BusyDatabaseTest, ATransThatCannotBeWalkedRowByRowSaysSo) {
  const std::string columns =
      "\"Number\" TEXT PRIMARY KEY, \"TxnID\" TEXT, \"Date\" TEXT, \"Processor\" TEXT, \"Action\" INTEGER, "
      "\"Result\" TEXT";
  const std::vector<std::string> kinds = {
      "CREATE VIEW \"Trans\" AS SELECT * FROM \"Debit\"",
      "CREATE TABLE \"Trans\" (" + columns + ") WITHOUT ROWID",
      "CREATE TABLE \"Trans\" (" + columns + ", \"rowid\", \"_rowid_\", \"OID\")",
  };
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    {
      // One connection, as a new builder would make the usual Trans again.
      testing::ProductDbBuilder db(db_path_);
      db.Exec("COMMIT");  // what the builder began, if indexing a view stopped it
      if (!db.Exec("DROP TABLE \"Trans\"")) {
        EXPECT_TRUE(db.Exec("DROP VIEW \"Trans\""));
      }
      ASSERT_TRUE(db.Exec(kind));
      if (kind.find("VIEW") == std::string::npos) {
        ASSERT_TRUE(db.Exec("INSERT INTO \"Trans\" (\"Number\", \"TxnID\", \"Date\") VALUES ('1', '1', '2026-12-02')"));
      }
    }
    view_.errors.clear();
    EXPECT_NE(Load(), 0);
    ExpectNothingShown(kNotWalkable);
  }
}

}  // namespace
}  // namespace pellmark
