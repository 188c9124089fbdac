/*
 * Checks the database layer over the product's SQLite file tlrw.mdb: name tables, the rule for
 * accepted transaction numbers, and the search for the table that holds a number. It also covers
 * reads, writes, voids and deletes that go through that search. Free functions take the product
 * folder, while Database, TransFieldReader and TransFieldWriter work on an open connection.
 * RunInTransaction commits a callback's work, or rolls all of it back when the callback returns an
 * error. Errors come back as DbError; a refused number, or one found nowhere, is not an error. The
 * fixture spreads numbers over every table so that search order, nulls, duplicates and refusals
 * all show.
 */
#include "settlement/dbio.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::ProductDbBuilder;
using testing::TempDir;

TEST(DbioNamesTest, StringTableServesTablesAndFields) {
  const char* tables[] = {"Unknown", "Trans", "Debit", "EBT", "GiftCard", "Check",
                          "Settle", "AuthBatchReport", "BatchTotals", "Customer",
                          "PeriodicPaymentsSchedules", "CashierPermissions", "GSARGC", "System",
                          "GridConfig", "Bin", "TxnDescription", "SettleManager"};
  // Ids 0 to 17 name the tables, in this order.
  for (int id = 0; id <= 17; ++id) EXPECT_EQ(GetTableName(id), tables[id]) << id;
  EXPECT_EQ(GetFieldName(62), "Action");
  EXPECT_EQ(GetFieldName(76), "Status");
  EXPECT_EQ(GetTableName(76), "Status");
  // Ids outside the named ones, including gaps between them, give "".
  for (int id : {-1, 18, 49, 50, 61, 281, 282}) EXPECT_EQ(GetFieldName(id), "") << id;
  EXPECT_EQ(GetDatabaseName(), "tlrw.mdb");
}

TEST(DbioNamesTest, NumberAcceptance) {
  struct Case {
    const char* number;
    bool accepted;
  } cases[] = {
      {"", false},      {"   ", false},    {"0", false},      {"0.00", false}, {"-0", false},
      {"ABC", false},   {"12A", false},    {"1 2", false},    {"1.2.3", false}, {".", false},
      {"-", false},     {"1e5", false},    {"12'3", false},   {"1", true},     {" 123 ", true},
      {"0000000123", true}, {"1.5", true}, {"-5", true},      {"+7", true},    {".5", true},
  };
  // A number is refused when it is blank, zero in any spelling, or not a plain signed decimal.
  // Surrounding blanks, leading zeros, a sign and a bare fraction are accepted.
  for (const Case& c : cases) EXPECT_EQ(IsAcceptedNumber(c.number), c.accepted) << c.number;
}

// A product folder whose database holds numbers spread over the tables so
// that each search order and each refusal shows.
class DbioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProductDbBuilder b(db_path_);
    b.BeginBatch();
    // 100 is in Trans and Debit, and 200 in Check and GiftCard, so the table a lookup finds shows
    // the search order.
    b.AddTransaction("Trans", "100", int64_t{1});
    b.AddTransaction("Debit", "100", int64_t{2});
    b.AddTransaction("Check", "200", int64_t{20});
    b.AddTransaction("GiftCard", "200", int64_t{18});
    b.AddTransaction("EBT", "300", int64_t{3});
    b.AddTransaction("GiftCard", "400", int64_t{4});
    b.AddTransaction("Debit", "500", int64_t{5});
    // An empty cell, so reading Action for 600 gives a null.
    b.AddTransaction("Trans", "600", DbCell{});
    // Two rows share 700, so voiding it must mark both.
    b.AddTransaction("Trans", "700", int64_t{7}, std::string("S"));
    b.AddTransaction("Trans", "700", int64_t{7}, std::string("S"));
    // 800 is only in SettleManager, which the transaction search does not reach.
    b.Insert("SettleManager", {{"Number", std::string("800")}, {"Status", std::string("Done")}});
    // Rows whose numbers are refused: found only if a refusal slipped.
    for (const char* bad : {"0", "ABC", "12A", ""}) b.AddTransaction("Trans", bad, int64_t{1});
    for (const std::string& table : ProductDbBuilder::Tables()) {
      if (table == "System") continue;
      // 900 is in every table but System, for the delete tests.
      b.Insert(table, {{"Number", std::string("900")}, {"Status", std::string("live")}});
    }
    b.CommitBatch();
    ASSERT_TRUE(b.ok()) << b.error();
  }

  // Status of every row with the number in one table; an empty vector means there is no such row.
  std::vector<DbCell> Status(const char* table, const char* number) const {
    return ProductDbBuilder::ReadValues(db_path_, table, "Status", number);
  }

  // Every Number with its Status, over all tables: a fingerprint of the data.
  std::string Snapshot() const { return Snapshot(db_path_); }
  static std::string Snapshot(const std::string& path) {
    std::string out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const std::string& table : ProductDbBuilder::Tables()) {
      if (table == "System") continue;
      // quote() prints NULL, empty text and numbers differently, so the snapshot tells a null
      // Status apart from "".
      std::string sql = "SELECT Number, quote(Status) FROM \"" + table + "\" ORDER BY rowid";
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        out += table + ":" + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + "=" +
               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)) + ";";
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
  }

  TempDir dir_;
  const std::string folder_ = dir_.path() + "/";
  const std::string db_path_ = dir_.File("tlrw.mdb");
};

