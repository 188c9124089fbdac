/*
 * Checks the SQLite-backed Database layer against files that ProductDbBuilder writes into a
 * TempDir. The tests cover DbValue's text form, which paths Open accepts, Recordset navigation,
 * row streaming through ReadRows, ScanTable and RowFields, bound parameters, error numbers, busy
 * waits, RunInTransaction, and connections kept between opens. DatabaseTest gives each test a
 * fresh file with rows 100, 200 and 300 in Trans and row 400 in Check; DatabaseTransactionTest
 * adds helpers that mark and read those three rows. Many checks open a new Database through
 * OpenOrFail or StatusOf, so what they see is what a fresh Open reads from the file.
 */
#include "platform/dao.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/vb.h"
#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using testing::ProductDbBuilder;
using testing::TempDir;

// Records a failed Open as a test failure without stopping the test. The pointer may then be null,
// so callers that go on using it assert on it first.
std::unique_ptr<Database> OpenOrFail(const std::string& path) {
  std::unique_ptr<Database> db;
  DbError error = Database::Open(path, &db);
  EXPECT_TRUE(error.ok()) << error.number << " " << error.description;
  return db;
}

// The Real cases fix the number format: 15 significant digits, no trailing ".0", and E notation
// with a sign and two exponent digits, so 999999999999999.5 rounds up to "1E+15".
TEST(DbValueTest, TextConversionFollowsTheOriginalPrograms) {
  struct Case {
    DbValue value;
    const char* text;
  } cases[] = {
      {DbValue(), ""},
      {DbValue::Null(), ""},
      {DbValue::Integer(1), "1"},
      {DbValue::Integer(-4953), "-4953"},
      {DbValue::Real(12.5), "12.5"},
      {DbValue::Real(1.0), "1"},
      {DbValue::Real(0.1 + 0.2), "0.3"},
      {DbValue::Real(1e20), "1E+20"},
      {DbValue::Real(-0.00001), "-1E-05"},
      {DbValue::Real(123456789012345678.0), "1.23456789012346E+17"},
      {DbValue::Real(999999999999999.5), "1E+15"},
      {DbValue::Text(" 12 "), " 12 "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToText(), c.text);
  // Default, Null and empty Text values all print as "", yet they compare unequal, so equality
  // looks at more than the text.
  EXPECT_NE(DbValue(), DbValue::Null());
  EXPECT_NE(DbValue::Text(""), DbValue());
}

TEST(QuoteNameTest, QuotesAndDoublesInnerQuotes) {
  EXPECT_EQ(QuoteName("Check"), "\"Check\"");
  EXPECT_EQ(QuoteName("a\"b"), "\"a\"\"b\"");
}

TEST(DatabaseOpenTest, OpensExistingDatabasesOnly) {
  TempDir dir;
  std::unique_ptr<Database> db;

  // A missing file gives kDbFileNotFound and leaves db empty, and no file may appear at the path
  // afterwards.
  DbError missing = Database::Open(dir.File("tlrw.mdb"), &db);
  EXPECT_EQ(missing.number, kDbFileNotFound);
  EXPECT_FALSE(db);
  EXPECT_FALSE(dir.Exists("tlrw.mdb"));

  // A plain text file and a directory are both refused as kDbNotADatabase, and the text file must
  // still hold the same bytes.
  dir.Write("text.mdb", "This is not a database, only some text that is long enough.\n");
  EXPECT_EQ(Database::Open(dir.File("text.mdb"), &db).number, kDbNotADatabase);
  EXPECT_EQ(dir.Read("text.mdb"), "This is not a database, only some text that is long enough.\n");

  ::mkdir(dir.File("folder.mdb").c_str(), 0700);
  EXPECT_EQ(Database::Open(dir.File("folder.mdb"), &db).number, kDbNotADatabase);

  { ProductDbBuilder builder(dir.File("tlrw.mdb")); ASSERT_TRUE(builder.ok()) << builder.error(); }
  EXPECT_TRUE(Database::Open(dir.File("tlrw.mdb"), &db).ok());
  EXPECT_TRUE(db);

  // A damaged file with a sound header: its schema cannot be read, so it
  // does not open, and it is left as it was.
  const std::string head = dir.Read("tlrw.mdb").substr(0, 100);
  dir.Write("cut.mdb", head);
  EXPECT_FALSE(Database::Open(dir.File("cut.mdb"), &db).ok());
  EXPECT_FALSE(db);
  EXPECT_EQ(dir.Read("cut.mdb"), head);
}

// Each test gets its own file: Trans rows 100 (Action 1, Status V) and 200 (Action 2), row 300
// with only Number and Amount 12.5, and Check row 400.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProductDbBuilder builder(path_);
    ASSERT_TRUE(builder.AddTransaction("Trans", "100", int64_t{1}, std::string("V")));
    ASSERT_TRUE(builder.AddTransaction("Trans", "200", int64_t{2}));
    ASSERT_TRUE(builder.Insert("Trans", {{"Number", std::string("300")}, {"Amount", 12.5}}));
    ASSERT_TRUE(builder.AddTransaction("Check", "400", int64_t{20}));
    ASSERT_TRUE(builder.ok()) << builder.error();
    db_ = OpenOrFail(path_);
    ASSERT_TRUE(db_);
  }

  TempDir dir_;
  // Declared after dir_, because members are initialized in declaration order and File needs a
  // constructed dir_.
  const std::string path_ = dir_.File("tlrw.mdb");
  std::unique_ptr<Database> db_;
};

