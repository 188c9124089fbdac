/*
 * Counts how many card numbers appear in any of five tables of a SQLite database opened read-only,
 * reading the Action column of the first match. One prepared statement per table is reused for
 * every number, tables are tried in order until one returns a row, and lookups are grouped into
 * transactions of 500.
 */
#include "bench/raw_lookups.h"

#include <sqlite3.h>

namespace pellmark::bench {
namespace {

constexpr size_t kLookupsPerTransaction = 500;

}  // namespace

size_t RawActionLookups(const std::string& db_path, const std::vector<std::string>& numbers) {
  sqlite3* db = nullptr;
  // The handle is closed even when opening fails, and 0 is returned.
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  std::vector<sqlite3_stmt*> tables;
  for (const char* table : {"Trans", "Debit", "EBT", "Check", "GiftCard"}) {
    const std::string sql = std::string("SELECT \"Action\" FROM \"") + table + "\" WHERE \"Number\" = ? LIMIT 1";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    tables.push_back(stmt);
  }
  size_t found = 0;
  std::string action;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // With 1200 numbers, BEGIN runs before numbers 0, 500 and 1000 and COMMIT after 499, 999 and
    // 1199; no numbers means no transaction.
    if (i % kLookupsPerTransaction == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* stmt : tables) {
      // SQLITE_STATIC makes SQLite use the caller's bytes directly, so numbers must stay unchanged
      // until the step and reset finish.
      sqlite3_bind_text(stmt, 1, numbers[i].data(), static_cast<int>(numbers[i].size()), SQLITE_STATIC);
      const bool row = sqlite3_step(stmt) == SQLITE_ROW;
      const unsigned char* text = row ? sqlite3_column_text(stmt, 0) : nullptr;
      // The action is copied out before reset, which invalidates the text pointer.
      if (text != nullptr) action.assign(reinterpret_cast<const char*>(text));
      sqlite3_reset(stmt);
      if (row) {
        ++found;
        // A number counts once, at the first table with a row.
        break;
      }
    }
    if ((i + 1) % kLookupsPerTransaction == 0 || i + 1 == numbers.size()) {
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
  }
  for (sqlite3_stmt* stmt : tables) sqlite3_finalize(stmt);
  sqlite3_close(db);
  return found;
}

}  // namespace pellmark::bench
