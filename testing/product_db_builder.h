// Builds a payment-product database ("tlrw.mdb") in SQLite for tests, the
// demo and the benchmarks, written straight through SQLite so that fixtures do
// not depend on the code under test.
#ifndef PELLMARK_TESTING_PRODUCT_DB_BUILDER_H_
#define PELLMARK_TESTING_PRODUCT_DB_BUILDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pellmark::testing {

// A value written to or read from the database: Null, integer, real or text.
using DbCell = std::variant<std::monostate, int64_t, double, std::string>;

// One column value of a row to insert.
using DbCells = std::vector<std::pair<std::string, DbCell>>;

class ProductDbBuilder {
 public:
  // The tables the builder creates, in creation order: the five transaction
  // tables, "Settle", "SettleManager" and "System".
  static const std::vector<std::string>& Tables();
  // The columns of `table` (empty for an unknown table). The five transaction
  // tables share one column set; `Number` is indexed in every table.
  static const std::vector<std::string>& Columns(std::string_view table);

  // Opens the database at `path`, creating the file and any missing table.
  explicit ProductDbBuilder(const std::string& path);
  ~ProductDbBuilder();
  ProductDbBuilder(const ProductDbBuilder&) = delete;
  ProductDbBuilder& operator=(const ProductDbBuilder&) = delete;

  // False once anything failed; error() tells what.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Inserts one row into `table`; columns not named stay Null. Unknown table
  // or column names fail.
  bool Insert(std::string_view table, const DbCells& cells);
  // A transaction row as the batch windows read it.
  bool AddTransaction(std::string_view table, std::string_view number, DbCell action,
                      DbCell status = {});

  // Runs `sql` as given: fixtures use it to break the database on purpose.
  bool Exec(std::string_view sql);

  // Groups the inserts between the two calls into one transaction, which is
  // what makes 100,000 rows quick.
  bool BeginBatch();
  bool CommitBatch();

  // Closes the database (also done by the destructor).
  void Close();

  // Every value of `column` in the rows of `table` whose Number is `number`,
  // in row order; empty when none or on any failure. Opens `path` read-only.
  static std::vector<DbCell> ReadValues(const std::string& path, std::string_view table,
                                        std::string_view column, std::string_view number);
  // The number of rows of `table`, or -1 on failure.
  static int64_t CountRows(const std::string& path, std::string_view table);

 private:
  bool Fail(std::string message);
  sqlite3_stmt* InsertStatement(std::string_view table, const DbCells& cells);

  sqlite3* db_ = nullptr;
  std::string error_;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_PRODUCT_DB_BUILDER_H_
