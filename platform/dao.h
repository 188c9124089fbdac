// A small DAO-like access layer over SQLite for the payment product's
// database. It opens existing files only, reads record sets whole into memory,
// and passes every value as a bound parameter. Failures come back as a DbError
// carrying a Jet-style number and a description; nothing here throws.
#ifndef PELLMARK_PLATFORM_DAO_H_
#define PELLMARK_PLATFORM_DAO_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pellmark {

// Error numbers the callers compare against (the numbers Jet gave the same
// situations, so messages read as users know them).
enum DbErrorNumber : int {
  kDbOk = 0,
  kDbEngineError = 3000,      // any other failure of the engine
  kDbNoCurrentRecord = 3021,  // a field read at BOF or EOF
  kDbFileNotFound = 3024,     // no database file at the path
  kDbReadOnly = 3027,         // a write to a database opened read-only
  kDbCannotOpen = 3051,       // the file exists but cannot be opened
  kDbTableNotFound = 3078,    // a statement names a table the database lacks
  kDbTrailingText = 3142,     // text after the end of a statement
  kDbLocked = 3218,           // another program holds the database too long
  kDbItemNotFound = 3265,     // a field name the record set does not have
  kDbNotADatabase = 3343,     // the file is not a database
};

struct DbError {
  // Failures that share a number but that a reader tells the user apart.
  enum class Cause {
    kOther,
    kDamaged,   // a page of the file is damaged
    kNoRowIds,  // ScanTable: the table cannot be walked by row id
  };

  int number = kDbOk;
  std::string description;
  Cause cause = Cause::kOther;

  bool ok() const { return number == kDbOk; }
};

// One value of a field or parameter. Empty (no value at all) and Null (a
// field without a value) are kept apart, as the callers tell them apart.
class DbValue {
 public:
  enum class Kind { kEmpty, kNull, kInteger, kReal, kText };

  DbValue() = default;  // Empty
  static DbValue Null();
  static DbValue Integer(int64_t v);
  static DbValue Real(double v);
  static DbValue Text(std::string v);

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::kEmpty; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  // The stored value of the matching kind (0, 0.0 or "" for another kind).
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const std::string& text() const { return text_; }

  // The value as text the way the original programs converted it: Empty and
  // Null give "", an integer its decimal digits, a real number up to 15
  // significant digits without trailing zeros (12.5 gives "12.5", 1.0 "1"),
  // text (and blobs) unchanged.
  std::string ToText() const;

  bool operator==(const DbValue& other) const = default;

 private:
  Kind kind_ = Kind::kEmpty;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
};

// `name` as an SQL identifier in double quotes, inner quotes doubled
// ("Check" is an SQLite keyword, so every table name goes through this).
std::string QuoteName(std::string_view name);

// The rows of one query, read whole when the record set is opened; it does
// not need the database afterwards. Positioning follows DAO: after opening,
// the first row is current; an empty set is at BOF and EOF at once.
class Recordset {
 public:
  Recordset(std::vector<std::string> names, std::vector<std::vector<DbValue>> rows);
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool Eof() const { return position_ >= static_cast<int64_t>(rows_.size()); }
  bool Bof() const { return position_ < 0 || rows_.empty(); }
  int64_t RecordCount() const { return static_cast<int64_t>(rows_.size()); }

  // Each returns false when it leaves no current row (past either end).
  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();
  bool MovePrevious();

  // Columns in the query's order.
  int FieldCount() const { return static_cast<int>(names_.size()); }
  const std::string& FieldName(int index) const { return names_[index]; }

  // The current row's value of the column `name` (ASCII case-insensitive).
  // kDbItemNotFound for an unknown name, kDbNoCurrentRecord at BOF or EOF.
  DbError Field(std::string_view name, DbValue* value) const;
  // The same by column index (0-based); kDbItemNotFound out of range.
  DbError Field(int index, DbValue* value) const;

 private:
  const std::vector<std::string> names_;
  const std::vector<std::vector<DbValue>> rows_;
  int64_t position_ = 0;
};

// One row of a query, read where the engine holds it: valid only inside the
// Database::ReadRows call that hands it over. Values read as a Recordset's.
class RowView {
 public:
  int FieldCount() const;
  // The index of the first column called `name` (ASCII case-insensitive), or
  // -1 when there is none.
  int FieldIndex(std::string_view name) const;
  // The same while the columns stand where they stood: another statement, or
  // this one compiled anew by the engine after a schema change, differs.
  struct Layout {
    uint64_t statement = 0;
    int recompiles = 0;
    bool operator==(const Layout&) const = default;
  };
  Layout layout() const;
  // The value of column `index` (0 <= index < FieldCount) as DbValue::ToText
  // gives it; false when the value is Null.
  bool Text(int index, std::string* text) const;
  // The value of column `index` as a Recordset gives it.
  DbValue Value(int index) const;

 private:
  friend class Database;
  RowView(sqlite3_stmt* stmt, uint64_t statement) : stmt_(stmt), statement_(statement) {}

  sqlite3_stmt* const stmt_;
  const uint64_t statement_;  // which compiled statement it is
};

// Reads the fields of a query's rows by name, row after row. Where each
// column stands is found once per row layout: a kept statement compiled anew
// after a schema change may have it elsewhere.
class RowFields {
 public:
  // The field `name` (ASCII case-insensitive) of `row`: its text as
  // DbValue::ToText gives it, and whether it is Null. kDbItemNotFound when
  // the row has no such column.
  DbError Text(const RowView& row, std::string_view name, std::string* text, bool* is_null);
  // The same field as the database holds it.
  DbError Value(const RowView& row, std::string_view name, DbValue* value);