TEST_F(DatabaseTest, RecordsetWalksRowsAndReadsFieldsByName) {
  std::unique_ptr<Recordset> rs;
  // ORDER BY Number fixes the row order that the seen list is compared with.
  ASSERT_TRUE(db_->OpenRecordset("SELECT * FROM \"Trans\" ORDER BY Number", {}, &rs).ok());
  ASSERT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  EXPECT_FALSE(rs->Eof());
  EXPECT_EQ(rs->FieldName(0), "Number");

  std::vector<std::string> seen;
  for (; !rs->Eof(); rs->MoveNext()) {
    DbValue number, action, status;
    // Names match whatever their case.
    ASSERT_TRUE(rs->Field("nUmBeR", &number).ok());
    ASSERT_TRUE(rs->Field("ACTION", &action).ok());
    ASSERT_TRUE(rs->Field("Status", &status).ok());
    seen.push_back(number.ToText() + "|" + action.ToText() + "|" +
                   (status.IsNull() ? "null" : status.ToText()));
  }
  // Row 300 was inserted without Action, so that null prints as empty text, while Status goes
  // through IsNull and shows "null".
  EXPECT_EQ(seen, (std::vector<std::string>{"100|1|V", "200|2|null", "300||null"}));

  DbValue value;
  // Past the last row there is no current record and MoveNext fails; MoveLast comes back to row
  // 300, whose Amount is 12.5.
  EXPECT_EQ(rs->Field("Number", &value).number, kDbNoCurrentRecord);
  EXPECT_FALSE(rs->MoveNext());
  EXPECT_TRUE(rs->MoveLast());
  ASSERT_TRUE(rs->Field("Amount", &value).ok());
  EXPECT_EQ(value.ToText(), "12.5");
  // Unknown names and out-of-range indexes both give kDbItemNotFound.
  EXPECT_EQ(rs->Field("NoSuchColumn", &value).number, kDbItemNotFound);
  EXPECT_EQ(rs->Field(99, &value).number, kDbItemNotFound);
  EXPECT_TRUE(rs->MovePrevious());
  EXPECT_TRUE(rs->MovePrevious());
  // From row 300, two steps back reach row 100; the third step fails and sets Bof.
  EXPECT_FALSE(rs->MovePrevious());
  EXPECT_TRUE(rs->Bof());
  EXPECT_TRUE(rs->MoveFirst());
  ASSERT_TRUE(rs->Field(0, &value).ok());
  EXPECT_EQ(value.ToText(), "100");
}