TEST_F(DbioTest, FindsTablesInSearchOrder) {
  struct Case {
    const char* number;
    int table;
  } cases[] = {
      {"100", kTableTrans}, {"200", kTableCheck}, {"300", kTableEBT}, {"400", kTableGiftCard},
      {"500", kTableDebit}, {" 100 ", kTableTrans}, {"800", 0}, {"12345", 0}, {"900", kTableTrans},
  };
  // Trans is searched before Debit and Check before GiftCard, and blanks around the number are
  // trimmed. A number in no searched table gives 0 with no error.
  for (const Case& c : cases) {
    DbError error{-1, ""};
    EXPECT_EQ(FindTransactionTable(folder_, c.number, &error), c.table) << c.number;
    EXPECT_TRUE(error.ok()) << c.number;
  }
}

TEST_F(DbioTest, RefusedNumbersNeverReachTheDatabase) {
  const std::string before = Snapshot();
  // A refused number is never searched for. Reads give an empty value, writes and deletes report
  // success, and the snapshot must not change.
  for (const char* number : {"0", "", "ABC", "12A", "  "}) {
    EXPECT_EQ(FindTransactionTable(folder_, number), 0) << number;
    EXPECT_TRUE(GetTransField(folder_, number, kFieldAction).IsEmpty()) << number;
    EXPECT_TRUE(SetTransField(folder_, number, kFieldStatus, DbValue::Text("X")).ok());
    EXPECT_TRUE(VoidTransaction(folder_, number).ok());
    EXPECT_TRUE(DeleteTransaction(folder_, number, 9).ok());
  }
  EXPECT_EQ(Snapshot(), before);
}

// What GetTransField gives, for the fixture's data.
struct FieldCase {
  const char* number;
  int field;
  DbValue value;
  int error;
};
// Three empty results kept apart: Null() for a stored null, and Text("") with kDbItemNotFound for
// an unknown field id. A default DbValue() is given for a number that is missing, outside the
// searched tables, or refused.
const std::vector<FieldCase>& FieldCases() {
  static const std::vector<FieldCase> cases = {
      {"100", kFieldAction, DbValue::Integer(1), kDbOk},
      {" 200", kFieldAction, DbValue::Integer(20), kDbOk},
      {"600", kFieldAction, DbValue::Null(), kDbOk},
      {"700", kFieldStatus, DbValue::Text("S"), kDbOk},
      {"100", 281, DbValue::Text(""), kDbItemNotFound},
      {"800", kFieldStatus, DbValue(), kDbOk},
      {"12345", kFieldAction, DbValue(), kDbOk},
      {"ABC", kFieldAction, DbValue(), kDbOk},
  };
  return cases;
}

