#include "settlement/dbio.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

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

// For each table in search order, `columns` of the first row of a number:
// the row whose field a lookup gives.
std::vector<std::string> FirstRowOfNumber(const std::function<std::string(const std::string&)>& columns) {
  std::vector<std::string> queries;
  for (int id : kSearchOrder) {
    const std::string table = QuoteName(GetTableName(id));
    queries.push_back("SELECT " + columns(table) + " FROM " + table + " WHERE \"Number\" = ? LIMIT 1");
  }
  return queries;
}

// The whole first row, built once: every lookup that cannot read the field
// alone runs these.
const std::vector<std::string>& WholeFirstRow() {
  static const std::vector<std::string> queries = FirstRowOfNumber([](const std::string&) { return "*"; });
  return queries;
}

// Only whether the table holds the number: no row is read into memory.
std::string HoldsNumber(int table_id) {
  return "SELECT 1 FROM " + QuoteName(GetTableName(table_id)) + " WHERE \"Number\" = ? LIMIT 1";
}

// The search of FindTransactionTable on an open database.
int FindIn(Database& db, const std::string& number, DbError* error) {
  for (int id : kSearchOrder) {
    std::unique_ptr<Recordset> rs;
    DbError e = db.OpenRecordset(HoldsNumber(id), {DbValue::Text(number)}, &rs);
    if (!e.ok()) {
      Report(error, e);
      return 0;
    }
    if (!rs->Eof()) return id;
  }
  return 0;
}

// Opens the database, starts a transaction and finds the table of an
// accepted number. The transaction keeps the product from changing the row
// between the search and the operation's own statement, and takes the file's
// locks once instead of once per statement; `*db` stays open and inside it.
int OpenAndFind(const std::string& ProductPath, const std::string& number,
                std::unique_ptr<Database>* db, DbError* error) {
  DbError e = OpenProductDatabase(ProductPath, db);
  if (e.ok()) e = (*db)->Execute("BEGIN", {});
  if (!e.ok()) {
    Report(error, e);
    return 0;
  }
  return FindIn(**db, number, error);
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
  int table = FindIn(db, number, &error);
  if (!error.ok() || table == 0) return error;
  const std::string field = GetFieldName(FieldId);
  if (field.empty()) return DbError{kDbItemNotFound, "Item not found in this collection."};
  return db.Execute("UPDATE " + QuoteName(GetTableName(table)) + " SET " + QuoteName(field) +
                        " = ? WHERE \"Number\" = ?",
                    {DbValue::Text(Value.ToText()), DbValue::Text(number)});
}

// `items` as a JSON array of strings for json_each. Accepted numbers hold
// only a sign, digits and a point, so they need no escapes.
std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) json.append(json.size() > 1 ? ",\"" : "\"").append(item).append("\"");
  return json + "]";
}

// The numbers of `numbers` not in `found`, in their order.
std::vector<std::string> Without(const std::vector<std::string>& numbers,
                                 const std::unordered_set<std::string>& found) {
  std::vector<std::string> rest;
  for (const std::string& number : numbers) {
    if (found.count(number) == 0) rest.push_back(number);
  }
  return rest;
}

// A number a table holds, and in how many rows.
struct Held {
  std::string number;
  int64_t rows;
};

DbError HeldIn(Database& db, const std::string& table, const std::vector<std::string>& numbers,
               std::vector<Held>* held) {
  return db.ReadRows("SELECT value, n FROM (SELECT value, (SELECT count(*) FROM " + table +
                         " WHERE \"Number\" = value) AS n FROM json_each(?)) WHERE n > 0",
                     {DbValue::Text(JsonArray(numbers))}, [&](const RowView& row) {
                       Held h{"", row.Value(1).integer()};
                       row.Text(0, &h.number);
                       held->push_back(std::move(h));
                       return true;
                     });
}

// Marks each held number on its own, under a savepoint of its own: one the
// table refuses, or whose rows the update did not all change, is put back
// and added to `*refused`.
DbError VoidEachIn(Database& db, const std::string& update, const std::vector<Held>& held,
                   std::vector<std::string>* refused) {
  for (const Held& h : held) {
    if (DbError e = db.Execute("SAVEPOINT void_one", {}); !e.ok()) return e;
    int64_t changed = 0;
    DbError one = db.Execute(update + "= ?", {DbValue::Text("V"), DbValue::Text(h.number)}, &changed);
    if (!one.ok() && !db.InTransaction()) return one;
    if (!one.ok() || changed != h.rows) {
      if (DbError e = db.Execute("ROLLBACK TO void_one", {}); !e.ok()) return e;
      refused->push_back(h.number);
    }
    if (DbError e = db.Execute("RELEASE void_one", {}); !e.ok()) return e;
  }
  return DbError{};
}

// Runs `sql` with `params` and gives the first column of its rows as text,
// in their order.
DbError TextsOf(Database& db, const std::string& sql, const std::vector<DbValue>& params,
                std::vector<std::string>* texts) {
  return db.ReadRows(sql, params, [&](const RowView& row) {
    texts->emplace_back();
    row.Text(0, &texts->back());
    return true;
  });
}