TEST_F(DatabaseTest, ReadRowsHandsOverEachRowAsARecordsetReadsIt) {
  // The extra columns add a byte string, a real with a whole value and an empty text, so the
  // comparison below also covers these kinds.
  const std::string sql =
      "SELECT *, x'41FF' AS Bytes, 2.0 AS Whole, '' AS Blank FROM \"Trans\" ORDER BY Number";
  std::unique_ptr<Recordset> rs;
  ASSERT_TRUE(db_->OpenRecordset(sql, {}, &rs).ok());
  int rows = 0;
  // The Recordset over the same SQL moves one row per callback, so each RowView field is compared
  // with the Recordset's value for the same row.
  ASSERT_TRUE(db_->ReadRows(sql, {}, [&](const RowView& row) {
                   EXPECT_EQ(row.FieldCount(), rs->FieldCount());
                   for (int i = 0; i < row.FieldCount(); ++i) {
                     DbValue value;
                     EXPECT_TRUE(rs->Field(i, &value).ok());
                     // Preset so that the check below shows Text overwrites it even for a null;
                     // there Text must return false and leave "", which is the null's ToText.
                     std::string text = "left from before";
                     EXPECT_EQ(row.Text(i, &text), !value.IsNull()) << rs->FieldName(i);
                     EXPECT_EQ(text, value.ToText()) << rs->FieldName(i);
                     // FieldIndex must find the upper-cased name at the same index.
                     EXPECT_EQ(row.FieldIndex(UCase(rs->FieldName(i))), i);
                   }
                   rs->MoveNext();
                   ++rows;
                   return true;
                 }).ok());
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(rs->Eof());

  // Handing over stops when asked; unknown names are not found.
  rows = 0;
  ASSERT_TRUE(db_->ReadRows(sql, {}, [&](const RowView& row) {
                   EXPECT_EQ(row.FieldIndex("NoSuchColumn"), -1);
                   EXPECT_EQ(row.FieldIndex("amount"), row.FieldIndex("AMOUNT"));
                   EXPECT_GT(row.FieldIndex("amount"), 0);
                   // The second call returns false, and ReadRows stops there while still reporting
                   // success.
                   return ++rows < 2;
                 }).ok());
  EXPECT_EQ(rows, 2);

  rows = 0;
  const auto count = [&](const RowView&) { return ++rows > 0; };
  // An unknown table gives kDbTableNotFound and a ? with no value gives kDbEngineError; with a
  // value that matches nothing, the callback never runs.
  EXPECT_EQ(db_->ReadRows("SELECT * FROM Missing", {}, count).number, kDbTableNotFound);
  EXPECT_EQ(db_->ReadRows("SELECT * FROM \"Trans\" WHERE Number = ?", {}, count).number, kDbEngineError);
  ASSERT_TRUE(db_->ReadRows("SELECT * FROM \"Trans\" WHERE Number = ?", {DbValue::Text("999")}, count).ok());
  EXPECT_EQ(rows, 0);
}