TEST_F(DbioTest, GetTransFieldKeepsNullEmptyAndTextApart) {
  for (const FieldCase& c : FieldCases()) {
    DbError error;
    EXPECT_EQ(GetTransField(folder_, c.number, c.field, &error), c.value) << c.number;
    EXPECT_EQ(error.number, c.error) << c.number;
  }
  // A stored integer reads back as its decimal text.
  EXPECT_EQ(GetTransField(folder_, "100", kFieldAction).ToText(), "1");
}

// Many lookups through one connection: each gives what GetTransField gives,
// and they share short read transactions, so the product's writes wait for
// at most one run of lookups.
TEST_F(DbioTest, TransFieldReaderReadsManyNumbersInShortReadTransactions) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &writer), SQLITE_OK);
  // A zero busy timeout makes the write return SQLITE_BUSY at once, instead of waiting, while the
  // reader holds its read transaction.
  sqlite3_busy_timeout(writer, 0);
  const auto write = [&] {
    return sqlite3_exec(writer, "UPDATE Trans SET Status = 'X' WHERE Number = '100'", nullptr, nullptr, nullptr);
  };
  {
    TransFieldReader reader(folder_);
    for (int pass = 0; pass < 2; ++pass) {  // the second one on kept statements
      for (const FieldCase& c : FieldCases()) {
        DbError error;
        EXPECT_EQ(reader.GetTransField(c.number, c.field, &error), c.value) << c.number;
        EXPECT_EQ(error.number, c.error) << c.number;
      }
    }
    // Ending the run releases the reader's lock, so the write goes through.
    reader.EndReadTransaction();
    EXPECT_EQ(write(), SQLITE_OK);

    const uint64_t opens = Database::OpenCount();
    EXPECT_EQ(reader.GetTransField("300", kFieldAction), DbValue::Integer(3));
    EXPECT_EQ(write(), SQLITE_BUSY);  // inside a run
    reader.EndReadTransaction();
    EXPECT_EQ(write(), SQLITE_OK);
    // A run ends by itself after its last lookup.
    for (int i = 0; i < TransFieldReader::kLookupsPerTransaction; ++i) reader.GetTransField("500", kFieldAction);
    EXPECT_EQ(write(), SQLITE_OK);
    // kLookupsPerTransaction lookups make a full run, and this lookup starts another, so the write
    // is blocked again.
    EXPECT_EQ(reader.GetTransField("500", kFieldAction), DbValue::Integer(5));
    EXPECT_EQ(write(), SQLITE_BUSY);
    EXPECT_EQ(Database::OpenCount(), opens);  // the reader keeps its connection
  }
  EXPECT_EQ(write(), SQLITE_OK);  // and ends its run when it goes
  sqlite3_close(writer);
}

// A table the search passes on the way may lack the field: a number found
// before it still gives its value; one found there gives "" and says why.
TEST_F(DbioTest, TransFieldReaderOverATableWithoutTheField) {
  ASSERT_TRUE(ProductDbBuilder(db_path_).Exec("ALTER TABLE \"Debit\" DROP COLUMN \"Action\""));
  TransFieldReader reader(folder_);
  DbError error;
  // 100 is found in Trans before the search reaches Debit's missing column.
  EXPECT_EQ(reader.GetTransField("100", kFieldAction, &error), DbValue::Integer(1));
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(reader.GetTransField("500", kFieldAction, &error), DbValue::Text(""));
  EXPECT_EQ(error.number, kDbItemNotFound);
  EXPECT_EQ(reader.GetTransField("300", kFieldAction, &error), DbValue::Integer(3));  // EBT, after Debit
  EXPECT_TRUE(error.ok());
}