// True when an update of `table_id` may find a row and leave it unchanged:
// a trigger may skip it, and a view changes no row of its own. Without
// either, a statement that succeeds changes every row it finds.
DbError MaySkipRows(Database& db, int table_id, bool* may_skip) {
  *may_skip = false;
  return db.ReadRows(
      "SELECT 1 FROM sqlite_master WHERE (type = 'trigger' AND tbl_name = ? COLLATE NOCASE) OR "
      "(type = 'view' AND name = ? COLLATE NOCASE) LIMIT 1",
      {DbValue::Text(GetTableName(table_id)), DbValue::Text(GetTableName(table_id))}, [&](const RowView&) {
        *may_skip = true;
        return false;
      });
}

// Marks `numbers` voided in `table_id` and gives back those it does not hold.
// One statement marks them all. When the table refuses it, or may have left
// a row it found unchanged, it is undone and each number is marked on its
// own, so that only the numbers refused stay as they were.
DbError VoidIn(Database& db, int table_id, std::vector<std::string>* numbers, std::vector<std::string>* refused) {
  const std::string table = QuoteName(GetTableName(table_id));
  const std::string update = "UPDATE " + table + " SET \"Status\" = ? WHERE \"Number\" ";
  bool may_skip = false;
  if (DbError e = MaySkipRows(db, table_id, &may_skip); !e.ok()) return e;
  if (!may_skip) {
    if (DbError e = db.Execute("SAVEPOINT void_all", {}); !e.ok()) return e;
    const DbValue listed = DbValue::Text(JsonArray(*numbers));
    DbError error = db.Execute(update + "IN (SELECT value FROM json_each(?))", {DbValue::Text("V"), listed});
    if (error.ok()) {
      // Those the update found no row for, compared as it compared them (a
      // number held in another spelling the column compares equal was
      // marked). Asking for them costs less than having every marked row
      // returned.
      std::vector<std::string> missing;
      error = TextsOf(db,
                      "SELECT value FROM json_each(?) WHERE NOT EXISTS (SELECT 1 FROM " + table +
                          " WHERE \"Number\" = value)",
                      {listed}, &missing);
      *numbers = std::move(missing);
      return error.ok() ? db.Execute("RELEASE void_all", {}) : error;
    }
    if (!db.InTransaction()) return error;
    if (DbError e = db.Execute("ROLLBACK TO void_all", {}); !e.ok()) return e;
    if (DbError e = db.Execute("RELEASE void_all", {}); !e.ok()) return e;
  }
  std::vector<Held> held;
  if (DbError e = HeldIn(db, table, *numbers, &held); !e.ok()) return e;
  std::unordered_set<std::string> found;
  for (const Held& h : held) found.insert(h.number);
  *numbers = Without(*numbers, found);
  return VoidEachIn(db, update, held, refused);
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
  int table = OpenAndFind(ProductPath, Trim(Number), &db, &e);
  if (e.ok() && db) e = Commit(*db);
  if (!e.ok()) {
    Report(error, e);
    return 0;
  }
  return table;
}

DbValue GetTransField(const std::string& ProductPath, std::string_view Number, int FieldId,
                      DbError* error) {
  TransFieldReader reader(ProductPath);
  DbValue value = reader.GetTransField(Number, FieldId, error);
  // A run that cannot be ended has failed: so has the lookup inside it.
  if (DbError e = reader.EndReadTransaction(); !e.ok()) {
    Report(error, e);
    return value.IsEmpty() ? value : DbValue::Text("");
  }
  return value;
}

TransFieldReader::TransFieldReader(std::string ProductPath) : product_path_(std::move(ProductPath)) {}

TransFieldReader::~TransFieldReader() { EndReadTransaction(); }

DbValue TransFieldReader::GetTransField(std::string_view Number, int FieldId, DbError* error) {
  Report(error, DbError{});
  if (!IsAcceptedNumber(Number)) return DbValue();
  int table = 0;
  DbValue value;
  DbError e = db_ ? DbError{} : OpenProductDatabase(product_path_, &db_);
  if (e.ok() && !in_run_) {
    e = db_->Execute("BEGIN", {});
    in_run_ = e.ok();
  }
  if (e.ok()) e = Lookup(Trim(Number), FieldId, &table, &value);
  // A failed lookup ends its run, so the next one starts afresh.
  if (!e.ok() || ++lookups_ == kLookupsPerTransaction) {
    if (DbError end = EndReadTransaction(); e.ok()) e = end;
  }
  if (!e.ok()) {
    Report(error, e);
    return table == 0 ? DbValue() : DbValue::Text("");
  }
  return value;
}

DbError TransFieldReader::EndReadTransaction() {
  lookups_ = 0;
  if (!in_run_) return DbError{};
  in_run_ = false;
  DbError e = db_->Execute("COMMIT", {});
  if (!e.ok()) db_.reset();
  return e;
}

