// DBIO: Corvane's access to the payment product's database ("tlrw.mdb" in the
// product folder). Each operation opens the database for itself, does one job
// and lets it go again, also on failure; the product may hold the database
// meanwhile. A pass over a batch's rows reads through a TransFieldReader
// instead, one connection in short read transactions. Failures never reach
// the user from here: each operation gives its default result, and reports
// what went wrong through an optional DbError so that a caller which must
// not diverge from the database can tell the user.
//
// Transaction numbers are refused unless they read wholly as a number that is
// not zero (blanks around it allowed); a refused number never reaches the
// database. Numbers and values reach SQL only as bound parameters; table and
// column names only from the string table below, quoted.
#ifndef PELLMARK_SETTLEMENT_DBIO_H_
#define PELLMARK_SETTLEMENT_DBIO_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao.h"

namespace pellmark {

// Ids of the string table that the program uses.
enum DbioId : int {
  kTableTrans = 1,
  kTableDebit = 2,
  kTableEBT = 3,
  kTableGiftCard = 4,
  kTableCheck = 5,
  kTableSettle = 6,
  kTableSettleManager = 17,
  kFieldAction = 62,
  kFieldStatus = 76,
};

// "tlrw.mdb".
std::string GetDatabaseName();

// The string-table text with id `id`: table names 0 to 17 ("Unknown",
// "Trans", ..., "SettleManager"), field names 62 "Action" and 76 "Status";
// "" for any id without a text. Both are the same lookup.
std::string GetTableName(int id);
std::string GetFieldName(int id);

// The product database's path in `ProductPath` (a folder ending in "/"),
// found case-insensitively.
std::string ProductDatabasePath(const std::string& ProductPath);

// True when `Number` reads wholly as a number (blanks around it, a sign and
// one decimal point allowed) whose value is not zero.
bool IsAcceptedNumber(std::string_view Number);

// The id of the first transaction table holding `Number` (trimmed), searched
// in the order Trans, Debit, EBT, Check, GiftCard; 0 when none does, when the
// number is refused, or on failure (then `*error` says why).
int FindTransactionTable(const std::string& ProductPath, std::string_view Number,
                         DbError* error = nullptr);

// The value of field `FieldId` of the transaction `Number`, as the database
// holds it (possibly Null). Empty when the number is refused or no table
// holds it; "" when the row went away meanwhile or the field does not exist
// (a failure: `*error` says why).
DbValue GetTransField(const std::string& ProductPath, std::string_view Number, int FieldId,
                      DbError* error = nullptr);

// Reads fields of many transactions, each as GetTransField does, through
// one connection kept for the reader's life: for one pass over a batch, not
// to be kept between commands. The lookups share read transactions of at
// most kLookupsPerTransaction lookups, so the payment product never waits
// longer than one run takes to write; a caller ends a run sooner with
// EndReadTransaction before it turns to other work. The database is opened
// at the first lookup, and tried again at the next while it cannot be.
class TransFieldReader {
 public:
  static constexpr int kLookupsPerTransaction = 500;

  explicit TransFieldReader(std::string ProductPath);
  ~TransFieldReader();
  TransFieldReader(const TransFieldReader&) = delete;
  TransFieldReader& operator=(const TransFieldReader&) = delete;

  DbValue GetTransField(std::string_view Number, int FieldId, DbError* error = nullptr);

  // Ends the current run; the next lookup begins another. A run that cannot
  // be ended takes the connection with it (closing it ends the run), and the
  // next lookup opens the database again.
  DbError EndReadTransaction();

 private:
  // Finds the accepted, trimmed `number` and reads its field inside the run;
  // `*table` is the id of the table holding it, 0 when none does.
  DbError Lookup(std::string number, int FieldId, int* table, DbValue* value);
  // Runs `queries` (one per table, in search order) on the number until one
  // gives a row, and `read` on that row; `*table` is then its table's id.
  DbError Search(const std::vector<std::string>& queries, int* table,
                 const std::function<DbError(const RowView&)>& read);