 private:
  struct Position {
    std::string name;
    int index;
  };
  Position& Find(std::string_view name);
  // Where `name` stands in `row`, or -1.
  int IndexOf(const RowView& row, std::string_view name);

  RowView::Layout layout_;  // where positions_ were found
  std::vector<Position> positions_;
  size_t next_ = 0;  // rows are read field by field in the same order
};

// An open connection to one existing database file. Callers open it for one
// operation and let it go when that ends.
class Database {
 public:
  // How long a statement waits for another program's lock before failing
  // with kDbLocked, unless SetBusyWait says otherwise. Short, because the
  // window thread waits meanwhile.
  static constexpr int kBusyTimeoutMs = 250;
  // How long RunInTransaction waits for each lock another program holds
  // (the write lock up front, then the commit's).
  static constexpr int kTransactionBusyMs = 1500;

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the existing database at `path` for reading and writing. Never
  // creates a file: a missing file gives kDbFileNotFound, a file that is not
  // a database kDbNotADatabase. A file without write permission (its mode
  // has no write bit, or this user may not write it) is opened for reading
  // only, so every write to it fails with 3027. On success `*db` holds the
  // connection.
  static DbError Open(const std::string& path, std::unique_ptr<Database>* db);

  // Closes the idle connections kept for reuse (see dao.cc); the next Open
  // of each file starts afresh.
  static void CloseIdleConnections();

  // From now on each statement waits up to `ms` for another program's lock,
  // trying again every few milliseconds and calling `waiting` (when given)
  // between the tries, so that a window stays alive meanwhile. For readers
  // that hold no lock between their statements: their wait costs the other
  // program nothing.
  void SetBusyWait(int ms, std::function<void()> waiting = {});

  // Which lock a transaction takes up front. With kWrite, other programs may
  // go on reading until the commit, which then waits for them; kExclusive
  // also keeps readers out from the start, so that the commit never waits.
  enum class TransactionLock { kWrite, kExclusive };

  // How many databases Open has handed out in this process, for tests that
  // check how often a caller opens one.
  static uint64_t OpenCount();

  // Runs `work` (which uses this database) inside one write transaction: the
  // statements it runs take effect together or not at all. The lock is
  // taken up front; a database busy with another program is waited for up to
  // kTransactionBusyMs per lock, then kDbLocked. When `work` returns an error, or the
  // commit fails, everything `work` did is rolled back and that error is
  // returned. Not for use inside another transaction.
  DbError RunInTransaction(const std::function<DbError()>& work,
                           TransactionLock lock = TransactionLock::kWrite);

  // True while a transaction is open. The engine ends one by itself on some
  // failures (a full disk, an I/O error); work that goes on after a failed
  // statement asks this first.
  bool InTransaction() const;

  // Runs `sql` with `params` bound to its "?" placeholders, in order, and
  // reads every row. On failure `*rs` is left empty.
  DbError OpenRecordset(std::string_view sql, const std::vector<DbValue>& params,
                        std::unique_ptr<Recordset>* rs);

  // Runs `sql` with `params` bound as OpenRecordset does, and hands each row
  // to `row` as it is read, until `row` returns false or the rows run out.
  // Nothing is copied but what `row` takes: for many small lookups in a run.
  DbError ReadRows(std::string_view sql, const std::vector<DbValue>& params,
                   const std::function<bool(const RowView&)>& row);

  // How many rows of a table one slice of ScanTable walks through at most,
  // and at least while more are left; a slice should hold the lock no
  // longer than kLongestSlice.
  static constexpr int kRowsPerSlice = 4096;
  static constexpr int kFewestRowsPerSlice = 64;
  static constexpr std::chrono::milliseconds kLongestSlice{25};

  // Reads the rows of `table` (an SQL name, quoted) that `condition` (an SQL
  // condition, "" for every row) selects with `params` bound to its "?"
  // placeholders, and hands each to `row` until it returns false or the rows
  // run out. The table is walked in slices of at most kRowsPerSlice rows, in
  // the order of their row ids, each slice in a read of its own: another
  // program that wants to write waits no longer than one slice takes, and a
  // row written meanwhile is seen when its slice comes. The walk goes by the
  // engine's own row ids, also where a column is called rowid. A view, a
  // table without row ids, or one whose columns take every name of the row
  // id fails with Cause::kNoRowIds. After each slice `progress` (when given)
  // learns how far through the row ids the walk has come, from 0 to 1. Not
  // for use inside a transaction.
  DbError ScanTable(std::string_view table, std::string_view condition, const std::vector<DbValue>& params,
                    const std::function<bool(const RowView&)>& row,
                    const std::function<void(double)>& progress = {});

  // The name the engine's row id goes by in `table` (an SQL name, quoted),
  // also where a column is called rowid; a view, a table without row ids,
  // or one whose columns take every name of the row id gives a kNoRowIds
  // error.
  DbError RowIdName(std::string_view table, std::string* name);

  // Runs one statement that returns no rows; `*rows_affected` (optional)
  // receives the number of rows it changed.
  DbError Execute(std::string_view sql, const std::vector<DbValue>& params,
                  int64_t* rows_affected = nullptr);

 // The engine connection behind a Database; kept between operations.
  struct Connection;

 private:
  Database(std::unique_ptr<Connection> connection, std::string path);
  // Puts the wait of SetBusyWait (or the default one) in force.
  void ApplyBusyWait();
  static int OnBusy(void* self, int tries);

  std::unique_ptr<Connection> connection_;
  const std::string path_;
  // Set by SetBusyWait: OnBusy then does the waiting.
  bool own_wait_ = false;
  int busy_ms_ = kBusyTimeoutMs;
  std::function<void()> waiting_;
  int64_t busy_since_ns_ = 0;
};

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_DAO_H_