DbError TransFieldReader::Lookup(std::string number, int FieldId, int* table, DbValue* value) {
  if (FieldId != field_id_) {
    field_id_ = FieldId;
    field_name_ = GetFieldName(FieldId);
    // Qualified, so that a column the table lacks is an error rather than
    // the engine's reading of a quoted name as a text.
    field_queries_ = FirstRowOfNumber([&](const std::string& table) { return table + "." + QuoteName(field_name_); });
  }
  params_.assign(1, DbValue::Text(std::move(number)));
  // The field alone is read fastest. Where that statement fails (a table or
  // a column missing), the whole row tells which failure it is.
  DbError e = Search(field_queries_, table, [&](const RowView& row) {
    *value = row.Value(0);
    return DbError{};
  });
  if (e.ok() || e.number == kDbLocked) return e;
  *table = 0;
  return Search(WholeFirstRow(), table, [&](const RowView& row) { return fields_.Value(row, field_name_, value); });
}

DbError TransFieldReader::Search(const std::vector<std::string>& queries, int* table,
                                 const std::function<DbError(const RowView&)>& read) {
  for (size_t i = 0; i < queries.size(); ++i) {
    DbError field;
    DbError e = db_->ReadRows(queries[i], params_, [&](const RowView& row) {
      *table = kSearchOrder[i];
      field = read(row);
      return false;
    });
    if (!e.ok()) return e;
    if (*table != 0) return field;
  }
  return DbError{};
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

TransFieldWriter::TransFieldWriter(Database& db, int FieldId, const DbValue& Value)
    : db_(db), field_name_(GetFieldName(FieldId)), params_{DbValue::Text(Value.ToText()), DbValue()},
      number_(1) {
  for (int id : kSearchOrder) {
    const std::string table = QuoteName(GetTableName(id));
    updates_.push_back("UPDATE " + table + " SET " + QuoteName(field_name_) + " = ? WHERE \"Number\" = ?");
    counts_.push_back("SELECT count(*) FROM " + table + " WHERE \"Number\" = ?");
  }
  may_skip_.assign(updates_.size(), -1);
}

DbError TransFieldWriter::MaySkip(size_t index, bool* may_skip) {
  if (may_skip_[index] < 0) {
    if (DbError e = MaySkipRows(db_, kSearchOrder[index], may_skip); !e.ok()) return e;
    may_skip_[index] = *may_skip ? 1 : 0;
  }
  *may_skip = may_skip_[index] == 1;
  return DbError{};
}

DbError TransFieldWriter::RowsHeld(size_t index, int64_t* held) {
  *held = 0;
  return db_.ReadRows(counts_[index], number_, [&](const RowView& row) {
    *held = row.Value(0).integer();
    return false;
  });
}

DbError TransFieldWriter::Set(std::string_view Number) {
  if (!IsAcceptedNumber(Number)) return DbError{};
  if (field_name_.empty()) return DbError{kDbItemNotFound, "Item not found in this collection."};
  params_[1] = DbValue::Text(std::string(TrimView(Number)));
  for (size_t i = 0; i < updates_.size(); ++i) {
    // Without a trigger or a view, an update that changed a row changed
    // every row it found, and one that changed none found none: Trans needs
    // no search of its own then.
    bool may_skip = true;
    if (i == 0) {
      if (DbError e = MaySkip(0, &may_skip); !e.ok()) return e;
    }
    int64_t held = -1;
    if (may_skip) {
      number_[0] = params_[1];
      if (DbError e = RowsHeld(i, &held); !e.ok()) return e;
      if (held == 0) continue;
    }
    int64_t changed = 0;
    if (DbError e = db_.Execute(updates_[i], params_, &changed); !e.ok()) return e;
    if (held < 0 && changed == 0) continue;
    if (held >= 0 && changed != held) {
      return DbError{kDbEngineError, "The database refused transaction " + params_[1].text() + "."};
    }
    return DbError{};
  }
  return DbError{};
}

DbError VoidTransactions(Database& db, const std::vector<std::string>& Numbers, std::vector<std::string>* refused) {
  std::vector<std::string> numbers;
  for (const std::string& Number : Numbers) {
    if (IsAcceptedNumber(Number)) numbers.push_back(Trim(Number));
  }
  // In the index's order, which the engine walks fastest.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> refused_trimmed;
  for (int id : kSearchOrder) {
    if (numbers.empty()) break;
    if (DbError error = VoidIn(db, id, &numbers, &refused_trimmed); !error.ok()) return error;
  }
  const std::unordered_set<std::string> refused_set(refused_trimmed.begin(), refused_trimmed.end());
  for (const std::string& Number : Numbers) {
    // The set first: checking a number again costs a parse.
    if (refused_set.count(Trim(Number)) != 0 && IsAcceptedNumber(Number)) refused->push_back(Number);
  }
  return DbError{};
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
