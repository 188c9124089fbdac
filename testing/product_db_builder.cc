/*
 * Creates and fills a SQLite database laid out like the product's tables, and reads it back for
 * checks. A static schema of table names with column name and type pairs drives everything. The
 * constructor creates each table, plus an index on Number where that is the first column, inside
 * one transaction. Insert checks names against the schema before binding values, and Tables and
 * Columns expose it. Insert statements are prepared once per distinct column list and kept in
 * statements_ until Close finalizes them. Only the first failure is kept in error_, and ReadValues
 * and CountRows open the file on their own, read-only.
 */
#include "testing/product_db_builder.h"

#include <sqlite3.h>

namespace pellmark::testing {
namespace {

// Column name and declared type. Types only steer SQLite's affinity: Action
// is a number as the product keeps it, amounts are currency.
using ColumnDefs = std::vector<std::pair<std::string, std::string>>;

// Schema copies this vector into each of the five transaction tables, so a column added here
// appears in all five.
const ColumnDefs& TransactionColumns() {
  static const ColumnDefs defs = {
      {"Number", "TEXT"},     {"TxnID", "TEXT"},     {"Date", "TEXT"},
      {"Time", "TEXT"},       {"Action", "INTEGER"}, {"Status", "TEXT"},
      {"Result", "TEXT"},     {"Amount", "CURRENCY"}, {"Gratuity", "CURRENCY"},
      {"EncryptedCard", "TEXT"}, {"ExpDate", "TEXT"}, {"Member", "TEXT"},
      {"Processor", "TEXT"},  {"TID", "TEXT"},       {"Ticket", "TEXT"},
      {"Street", "TEXT"},     {"Zip", "TEXT"},       {"Ref", "TEXT"},
      {"Auth", "TEXT"},       {"Business_Type", "TEXT"}, {"CID Number", "TEXT"},
  };
  return defs;
}

// Built on first call, so it is ready whenever Tables, Columns or the constructor need it; its
// order is the table creation order.
const std::vector<std::pair<std::string, ColumnDefs>>& Schema() {
  static const std::vector<std::pair<std::string, ColumnDefs>> schema = {
      {"Trans", TransactionColumns()},
      {"Debit", TransactionColumns()},
      {"EBT", TransactionColumns()},
      {"Check", TransactionColumns()},
      {"GiftCard", TransactionColumns()},
      {"Settle", {{"Number", "TEXT"}, {"Date", "TEXT"}, {"Amount", "CURRENCY"}, {"Status", "TEXT"}}},
      {"SettleManager",
       {{"Number", "TEXT"}, {"SettleDate", "TEXT"}, {"SettleTime", "TEXT"}, {"Processor", "TEXT"},
        {"TID", "TEXT"}, {"ItemCount", "INTEGER"}, {"Amount", "CURRENCY"}, {"Status", "TEXT"},
        {"SettleFileName", "TEXT"}}},
      {"System", {{"KeyNum", "INTEGER"}}},
  };
  return schema;
}

// Linear search over the eight tables; nullptr for a name not in the schema, which Insert reports
// as an unknown table.
const ColumnDefs* FindTable(std::string_view table) {
  for (const auto& [name, defs] : Schema()) {
    if (name == table) return &defs;
  }
  return nullptr;
}

// Wraps a name in double quotes and doubles any inner one (a"b becomes "a""b"), so names such as
// "CID Number" or the keyword Check work as identifiers.
std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

// Chooses the bind call by the variant's active type; SQLITE_TRANSIENT makes SQLite copy the text,
// so the cell may go away before the statement runs.
bool Bind(sqlite3_stmt* stmt, int index, const DbCell& cell) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(cell)) {
    rc = sqlite3_bind_null(stmt, index);
  } else if (const auto* i = std::get_if<int64_t>(&cell)) {
    rc = sqlite3_bind_int64(stmt, index, *i);
  } else if (const auto* d = std::get_if<double>(&cell)) {
    rc = sqlite3_bind_double(stmt, index, *d);
  } else {
    const std::string& s = std::get<std::string>(cell);
    rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  return rc == SQLITE_OK;
}

// The column's storage class picks the variant alternative; text and anything else fall to the
// string branch, sized by the byte count so embedded zero bytes are kept.
DbCell ReadCell(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return std::monostate{};
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    default:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                         sqlite3_column_bytes(stmt, column));
  }
}

}  // namespace

const std::vector<std::string>& ProductDbBuilder::Tables() {
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> out;
    for (const auto& entry : Schema()) out.push_back(entry.first);
    return out;
  }();
  return tables;
}

// std::less<> lets find take the string_view without building a string; an unknown table gets the
// static empty vector, so the returned reference never dangles.
const std::vector<std::string>& ProductDbBuilder::Columns(std::string_view table) {
  static const std::map<std::string, std::vector<std::string>, std::less<>> columns = [] {
    std::map<std::string, std::vector<std::string>, std::less<>> out;
    for (const auto& [name, defs] : Schema()) {
      for (const auto& def : defs) out[name].push_back(def.first);
    }
    return out;
  }();
  static const std::vector<std::string> none;
  auto it = columns.find(table);
  return it == columns.end() ? none : it->second;
}