TEST(DatabaseScanTest, ReadsEachSelectedRowOnceSliceAfterSlice) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  {
    // Row ids with gaps, below zero and at both ends of their range, over
    // more than two slices; Action 1 on every third row.
    ProductDbBuilder builder(path);
    // Rowids 7*i - 30000 start at -29993 and rise in steps of 7. Action is i % 3, so every i with
    // remainder 1 matches the filter below.
    ASSERT_TRUE(builder.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(2 * Database::kRowsPerSlice + 100) +
                             ") INSERT INTO \"Trans\" (rowid, \"Number\", \"Action\") SELECT 7 * i - 30000, i, i % 3 FROM n"));
    // The smallest and largest 64-bit rowids, both with Action 1.
    ASSERT_TRUE(builder.Exec("INSERT INTO \"Trans\" (rowid, \"Number\", \"Action\") VALUES "
                             "(-9223372036854775808, 'first', 1), (9223372036854775807, 'last', 1)"));
  }
  std::unique_ptr<Database> db = OpenOrFail(path);
  ASSERT_TRUE(db);
  // The expected order is rowid order: 'first' at the lowest rowid, then the matching numbers
  // rising with i, then 'last'.
  std::vector<std::string> expected = {"first"};
  for (int i = 1; i <= 2 * Database::kRowsPerSlice + 100; ++i) {
    if (i % 3 == 1) expected.push_back(std::to_string(i));
  }
  expected.push_back("last");

  std::vector<std::string> seen;
  const auto collect = [&](const RowView& row) {
    std::string number;
    row.Text(0, &number);
    seen.push_back(number);
    return true;
  };
  ASSERT_TRUE(db->ScanTable(QuoteName("Trans"), "\"Action\" = ?", {DbValue::Integer(1)}, collect).ok());
  EXPECT_EQ(seen, expected);

  seen.clear();
  ASSERT_TRUE(db->ScanTable(QuoteName("Trans"), "", {}, collect).ok());
  // Without a filter, all numbered rows come back plus the two end rows, hence the 102.
  EXPECT_EQ(seen.size(), 2u * Database::kRowsPerSlice + 102);

  // Reading stops when asked, also within the first slice.
  int rows = 0;
  ASSERT_TRUE(db->ScanTable(QuoteName("Trans"), "", {}, [&](const RowView&) { return ++rows < 5; }).ok());
  // The fifth call returns false, so no sixth row is handed over.
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(db->ScanTable(QuoteName("Missing"), "", {}, collect).number, kDbTableNotFound);
  // The filter's ? without a value fails here just as it does in ReadRows.
  EXPECT_EQ(db->ScanTable(QuoteName("Trans"), "\"Action\" = ?", {}, collect).number, kDbEngineError);
}

TEST_F(DatabaseTest, EmptyRecordsetIsAtBofAndEof) {
  std::unique_ptr<Recordset> rs;
  // The fixture adds no Debit rows, yet the empty recordset still exposes its columns.
  ASSERT_TRUE(db_->OpenRecordset("SELECT * FROM \"Debit\"", {}, &rs).ok());
  EXPECT_TRUE(rs->Bof());
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_FALSE(rs->MoveFirst());
  EXPECT_FALSE(rs->MoveLast());
  EXPECT_GT(rs->FieldCount(), 3);
}

TEST_F(DatabaseTest, ValuesTravelOnlyAsParameters) {
  // A text shaped like an SQL condition; bound as a parameter, it is only a Number value to
  // compare, so it matches nothing and changes no row.
  const std::string hostile = "1' OR '1'='1";
  int64_t changed = -1;
  ASSERT_TRUE(db_->Execute("UPDATE \"Trans\" SET Status = ? WHERE Number = ?",
                           {DbValue::Text("O'Brien"), DbValue::Text(hostile)}, &changed)
                  .ok());
  EXPECT_EQ(changed, 0);
  ASSERT_TRUE(db_->Execute("UPDATE \"Trans\" SET Status = ? WHERE Number = ?",
                           {DbValue::Text("O'Brien"), DbValue::Text("200")}, &changed)
                  .ok());
  EXPECT_EQ(changed, 1);

  std::unique_ptr<Recordset> rs;
  ASSERT_TRUE(db_->OpenRecordset("SELECT Status FROM " + QuoteName("Trans") + " WHERE Number = ?",
                                 {DbValue::Text("200")}, &rs)
                  .ok());
  DbValue status;
  ASSERT_TRUE(rs->Field("Status", &status).ok());
  // The apostrophe in O'Brien is stored and read back as given.
  EXPECT_EQ(status.ToText(), "O'Brien");
}