TEST_F(DbioTest, VoidMarksEveryRowOfTheFoundTableOnly) {
  ASSERT_TRUE(VoidTransaction(folder_, "0000000700 ").ok());  // stored "700": no match
  EXPECT_EQ(Status("Trans", "700"), (std::vector<DbCell>{std::string("S"), std::string("S")}));

  // Trailing blanks are trimmed, so this matches both 700 rows and sets each Status to "V".
  ASSERT_TRUE(VoidTransaction(folder_, "700       ").ok());
  EXPECT_EQ(Status("Trans", "700"), (std::vector<DbCell>{std::string("V"), std::string("V")}));

  ASSERT_TRUE(VoidTransaction(folder_, "100").ok());
  EXPECT_EQ(Status("Trans", "100"), std::vector<DbCell>{std::string("V")});
  // Only the first table found is marked; Debit's row for 100 keeps its null.
  EXPECT_EQ(Status("Debit", "100"), std::vector<DbCell>{DbCell{}});

  const std::string before = Snapshot();
  ASSERT_TRUE(VoidTransaction(folder_, "800").ok());  // only the history holds it
  ASSERT_TRUE(VoidTransaction(folder_, "12345").ok());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DbioTest, VoidsOnAnOpenDatabaseTakeEffectTogether) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(OpenProductDatabase(folder_, &db).ok());
  const std::string before = Snapshot();
  // A refused or unknown number is no failure; the field id 9999 is.
  DbError error = db->RunInTransaction([&] {
    for (const char* number : {"100", "ABC", "12345", "200"}) {
      if (DbError e = VoidTransaction(*db, number); !e.ok()) return e;
    }
    return SetTransField(*db, "300", 9999, DbValue::Text("V"));
  });
  // The failing field id rolls back the two voids that came before it, so the snapshot is
  // unchanged.
  EXPECT_EQ(error.number, kDbItemNotFound);
  EXPECT_EQ(Snapshot(), before);

  ASSERT_TRUE(db->RunInTransaction([&] {
    for (const char* number : {"100", "ABC", "12345", "200 "}) {
      if (DbError e = VoidTransaction(*db, number); !e.ok()) return e;
    }
    return DbError{};
  }).ok());
  EXPECT_EQ(Status("Trans", "100"), std::vector<DbCell>{std::string("V")});
  EXPECT_EQ(Status("Check", "200"), std::vector<DbCell>{std::string("V")});
  // Check is found before GiftCard for 200, so GiftCard keeps its null.
  EXPECT_EQ(Status("GiftCard", "200"), std::vector<DbCell>{DbCell{}});
}

// A pass over a batch marks what SetTransField marks, number by number:
// the first table holding each, in search order, whether Trans is updated
// blindly (no trigger) or counted first (a trigger that may skip rows).
TEST_F(DbioTest, AWriterMarksAsSetTransFieldDoes) {
  for (const bool trigger : {false, true}) {
    SCOPED_TRACE(trigger);
    // Each pass starts from a null Status in the two tables it marks.
    ASSERT_TRUE(ProductDbBuilder(db_path_).Exec("UPDATE Trans SET Status = NULL; UPDATE \"Check\" SET Status = NULL"));
    if (trigger) {
      ASSERT_TRUE(ProductDbBuilder(db_path_).Exec(
          "CREATE TABLE Changes (Number TEXT);"
          "CREATE TRIGGER note AFTER UPDATE ON Trans BEGIN INSERT INTO Changes VALUES (NEW.Number); END"));
    }
    std::unique_ptr<Database> db;
    ASSERT_TRUE(OpenProductDatabase(folder_, &db).ok());
    ASSERT_TRUE(db->RunInTransaction([&] {
      // The writer keeps one field and value, and marks each number inside the caller's
      // transaction.
      TransFieldWriter writer(*db, kFieldStatus, DbValue::Text("S"));
      for (const char* number : {"100", "ABC", "12345", "200 ", " 100"}) {
        if (DbError e = writer.Set(number); !e.ok()) return e;
      }
      return DbError{};
    }).ok());
    db.reset();
    // In both passes, only the first table holding each number is marked; "ABC" and 12345 mark
    // nothing.
    EXPECT_EQ(Status("Trans", "100"), std::vector<DbCell>{std::string("S")});
    EXPECT_EQ(Status("Debit", "100"), std::vector<DbCell>{DbCell{}});
    EXPECT_EQ(Status("Check", "200"), std::vector<DbCell>{std::string("S")});
    EXPECT_EQ(Status("GiftCard", "200"), std::vector<DbCell>{DbCell{}});
  }
  // The trigger exists only in the second pass. It fires once for "100" and once for " 100", so a
  // repeated number is written again rather than skipped.
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path_, "Changes"), 2);
}

