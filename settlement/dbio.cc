#include "settlement/dbio.h"

#include <map>

#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

// The program's string table. Field names other than the two the program uses
// were never needed and are not kept.
const std::map<int, std::string>& StringTable() {
  static const std::map<int, std::string> table = {
      {0, "Unknown"},
      {1, "Trans"},
      {2, "Debit"},
      {3, "EBT"},
      {4, "GiftCard"},
      {5, "Check"},
      {6, "Settle"},
      {7, "AuthBatchReport"},
      {8, "BatchTotals"},
      {9, "Customer"},
      {10, "PeriodicPaymentsSchedules"},
      {11, "CashierPermissions"},
      {12, "GSARGC"},
      {13, "System"},
      {14, "GridConfig"},
      {15, "Bin"},
      {16, "TxnDescription"},
      {17, "SettleManager"},
      {kFieldAction, "Action"},
      {kFieldStatus, "Status"},
  };
  return table;
}

// The transaction tables in the order they are searched.
constexpr int kSearchOrder[] = {kTableTrans, kTableDebit, kTableEBT, kTableCheck, kTableGiftCard};
// The tables a delete with an unlisted id walks through.
constexpr int kDeleteAllOrder[] = {kTableTrans, kTableDebit,  kTableEBT,          kTableCheck,
                                   kTableGiftCard, kTableSettle, kTableSettleManager};

void Report(DbError* out, const DbError& error) {
  if (out != nullptr) *out = error;
}

std::string SelectByNumber(int table_id) {
  return "SELECT * FROM " + QuoteName(GetTableName(table_id)) + " WHERE \"Number\" = ?";
}

// Only whether the table holds the number: no row is read into memory.
std::string HoldsNumber(int table_id) {
  return "SELECT 1 FROM " + QuoteName(GetTableName(table_id)) + " WHERE \"Number\" = ? LIMIT 1";
}

// The search of FindTransactionTable on an open database. On a hit `*rows`
// (optional) holds that table's rows of the number.
int FindIn(Database& db, const std::string& number, std::unique_ptr<Recordset>* rows,
           DbError* error) {
  for (int id : kSearchOrder) {
    std::unique_ptr<Recordset> rs;
    const std::string query = rows != nullptr ? SelectByNumber(id) : HoldsNumber(id);
    DbError e = db.OpenRecordset(query, {DbValue::Text(number)}, &rs);
    if (!e.ok()) {
      Report(error, e);
      return 0;
    }
    if (!rs->Eof()) {
      if (rows != nullptr) *rows = std::move(rs);
      return id;
    }
  }
  return 0;
}

// Opens the database, starts a transaction and finds the table of an
// accepted number. The transaction keeps the product from changing the row
// between the search and the operation's own statement, and takes the file's
// locks once instead of once per statement; `*db` stays open and inside it.
int OpenAndFind(const std::string& ProductPath, const std::string& number,
                std::unique_ptr<Database>* db, std::unique_ptr<Recordset>* rows, DbError* error) {
  DbError e = OpenProductDatabase(ProductPath, db);
  if (e.ok()) e = (*db)->Execute("BEGIN", {});
  if (!e.ok()) {
    Report(error, e);
    return 0;
  }
  return FindIn(**db, number, rows, error);
}

// Ends the transaction of OpenAndFind. A failure leaves it to the closing of
// the database, which rolls it back.
DbError Commit(Database& db) { return db.Execute("COMMIT", {}); }

DbError DeleteFrom(Database& db, int table_id, const std::string& number) {
  return db.Execute("DELETE FROM " + QuoteName(GetTableName(table_id)) + " WHERE \"Number\" = ?",
                    {DbValue::Text(number)});
}

// SetTransField's update of an accepted, trimmed number, inside a
// transaction the caller holds.
DbError SetIn(Database& db, const std::string& number, int FieldId, const DbValue& Value) {
  DbError error;
  int table = FindIn(db, number, nullptr, &error);
  if (!error.ok() || table == 0) return error;
  const std::string field = GetFieldName(FieldId);
  if (field.empty()) return DbError{kDbItemNotFound, "Item not found in this collection."};
  return db.Execute("UPDATE " + QuoteName(GetTableName(table)) + " SET " + QuoteName(field) +
                        " = ? WHERE \"Number\" = ?",
                    {DbValue::Text(Value.ToText()), DbValue::Text(number)});
}

}  // namespace

std::string GetDatabaseName() { return "tlrw.mdb"; }