TEST_F(DatabaseTest, FailuresCarryJetNumbers) {
  std::unique_ptr<Recordset> rs;
  DbError error = db_->OpenRecordset("SELECT * FROM Missing", {}, &rs);
  EXPECT_EQ(error.number, kDbTableNotFound);
  EXPECT_FALSE(error.description.empty());
  // A failed open leaves no Recordset behind.
  EXPECT_FALSE(rs);

  // "Check" unquoted is an SQLite keyword; quoted it is the table.
  EXPECT_FALSE(db_->OpenRecordset("SELECT * FROM Check", {}, &rs).ok());
  ASSERT_TRUE(db_->OpenRecordset("SELECT * FROM " + QuoteName("Check"), {}, &rs).ok());
  EXPECT_EQ(rs->RecordCount(), 1);

  // Two statements in one call are refused with 3142, and Trans still holds its three rows
  // afterwards.
  EXPECT_EQ(db_->Execute("DELETE FROM \"Trans\"; DELETE FROM \"Check\"", {}).number, 3142);
  EXPECT_EQ(ProductDbBuilder::CountRows(path_, "Trans"), 3);
  // A missing parameter value also fails without deleting anything.
  EXPECT_EQ(db_->Execute("DELETE FROM \"Trans\" WHERE Number = ?", {}).number, kDbEngineError);
  EXPECT_EQ(ProductDbBuilder::CountRows(path_, "Trans"), 3);
}

TEST_F(DatabaseTest, LockedDatabaseFailsAfterShortWait) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // The other connection's exclusive transaction holds the file until the rollback below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto start = std::chrono::steady_clock::now();
  DbError error = db_->Execute("UPDATE \"Trans\" SET Status = 'V'", {});
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error.number, kDbLocked);
  // The wait must last about kBusyTimeoutMs, allowing 50 ms below it and at most 3 s in all.
  EXPECT_GE(waited, std::chrono::milliseconds(Database::kBusyTimeoutMs - 50));
  EXPECT_LT(waited, std::chrono::seconds(3));

  // Opening takes no lock; the first statement waits and fails.
  std::unique_ptr<Database> second;
  ASSERT_TRUE(Database::Open(path_, &second).ok());
  std::unique_ptr<Recordset> rs;
  EXPECT_EQ(second->OpenRecordset("SELECT * FROM \"Trans\"", {}, &rs).number, kDbLocked);

  // Once the other connection lets go, db_ can write again, so the failed attempt left nothing
  // held.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(db_->Execute("UPDATE \"Trans\" SET Status = 'V'", {}).ok());
}

// Connections are kept between operations; none of that may show.
TEST(DatabaseReuseTest, EachOpenSeesTheFileAsItIsNow) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  // Each call opens a new Database, so every reading goes through Open; a missing row gives "",
  // the default value's text.
  auto status_of = [&](const char* number) {
    std::unique_ptr<Database> db = OpenOrFail(path);
    std::unique_ptr<Recordset> rs;
    EXPECT_TRUE(db->OpenRecordset("SELECT \"Status\" FROM \"Trans\" WHERE \"Number\" = ?",
                                  {DbValue::Text(number)}, &rs).ok());
    DbValue value;
    if (rs && !rs->Eof()) rs->Field("Status", &value);
    return value.ToText();
  };
  {
    ProductDbBuilder builder(path);
    builder.AddTransaction("Trans", "1", int64_t{1}, std::string("A"));
  }
  EXPECT_EQ(status_of("1"), "A");

  // Another program changes the row.
  { ProductDbBuilder(path).Exec("UPDATE \"Trans\" SET \"Status\" = 'V'"); }
  EXPECT_EQ(status_of("1"), "V");

  // The file is replaced by a new database.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  {
    ProductDbBuilder builder(path);
    builder.AddTransaction("Trans", "1", int64_t{1}, std::string("S"));
  }
  // The path now names a new file, and the status S shows that nothing of the removed file was
  // read.
  EXPECT_EQ(status_of("1"), "S");

  // The file is gone.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  std::unique_ptr<Database> db;
  EXPECT_EQ(Database::Open(path, &db).number, kDbFileNotFound);
  // Open must not bring the file back.
  EXPECT_FALSE(dir.Exists("tlrw.mdb"));
}