// Voiding many numbers at once ends as voiding the ones the database takes
// one by one: the same rows marked, in the same tables. A number whose update
// a trigger refuses, or skips, or that a view does not change, is refused
// alone and left as it was; a missing table fails the whole.
TEST_F(DbioTest, VoidingManyAtOnceEqualsVoidingEachTakenInTurn) {
  struct Case {
    const char* name;
    const char* setup;  // run on the database first, or ""
    std::vector<std::string> numbers;
    std::vector<std::string> refused;
  } cases[] = {
      {"EveryTable", "", {"100", "200", "300", "400", "500", "600", "700", "800", "900", "12345"}, {}},
      {"RefusedAndRepeated", "", {"ABC", " 100 ", "0", "100", "", "0000000700 ", "500", "500"}, {}},
      {"TriggerSkipsTrans",
       "CREATE TRIGGER skip BEFORE UPDATE ON Trans WHEN old.Number = '100' BEGIN SELECT RAISE(IGNORE); END",
       {"100", "500", "600", " 100"},
       {"100", " 100"}},
      {"TriggerRefusesDebit",
       "CREATE TRIGGER refuse BEFORE UPDATE ON Debit BEGIN SELECT RAISE(ABORT, 'no marks'); END",
       {"100", "500", "600"},
       {"500"}},
      {"TransIsAView",
       "ALTER TABLE Trans RENAME TO Rows; CREATE VIEW Trans AS SELECT * FROM Rows; "
       "CREATE TRIGGER keep INSTEAD OF UPDATE ON Trans BEGIN UPDATE Rows SET Status = NEW.Status "
       "WHERE Number = OLD.Number; END",
       {"100", "500", "600"},
       {"100", "600"}},
      {"MissingTable", "DROP TABLE EBT", {"100", "300", "600"}, {}},
      {"MissingTableNotReached", "DROP TABLE EBT", {"100", "600"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Idle cached connections are closed before the file is removed and rebuilt, so none stays on
    // the old file.
    Database::CloseIdleConnections();
    std::remove(db_path_.c_str());
    SetUp();
    if (*c.setup != '\0') {
      ASSERT_TRUE(ProductDbBuilder(db_path_).Exec(c.setup));
    }
    const std::string each_path = dir_.File("each.mdb");
    std::remove(each_path.c_str());
    auto run = [](const std::string& path, const std::function<DbError(Database&)>& work) {
      std::unique_ptr<Database> db;
      DbError error = Database::Open(path, &db);
      // A failed open returns its error; otherwise the work runs in one transaction that rolls
      // back on error.
      return error.ok() ? db->RunInTransaction([&] { return work(*db); }) : error;
    };
    // Copied by the engine alone: the builder would make a table where a view stands.
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db_path_.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The copy takes the one-by-one voids, and the original takes the batch.
    EXPECT_EQ(sqlite3_exec(copy, ("VACUUM INTO '" + each_path + "'").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(copy);
    const DbError each = run(each_path, [&](Database& db) {
      for (const std::string& number : c.numbers) {
        // Numbers the batch should refuse are skipped here, since voiding them alone would fail or
        // change nothing.
        if (std::find(c.refused.begin(), c.refused.end(), number) != c.refused.end()) continue;
        if (DbError e = VoidTransaction(db, number); !e.ok()) return e;
      }
      return DbError{};
    });
    std::vector<std::string> refused;
    // VoidTransactions lists each number the database refuses, in input order and repeated as
    // given. Numbers refused by the acceptance rule, or found nowhere, are not listed.
    const DbError all = run(db_path_, [&](Database& db) { return VoidTransactions(db, c.numbers, &refused); });

    // Both runs must fail with the same error or both succeed, and the two files must end with
    // equal contents.
    EXPECT_EQ(all.number, each.number);
    EXPECT_EQ(all.description, each.description);
    if (all.ok()) {
      EXPECT_EQ(refused, c.refused);
    }
    EXPECT_EQ(Snapshot(db_path_), Snapshot(each_path));
  }
}

TEST_F(DbioTest, SetTransFieldStoresValuesAsText) {
  ASSERT_TRUE(SetTransField(folder_, "200", kFieldStatus, DbValue::Text("O'Brien'); --")).ok());
  // The text is stored exactly as given, quotes and comment marks included.
  EXPECT_EQ(Status("Check", "200"), std::vector<DbCell>{std::string("O'Brien'); --")});
  EXPECT_EQ(Status("GiftCard", "200"), std::vector<DbCell>{DbCell{}});

  ASSERT_TRUE(SetTransField(folder_, "300", kFieldStatus, DbValue::Integer(5)).ok());
  EXPECT_EQ(Status("EBT", "300"), std::vector<DbCell>{std::string("5")});
  // An integer is stored as its text, and a null as empty text.
  ASSERT_TRUE(SetTransField(folder_, "300", kFieldStatus, DbValue::Null()).ok());
  EXPECT_EQ(Status("EBT", "300"), std::vector<DbCell>{std::string("")});

  const std::string before = Snapshot();
  EXPECT_EQ(SetTransField(folder_, "300", 281, DbValue::Text("X")).number, kDbItemNotFound);
  // A table id passed as a field id is refused too, and neither failure changes any data.
  EXPECT_FALSE(SetTransField(folder_, "300", kTableTrans, DbValue::Text("X")).ok());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DbioTest, DeleteBySingleTableOrAllInOrder) {
  // A table id deletes only in that table.
  ASSERT_TRUE(DeleteTransaction(folder_, "900", kTableSettleManager).ok());
  for (const std::string& table : ProductDbBuilder::Tables()) {
    if (table == "System") continue;
    EXPECT_EQ(Status(table.c_str(), "900").size(), table == "SettleManager" ? 0u : 1u) << table;
  }
  ASSERT_TRUE(DeleteTransaction(folder_, "900", kTableCheck).ok());
  EXPECT_TRUE(Status("Check", "900").empty());
  EXPECT_EQ(Status("GiftCard", "900").size(), 1u);

  const std::string before = Snapshot();
  // Id 0 deletes nothing.
  ASSERT_TRUE(DeleteTransaction(folder_, "900", 0).ok());
  EXPECT_EQ(Snapshot(), before);

  // Id 9 deletes the trimmed number from every table.
  ASSERT_TRUE(DeleteTransaction(folder_, " 900 ", 9).ok());
  for (const std::string& table : ProductDbBuilder::Tables()) {
    if (table == "System") continue;
    EXPECT_TRUE(Status(table.c_str(), "900").empty()) << table;
  }
}

TEST_F(DbioTest, DeleteAllStopsAtTheFirstFailingTable) {
  ASSERT_TRUE(ProductDbBuilder(db_path_).Exec("DROP TABLE \"Check\""));
  // With -3, deletes run table by table in search order up to the missing Check. The deletes
  // before it stay, and the tables after it keep their rows.
  EXPECT_EQ(DeleteTransaction(folder_, "900", -3).number, kDbTableNotFound);
  EXPECT_TRUE(Status("Trans", "900").empty());
  EXPECT_TRUE(Status("Debit", "900").empty());
  EXPECT_TRUE(Status("EBT", "900").empty());
  EXPECT_EQ(Status("GiftCard", "900").size(), 1u);
  EXPECT_EQ(Status("Settle", "900").size(), 1u);
  EXPECT_EQ(Status("SettleManager", "900").size(), 1u);
}

TEST_F(DbioTest, SearchFailureGivesDefaultsAndTellsWhy) {
  ASSERT_TRUE(ProductDbBuilder(db_path_).Exec("DROP TABLE \"EBT\""));
  DbError error;
  EXPECT_EQ(FindTransactionTable(folder_, "100", &error), kTableTrans);  // found before EBT
  // EBT comes before Check in the search, so 200 cannot be found and the error is
  // kDbTableNotFound.
  EXPECT_EQ(FindTransactionTable(folder_, "200", &error), 0);
  EXPECT_EQ(error.number, kDbTableNotFound);
  EXPECT_TRUE(GetTransField(folder_, "200", kFieldAction, &error).IsEmpty());
  EXPECT_EQ(error.number, kDbTableNotFound);
  EXPECT_EQ(VoidTransaction(folder_, "200").number, kDbTableNotFound);
  EXPECT_EQ(Status("Check", "200"), std::vector<DbCell>{DbCell{}});
}

TEST_F(DbioTest, LockedDatabaseIsReportedNotIgnored) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Another connection's exclusive transaction makes the void report kDbLocked, and the row stays
  // unmarked.
  EXPECT_EQ(VoidTransaction(folder_, "100").number, kDbLocked);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Status("Trans", "100"), std::vector<DbCell>{DbCell{}});
}

TEST_F(DbioTest, DatabaseNameIsFoundCaseInsensitively) {
  ASSERT_EQ(std::rename(db_path_.c_str(), dir_.File("TLRW.MDB").c_str()), 0);
  EXPECT_EQ(FindTransactionTable(folder_, "300"), kTableEBT);
  // The upper-case file is used, and no lower-case file is created.
  EXPECT_FALSE(dir_.Exists("tlrw.mdb"));
}

TEST(DbioMissingDatabaseTest, DefaultsWithoutCreatingAFile) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  DbError error;
  EXPECT_EQ(FindTransactionTable(folder, "100", &error), 0);
  // A missing database gives kDbFileNotFound from every call, with empty or zero results.
  EXPECT_EQ(error.number, kDbFileNotFound);
  EXPECT_TRUE(GetTransField(folder, "100", kFieldAction, &error).IsEmpty());
  EXPECT_EQ(error.number, kDbFileNotFound);
  EXPECT_EQ(VoidTransaction(folder, "100").number, kDbFileNotFound);
  EXPECT_EQ(DeleteTransaction(folder, "100", 9).number, kDbFileNotFound);
  EXPECT_EQ(OpenRS(folder, "select * from SettleManager", "", nullptr, &error), nullptr);
  EXPECT_EQ(error.number, kDbFileNotFound);
  EXPECT_FALSE(dir.Exists("tlrw.mdb"));
}

TEST_F(DbioTest, OpenRSRunsTheCallersQuery) {
  DbError error;
  // Blanks around the query are ignored; SettleManager holds 800 and 900.
  auto rs = OpenRS(folder_, "  select * from SettleManager order by Number  ", "", nullptr, &error);
  ASSERT_NE(rs, nullptr) << error.description;
  EXPECT_EQ(rs->RecordCount(), 2);
  DbValue number;
  ASSERT_TRUE(rs->Field("Number", &number).ok());
  EXPECT_EQ(number.ToText(), "800");

  // A path argument, trimmed, replaces the folder's database.
  rs = OpenRS("/nowhere/", "select * from EBT", " " + db_path_ + " ", nullptr, &error);
  ASSERT_NE(rs, nullptr) << error.description;
  EXPECT_EQ(rs->RecordCount(), 2);

  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(db_path_, &db).ok());
  // An open Database given here is used instead of both the folder and the path.
  rs = OpenRS("/nowhere/", "select * from Debit", "/nowhere/x.mdb", db.get(), &error);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->RecordCount(), 3);

  EXPECT_EQ(OpenRS(folder_, "select * from Missing", "", nullptr, &error), nullptr);
  // A query on a missing table gives null with kDbTableNotFound.
  EXPECT_EQ(error.number, kDbTableNotFound);
}

TEST(DbioOpenRSTest, BlankQueryOpensNothing) {
  TempDir dir;
  // A file that is not a database, so any attempt to open it fails.
  const std::string not_a_db = dir.Write("tlrw.mdb", "plain text, not a database at all........");
  for (const char* query : {"", "   "}) {
    DbError error{-1, ""};
    EXPECT_EQ(OpenRS(dir.path() + "/", query, "", nullptr, &error), nullptr);
    // A blank query gives null without opening the file, so no error is set.
    EXPECT_TRUE(error.ok()) << query;
  }
  DbError error;
  EXPECT_EQ(OpenRS(dir.path() + "/", "select 1", "", nullptr, &error), nullptr);
  EXPECT_EQ(error.number, kDbNotADatabase);
}

}  // namespace
}  // namespace pellmark