  const std::string product_path_;
  std::unique_ptr<Database> db_;
  RowFields fields_;
  int field_id_ = -1;  // whose name and queries the next two hold
  std::string field_name_;
  std::vector<std::string> field_queries_;
  std::vector<DbValue> params_;  // the number, kept from lookup to lookup
  bool in_run_ = false;
  int lookups_ = 0;
};

// Sets field `FieldId` to `Value` as text (Null and Empty as "") in every row
// of the transaction table that holds `Number`. A refused number, or one that
// no table holds, changes nothing and is no failure.
DbError SetTransField(const std::string& ProductPath, std::string_view Number, int FieldId,
                      const DbValue& Value);

// Marks the transaction voided: its `Status` becomes "V".
DbError VoidTransaction(const std::string& ProductPath, std::string_view Number);

// The same two on a database the caller opened, inside the caller's
// transaction (Database::RunInTransaction), so that many changes take effect
// together: nothing is committed or rolled back here.
DbError SetTransField(Database& db, std::string_view Number, int FieldId, const DbValue& Value);
DbError VoidTransaction(Database& db, std::string_view Number);

// Sets field `FieldId` to `Value` (as text) for one transaction after
// another on a database the caller opened, inside the caller's transaction:
// SetTransField for a pass over a whole batch. Trans, which holds nearly
// every number, is updated first through one kept statement; the other
// tables are searched, in their order, only when Trans holds no row of the
// number. A refused number, or one no table holds, changes nothing and is no
// failure. A number whose rows the update did not all change (a trigger
// skipped them, or the table is a view) fails with kDbEngineError naming it,
// and the caller's transaction must then be rolled back. `db` must outlive
// the writer.
class TransFieldWriter {
 public:
  TransFieldWriter(Database& db, int FieldId, const DbValue& Value);
  TransFieldWriter(const TransFieldWriter&) = delete;
  TransFieldWriter& operator=(const TransFieldWriter&) = delete;

  DbError Set(std::string_view Number);

 private:
  // Whether the update of table `index` (in search order) may leave a row
  // it finds unchanged; asked of the database once.
  DbError MaySkip(size_t index, bool* may_skip);
  // The rows of table `index` holding the number in params_.
  DbError RowsHeld(size_t index, int64_t* held);

  Database& db_;
  const std::string field_name_;
  std::vector<std::string> updates_;  // one per table, in search order
  std::vector<std::string> counts_;
  std::vector<int> may_skip_;         // -1 until asked
  std::vector<DbValue> params_;       // the value, then the number
  std::vector<DbValue> number_;       // the number alone
};

// VoidTransaction on `db` for each of `Numbers`, each table searched and
// marked for all the numbers at once. A number the database refuses (a
// trigger or a constraint fails its update), or whose rows the update did
// not all change (a trigger skipped it, or the table is a view), is left as
// it was and added to `*refused` as given; the others still go through. An
// error that is no single number's (a table missing, the engine failing) is
// returned, and the caller's transaction must then be rolled back.
DbError VoidTransactions(Database& db, const std::vector<std::string>& Numbers,
                         std::vector<std::string>* refused);

// Opens the product database of `ProductPath` (a folder ending in "/").
DbError OpenProductDatabase(const std::string& ProductPath, std::unique_ptr<Database>* db);

// Deletes the rows whose Number is `Number` (trimmed) from table `TableId`
// when that is 1 to 6 or 17; for any other id but 0, from Trans, Debit, EBT,
// Check, GiftCard, Settle and SettleManager in turn, stopping at the first
// statement that fails (the deletes before it stay). A refused number or id 0
// does nothing.
DbError DeleteTransaction(const std::string& ProductPath, std::string_view Number, int TableId);

// The rows of `QueryText` (trimmed), composed by the caller. Runs on
// `database` when given; otherwise opens the database at `DatabasePath`
// (trimmed), or the product database when that is blank. Null for a blank
// query (nothing is opened) or on failure (`*error` says why). The record set
// is read whole, so it outlives any database opened here.
std::unique_ptr<Recordset> OpenRS(const std::string& ProductPath, std::string_view QueryText,
                                  std::string_view DatabasePath, Database* database,
                                  DbError* error = nullptr);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_DBIO_H_