TEST(DatabaseReuseTest, AKeptStatementFollowsASchemaChange) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  { ProductDbBuilder(path).AddTransaction("Trans", "1", int64_t{4}); }
  auto field_names = [&] {
    std::unique_ptr<Database> db = OpenOrFail(path);
    std::unique_ptr<Recordset> rs;
    EXPECT_TRUE(db->OpenRecordset("SELECT * FROM \"Trans\" WHERE \"Number\" = ?", {DbValue::Text("1")}, &rs).ok());
    std::vector<std::string> names;
    for (int i = 0; rs && i < rs->FieldCount(); ++i) names.push_back(rs->FieldName(i));
    return names;
  };
  std::vector<std::string> before = field_names();
  ASSERT_NE(std::find(before.begin(), before.end(), "Status"), before.end());
  { ProductDbBuilder(path).Exec("ALTER TABLE \"Trans\" DROP COLUMN \"Status\""); }
  std::vector<std::string> after = field_names();
  // After the column is dropped, the same SQL returns one column fewer and no Status, so nothing
  // of the old schema lingers.
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(std::find(after.begin(), after.end(), "Status"), after.end());
}

TEST(DatabaseReuseTest, RowFieldsFollowColumnsThatMovedBetweenRows) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  {
    ProductDbBuilder builder(path);
    builder.Insert("Trans", {{"Number", std::string("1")}, {"Action", int64_t{4}},
                             {"Status", std::string("V")}, {"Amount", 12.5}});
    ASSERT_TRUE(builder.ok()) << builder.error();
  }
  std::unique_ptr<Database> db = OpenOrFail(path);
  RowFields fields;
  const auto read = [&](const std::string& sql = "SELECT * FROM \"Trans\"") {
    std::vector<std::string> values;
    const auto row_values = [&](const RowView& row) {
      // Gratuity exists but is never set, so it reads as null; a name the row lacks shows its
      // error number instead.
      for (const char* name : {"amount", "Action", "STATUS", "Gratuity"}) {
        std::string text;
        bool is_null = false;
        DbError e = fields.Text(row, name, &text, &is_null);
        values.push_back(!e.ok() ? std::to_string(e.number) : is_null ? "null" : text);
      }
      return true;
    };
    EXPECT_TRUE(db->ReadRows(sql, {}, row_values).ok());
    return values;
  };
  EXPECT_EQ(read(), (std::vector<std::string>{"12.5", "4", "V", "null"}));
  EXPECT_EQ(read(), (std::vector<std::string>{"12.5", "4", "V", "null"}));
  // Columns before the ones read go; the same statement, compiled anew,
  // has them elsewhere.
  { ProductDbBuilder(path).Exec("ALTER TABLE \"Trans\" DROP COLUMN \"Action\""); }
  { ProductDbBuilder(path).Exec("ALTER TABLE \"Trans\" DROP COLUMN \"Time\""); }
  // Amount and Status still read correctly after the columns shifted, while the dropped Action
  // shows its error number.
  EXPECT_EQ(read(), (std::vector<std::string>{"12.5", "3265", "V", "null"}));
  // Another statement has its own places for the same names.
  EXPECT_EQ(read("SELECT \"Status\", \"Gratuity\", \"Amount\" FROM \"Trans\""),
            (std::vector<std::string>{"12.5", "3265", "V", "null"}));
  // The aliases swap the names, so lookups follow the result's column names: "amount" now reads V
  // and "STATUS" reads 12.5, and neither Action nor Gratuity is in this result.
  EXPECT_EQ(read("SELECT \"Amount\" AS \"Status\", \"Status\" AS \"Amount\" FROM \"Trans\""),
            (std::vector<std::string>{"V", "3265", "12.5", "3265"}));
}