std::string GetTableName(int id) {
  auto it = StringTable().find(id);
  return it == StringTable().end() ? "" : it->second;
}

std::string GetFieldName(int id) { return GetTableName(id); }

std::string ProductDatabasePath(const std::string& ProductPath) {
  return ResolveInFolder(ProductPath, GetDatabaseName());
}

bool IsAcceptedNumber(std::string_view Number) { return IsNumeric(Number) && Val(Number) != 0; }

int FindTransactionTable(const std::string& ProductPath, std::string_view Number, DbError* error) {
  Report(error, DbError{});
  if (!IsAcceptedNumber(Number)) return 0;
  std::unique_ptr<Database> db;
  DbError e;
  int table = OpenAndFind(ProductPath, Trim(Number), &db, nullptr, &e);
  if (e.ok() && db) e = Commit(*db);
  if (!e.ok()) {
    Report(error, e);
    return 0;
  }
  return table;
}

DbValue GetTransField(const std::string& ProductPath, std::string_view Number, int FieldId,
                      DbError* error) {
  Report(error, DbError{});
  if (!IsAcceptedNumber(Number)) return DbValue();
  const std::string number = Trim(Number);
  std::unique_ptr<Database> db;
  std::unique_ptr<Recordset> rows;
  DbError e;
  int table = OpenAndFind(ProductPath, number, &db, &rows, &e);
  if (e.ok() && db) e = Commit(*db);
  if (!e.ok()) {
    Report(error, e);
    return table == 0 ? DbValue() : DbValue::Text("");
  }
  if (table == 0) return DbValue();
  DbValue value;
  e = rows->Field(GetFieldName(FieldId), &value);
  if (!e.ok()) {
    Report(error, e);
    return DbValue::Text("");
  }
  return value;
}

DbError SetTransField(const std::string& ProductPath, std::string_view Number, int FieldId,
                      const DbValue& Value) {
  if (!IsAcceptedNumber(Number)) return DbError{};
  std::unique_ptr<Database> db;
  DbError error = OpenProductDatabase(ProductPath, &db);
  if (error.ok()) error = db->Execute("BEGIN", {});
  if (error.ok()) error = SetIn(*db, Trim(Number), FieldId, Value);
  if (error.ok()) error = Commit(*db);
  return error;
}

DbError VoidTransaction(const std::string& ProductPath, std::string_view Number) {
  return SetTransField(ProductPath, Number, kFieldStatus, DbValue::Text("V"));
}

DbError SetTransField(Database& db, std::string_view Number, int FieldId, const DbValue& Value) {
  if (!IsAcceptedNumber(Number)) return DbError{};
  return SetIn(db, Trim(Number), FieldId, Value);
}

DbError VoidTransaction(Database& db, std::string_view Number) {
  return SetTransField(db, Number, kFieldStatus, DbValue::Text("V"));
}

DbError OpenProductDatabase(const std::string& ProductPath, std::unique_ptr<Database>* db) {
  return Database::Open(ProductDatabasePath(ProductPath), db);
}

DbError DeleteTransaction(const std::string& ProductPath, std::string_view Number, int TableId) {
  if (!IsAcceptedNumber(Number) || TableId == 0) return DbError{};
  const std::string number = Trim(Number);
  std::unique_ptr<Database> db;
  DbError error = OpenProductDatabase(ProductPath, &db);
  if (!error.ok()) return error;
  bool single = (TableId >= kTableTrans && TableId <= kTableSettle) || TableId == kTableSettleManager;
  if (single) return DeleteFrom(*db, TableId, number);
  for (int id : kDeleteAllOrder) {
    error = DeleteFrom(*db, id, number);
    if (!error.ok()) return error;
  }
  return DbError{};
}

std::unique_ptr<Recordset> OpenRS(const std::string& ProductPath, std::string_view QueryText,
                                  std::string_view DatabasePath, Database* database,
                                  DbError* error) {
  Report(error, DbError{});
  const std::string query = Trim(QueryText);
  if (query.empty()) return nullptr;
  std::unique_ptr<Database> opened;
  if (database == nullptr) {
    std::string path = Trim(DatabasePath);
    if (path.empty()) path = ProductDatabasePath(ProductPath);
    DbError e = Database::Open(path, &opened);
    if (!e.ok()) {
      Report(error, e);
      return nullptr;
    }
    database = opened.get();
  }
  std::unique_ptr<Recordset> rs;
  DbError e = database->OpenRecordset(query, {}, &rs);
  if (!e.ok()) Report(error, e);
  return rs;
}

}  // namespace pellmark