ProductDbBuilder::ProductDbBuilder(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Fail("cannot create " + path);
    return;
  }
  // One transaction for the whole schema: one sync instead of one per table.
  if (!Exec("BEGIN")) return;
  // IF NOT EXISTS lets the builder reopen an existing file; any failed statement returns early
  // with error_ set and the transaction left open.
  for (const auto& [table, defs] : Schema()) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(table) + " (";
    for (size_t i = 0; i < defs.size(); ++i) {
      sql += (i ? ", " : "") + Quote(defs[i].first) + " " + defs[i].second;
    }
    sql += ")";
    if (!Exec(sql)) return;
    // Only tables whose first column is Number get an index, named <table>_Number; System, whose
    // only column is KeyNum, gets none.
    if (defs.front().first == "Number" &&
        !Exec("CREATE INDEX IF NOT EXISTS " + Quote(table + "_Number") + " ON " + Quote(table) +
              " (\"Number\")")) {
      return;
    }
  }
  Exec("COMMIT");
}

ProductDbBuilder::~ProductDbBuilder() { Close(); }

// Statements are finalized before the connection is closed, because close_v2 would otherwise only
// defer the close; a second call finds db_ null and the map empty and does nothing.
void ProductDbBuilder::Close() {
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  statements_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Keeps only the first message, with SQLite's current error text appended while a connection
// exists; always false so callers can write return Fail(...).
bool ProductDbBuilder::Fail(std::string message) {
  if (error_.empty()) {
    error_ = std::move(message);
    if (db_ != nullptr) error_ += ": " + std::string(sqlite3_errmsg(db_));
  }
  return false;
}

// Copied into a std::string because a string_view need not end in a zero byte; sqlite3_exec runs
// each statement of sql in turn.
bool ProductDbBuilder::Exec(std::string_view sql) {
  if (db_ == nullptr) return Fail("database closed");
  std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail("statement failed: " + text);
  }
  return true;
}

// Plain BEGIN and COMMIT; a BEGIN while a transaction is open fails in SQLite and is recorded in
// error_.
bool ProductDbBuilder::BeginBatch() { return Exec("BEGIN"); }
bool ProductDbBuilder::CommitBatch() { return Exec("COMMIT"); }

// The SQL text is the cache key: Number, Action and Status on Trans give INSERT INTO "Trans"
// ("Number", "Action", "Status") VALUES (?, ?, ?), reused on every such call; the same columns in
// another order prepare a second statement.
sqlite3_stmt* ProductDbBuilder::InsertStatement(std::string_view table, const DbCells& cells) {
  std::string sql = "INSERT INTO " + Quote(table) + " (";
  std::string values;
  for (size_t i = 0; i < cells.size(); ++i) {
    sql += (i ? ", " : "") + Quote(cells[i].first);
    values += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + values + ")";
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    Fail("cannot prepare " + sql);
    return nullptr;
  }
  statements_[sql] = stmt;
  return stmt;
}

// Names are checked against the schema before any SQL is built, so a wrong name fails with its own
// message rather than a prepare error.
bool ProductDbBuilder::Insert(std::string_view table, const DbCells& cells) {
  if (db_ == nullptr) return Fail("database closed");
  const ColumnDefs* defs = FindTable(table);
  if (defs == nullptr) return Fail("unknown table " + std::string(table));
  for (const auto& cell : cells) {
    bool known = false;
    for (const auto& def : *defs) known = known || def.first == cell.first;
    if (!known) return Fail("unknown column " + cell.first);
  }
  // With no cells there is no column list to write, so DEFAULT VALUES inserts a row of Nulls.
  if (cells.empty()) return Exec("INSERT INTO " + Quote(table) + " DEFAULT VALUES");
  sqlite3_stmt* stmt = InsertStatement(table, cells);
  if (stmt == nullptr) return false;
  // A cached statement is left done by its last step and must be reset before it runs again; every
  // placeholder is then bound anew.
  sqlite3_reset(stmt);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!Bind(stmt, static_cast<int>(i) + 1, cells[i].second)) return Fail("cannot bind");
  }
  // Anything but DONE, such as a constraint error or a busy database, counts as a failed insert.
  if (sqlite3_step(stmt) != SQLITE_DONE) return Fail("insert failed");
  return true;
}

bool ProductDbBuilder::AddTransaction(std::string_view table, std::string_view number,
                                      DbCell action, DbCell status) {
  return Insert(table, {{"Number", std::string(number)},
                        {"Action", std::move(action)},
                        {"Status", std::move(status)}});
}

// Uses its own read-only connection, so it works on a file the builder or the code under test
// still has open; a failed open or prepare gives the same empty result as no matching rows.
std::vector<DbCell> ProductDbBuilder::ReadValues(const std::string& path, std::string_view table,
                                                 std::string_view column, std::string_view number) {
  std::vector<DbCell> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string sql = "SELECT " + Quote(column) + " FROM " + Quote(table) +
                      " WHERE \"Number\" = ? ORDER BY rowid";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, number.data(), static_cast<int>(number.size()),
                          SQLITE_TRANSIENT) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) out.push_back(ReadCell(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // Also reached when the open failed, since SQLite may hand back a handle even then; closing a
  // null handle does nothing.
  sqlite3_close_v2(db);
  return out;
}

// -1 keeps a failure, such as a missing table or unreadable file, apart from an empty table's 0.
int64_t ProductDbBuilder::CountRows(const std::string& path, std::string_view table) {
  int64_t count = -1;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string sql = "SELECT count(*) FROM " + Quote(table);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return count;
}

}  // namespace pellmark::testing