// The Database is destroyed inside an open transaction, without a COMMIT.
TEST(DatabaseReuseTest, AnUnfinishedTransactionIsRolledBackNotKept) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  { ProductDbBuilder(path).AddTransaction("Trans", "7", int64_t{1}); }
  {
    std::unique_ptr<Database> db = OpenOrFail(path);
    ASSERT_TRUE(db->Execute("BEGIN", {}).ok());
    ASSERT_TRUE(db->Execute("UPDATE \"Trans\" SET \"Status\" = 'V'", {}).ok());
  }
  auto values = ProductDbBuilder::ReadValues(path, "Trans", "Status", "7");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(values[0])) << "the half-done update must not stay";
  // And the file is not left locked for the next one.
  std::unique_ptr<Database> db = OpenOrFail(path);
  EXPECT_TRUE(db->Execute("UPDATE \"Trans\" SET \"Status\" = 'S'", {}).ok());
}


// Works like status_of but stops short when Open fails; "" stands for a missing row or a null
// Status.
std::string StatusOf(const std::string& path, const char* number) {
  std::unique_ptr<Database> db = OpenOrFail(path);
  std::unique_ptr<Recordset> rs;
  if (db == nullptr) return "<no database>";
  EXPECT_TRUE(db->OpenRecordset("SELECT \"Status\" FROM \"Trans\" WHERE \"Number\" = ?",
                                {DbValue::Text(number)}, &rs).ok());
  DbValue value;
  if (rs && !rs->Eof()) rs->Field("Status", &value);
  return value.ToText();
}

TEST(DatabaseReuseTest, AReadOnlyDatabaseRefusesWritesAlsoOnAKeptConnection) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  { ProductDbBuilder(path).AddTransaction("Trans", "1", int64_t{1}, std::string("A")); }
  EXPECT_EQ(StatusOf(path, "1"), "A");  // leaves a connection kept

  // The file turns read-only while a connection to it is kept. The loop tries once on that kept
  // connection and once after CloseIdleConnections; both times the update must fail with 3027 and
  // row 1 must keep "A".
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  for (bool kept : {true, false}) {
    if (!kept) Database::CloseIdleConnections();
    std::unique_ptr<Database> db = OpenOrFail(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->Execute("UPDATE \"Trans\" SET \"Status\" = 'S'", {}).number, 3027) << kept;
    db.reset();
    EXPECT_EQ(StatusOf(path, "1"), "A") << kept;
  }

  // Writable again: the next write goes through.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  std::unique_ptr<Database> db = OpenOrFail(path);
  EXPECT_TRUE(db->Execute("UPDATE \"Trans\" SET \"Status\" = 'S'", {}).ok());
  db.reset();
  EXPECT_EQ(StatusOf(path, "1"), "S");
}

TEST(DatabaseReuseTest, AFileOverwrittenInPlaceIsReadAfresh) {
  TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  const std::string other = dir.File("other.mdb");
  // Two databases written the same number of times: the engine's change
  // counters in their headers agree, so only the file's own state tells them
  // apart.
  for (const auto& [file, status] : {std::pair{path, "A"}, std::pair{other, "B"}}) {
    ProductDbBuilder builder(file);
    builder.AddTransaction("Trans", "1", int64_t{1}, std::string(status));
    ASSERT_TRUE(builder.ok()) << builder.error();
  }
  const std::string replacement = dir.Read("other.mdb");
  // The sizes match as well, so neither the size nor those header bytes can reveal the change.
  ASSERT_EQ(dir.Read("tlrw.mdb").substr(24, 4), replacement.substr(24, 4));
  ASSERT_EQ(dir.Read("tlrw.mdb").size(), replacement.size());
  EXPECT_EQ(StatusOf(path, "1"), "A");

  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    // Opening with in and out does not truncate, so the bytes are overwritten within the same
    // file, as the unchanged inode below confirms.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(replacement.data(), static_cast<std::streamsize>(replacement.size()));
  }
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(before.st_ino, after.st_ino);
  // Only a fresh read of the contents can give "B".
  EXPECT_EQ(StatusOf(path, "1"), "B");
}

class DatabaseTransactionTest : public DatabaseTest {
 protected:
  // Sets Status on rows 100, 200 and 300 inside one RunInTransaction and returns the first failing
  // statement's error, which the tests expect to undo everything.
  DbError MarkAll(const char* status) {
    return db_->RunInTransaction([&] {
      for (const char* number : {"100", "200", "300"}) {
        DbError e = db_->Execute("UPDATE \"Trans\" SET \"Status\" = ? WHERE \"Number\" = ?",
                                 {DbValue::Text(status), DbValue::Text(number)});
        if (!e.ok()) return e;
      }
      return DbError{};
    });
  }
  // Reads each status through a fresh connection, apart from db_.
  std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    for (const char* number : {"100", "200", "300"}) out.push_back(StatusOf(path_, number));
    return out;
  }
};

TEST_F(DatabaseTransactionTest, CommitsEveryStatementTogether) {
  ASSERT_TRUE(MarkAll("S").ok());
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"S", "S", "S"}));
}

TEST_F(DatabaseTransactionTest, AnyFailureUndoesEveryStatement) {
  // The product may refuse a change through a trigger; here only the last.
  ASSERT_TRUE(ProductDbBuilder(path_).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON \"Trans\" WHEN NEW.\"Number\" = '300' "
      "BEGIN SELECT RAISE(ABORT, 'settling refused'); END"));
  DbError error = MarkAll("S");
  EXPECT_FALSE(error.ok());
  EXPECT_NE(error.description.find("settling refused"), std::string::npos) << error.description;
  // The trigger refused only row 300, yet rows 100 and 200 keep their fixture values, V and "".
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"V", "", ""}));

  // The work's own failure undoes what it did, and the connection goes on.
  DbError own = db_->RunInTransaction([&] {
    EXPECT_TRUE(db_->Execute("UPDATE \"Trans\" SET \"Status\" = 'X' WHERE \"Number\" = '100'", {}).ok());
    return DbError{kDbItemNotFound, "Item not found in this collection."};
  });
  // The work's own error comes back unchanged, and its 'X' on row 100 is gone.
  EXPECT_EQ(own.number, kDbItemNotFound);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"V", "", ""}));
  EXPECT_TRUE(db_->Execute("UPDATE \"Trans\" SET \"Status\" = 'Y' WHERE \"Number\" = '100'", {}).ok());
  EXPECT_EQ(StatusOf(path_, "100"), "Y");
}

TEST_F(DatabaseTransactionTest, WaitsForABriefLockAndGivesUpOnALongOne) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto start = std::chrono::steady_clock::now();
  DbError error = MarkAll("S");
  auto waited = std::chrono::steady_clock::now() - start;
  // A lock held throughout makes MarkAll give up with kDbLocked after about kTransactionBusyMs,
  // somewhere between 50 ms under it and three times it.
  EXPECT_EQ(error.number, kDbLocked);
  EXPECT_GE(waited, std::chrono::milliseconds(Database::kTransactionBusyMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(Database::kTransactionBusyMs * 3));
  EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"V", "", ""}));

  // A lock let go well within the wait.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    // The lock is held for twice the per-statement busy timeout, so MarkAll can succeed only if
    // its wait outlasts that.
    std::this_thread::sleep_for(std::chrono::milliseconds(Database::kBusyTimeoutMs * 2));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  error = MarkAll("S");
  // Joined before sqlite3_close, so the rollback never runs on a closed handle.
  release.join();
  sqlite3_close(other);
  EXPECT_TRUE(error.ok()) << error.number << " " << error.description;
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"S", "S", "S"}));
}

}  // namespace
}  // namespace pellmark
