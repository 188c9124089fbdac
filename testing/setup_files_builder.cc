/*
 * Builds and parses fixed-width records from one slot table per record type: each slot gives a
 * 1-based position, a width and the struct member it holds. Build, Parse and Print walk the same
 * table, so one table defines both directions. Credit records also carry a 16-bit company number
 * in their first two bytes, low byte first. The TID file scrambles each field with a key of four
 * digits over an alphabet, and BuildConfigDatabase writes a table of text columns through SQLite.
 */
#include "testing/setup_files_builder.h"

#include <sqlite3.h>

namespace pellmark::testing {
namespace {

// 1-based position and width of a text field.
template <typename Fields>
struct Slot {
  size_t pos;
  size_t width;
  std::string Fields::*member;
};

// Cuts to width or fills with spaces: "AB" at width 4 gives "AB  ", and "ABCDEF" gives "ABCD".
std::string Pad(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

template <typename Fields, size_t N>
std::string Build(const Fields& f, size_t length, const Slot<Fields> (&slots)[N]) {
  // Starts as all spaces so bytes no slot covers stay blank; each replace swaps in exactly width
  // bytes, so the record keeps its length.
  std::string record(length, ' ');
  for (const auto& s : slots) record.replace(s.pos - 1, s.width, Pad(f.*(s.member), s.width));
  return record;
}

template <typename Fields, size_t N>
Fields Parse(std::string_view record, const Slot<Fields> (&slots)[N]) {
  Fields f;
  // Fields come back exactly as stored, trailing blanks included, so a build then parse round trip
  // gives padded texts.
  for (const auto& s : slots) f.*(s.member) = std::string(record.substr(s.pos - 1, s.width));
  return f;
}

template <typename Fields, size_t N>
void Print(const Fields& f, const Slot<Fields> (&slots)[N], std::ostream* os) {
  for (const auto& s : slots) *os << s.pos << ":[" << f.*(s.member) << "] ";
}

// Bytes 1 and 2 are in no slot: BuildCreditRecord writes the company number there.
const Slot<CreditFields> kCreditSlots[] = {
    {3, 32, &CreditFields::merchant},   {35, 20, &CreditFields::primary}, {55, 20, &CreditFields::secondary},
    {75, 1, &CreditFields::use_default}, {76, 25, &CreditFields::prefix}, {101, 1, &CreditFields::pflag},
    {102, 4, &CreditFields::processor},  {106, 21, &CreditFields::reserved}, {127, 1, &CreditFields::setup},
    {128, 1, &CreditFields::version},
};

const Slot<AmexDialFields> kDialSlots[] = {
    {1, 1, &AmexDialFields::amex_direct}, {2, 2, &AmexDialFields::terminal_id},
    {4, 30, &AmexDialFields::merchant},   {34, 20, &AmexDialFields::primary},
    {54, 20, &AmexDialFields::secondary}, {74, 1, &AmexDialFields::version},
    {75, 1, &AmexDialFields::btype},      {76, 3, &AmexDialFields::expansion},
    {79, 1, &AmexDialFields::require_server_id}, {80, 49, &AmexDialFields::reserved},
};

const Slot<AmexSettleFields> kSettleSlots[] = {
    {1, 1, &AmexSettleFields::amex_settle},
    {2, 1, &AmexSettleFields::btype},
    {3, 6, &AmexSettleFields::pcid},
    {9, 3, &AmexSettleFields::invoice_batch_code},
    {12, 2, &AmexSettleFields::invoice_subcode},
    {14, 3, &AmexSettleFields::batch_number},
    {17, 6, &AmexSettleFields::rec_seq_number},
    {23, 6, &AmexSettleFields::file_seq_number},
    {29, 6, &AmexSettleFields::trans_count},
    {35, 12, &AmexSettleFields::total_trans_amt},
    {47, 3, &AmexSettleFields::currency_code},
    {50, 14, &AmexSettleFields::settlement_file_name},
    {64, 8, &AmexSettleFields::username},
    {72, 10, &AmexSettleFields::password},
    {82, 128, &AmexSettleFields::host_url},
    {210, 4, &AmexSettleFields::host_port},
    {214, 3, &AmexSettleFields::request_timeout},
    {217, 16, &AmexSettleFields::reserved},
    {233, 1, &AmexSettleFields::marker},
    {234, 23, &AmexSettleFields::default_descriptor},
};

}  // namespace

// Takes the key's last four decimal digits, and each character moves forward in the alphabet by
// the next digit in turn, wrapping around. With key 1234, "AB" moves A by 1 and B by 2. A
// character not in the alphabet is treated as a space.
std::string ScrambleForTest(std::string_view text, int key, std::string_view alphabet) {
  const int k = key % 10000;
  const char digits[4] = {static_cast<char>('0' + k / 1000), static_cast<char>('0' + k / 100 % 10),
                          static_cast<char>('0' + k / 10 % 10), static_cast<char>('0' + k % 10)};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t p = alphabet.find(text[i]);
    if (p == std::string_view::npos) p = alphabet.find(' ');
    out += alphabet[(p + static_cast<size_t>(digits[i % 4] - '0')) % alphabet.size()];
  }
  return out;
}

std::string BuildTidFile(const std::vector<TidTerminal>& terminals, int key, std::string_view alphabet) {
  // The header is 64 bytes. Each terminal adds 4 scrambled processor bytes and 32 scrambled
  // merchant bytes, then 28 unscrambled spaces to reach 64.
  std::string file = Pad("TERMINAL FILE HEADER", 64);
  for (const TidTerminal& t : terminals) {
    std::string record = ScrambleForTest(Pad(t.processor, 4), key, alphabet) +
                         ScrambleForTest(Pad(t.merchant, 32), key, alphabet);
    file += Pad(record, 64);
  }
  return file;
}

std::string BuildCreditRecord(const CreditFields& f) {
  std::string record = Build(f, 128, kCreditSlots);
  // The cast keeps the two's-complement bits, so -2 becomes 0xFFFE and is stored as bytes FE then
  // FF.
  const uint16_t bits = static_cast<uint16_t>(f.company);
  record[0] = static_cast<char>(bits & 0xFF);
  record[1] = static_cast<char>(bits >> 8);
  return record;
}

CreditFields ParseCreditRecord(std::string_view record) {
  CreditFields f = Parse(record, kCreditSlots);
  // unsigned char stops sign extension of each byte before the two are joined and read back as
  // int16.
  f.company = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(record[0]) |
                                                         (static_cast<unsigned char>(record[1]) << 8)));
  return f;
}

std::string BuildAmexDialRecord(const AmexDialFields& f) { return Build(f, 128, kDialSlots); }
AmexDialFields ParseAmexDialRecord(std::string_view record) { return Parse(record, kDialSlots); }
std::string BuildAmexSettleRecord(const AmexSettleFields& f) { return Build(f, 256, kSettleSlots); }
AmexSettleFields ParseAmexSettleRecord(std::string_view record) { return Parse(record, kSettleSlots); }

void PrintTo(const CreditFields& f, std::ostream* os) {
  *os << "company " << f.company << " ";
  Print(f, kCreditSlots, os);
}
void PrintTo(const AmexDialFields& f, std::ostream* os) { Print(f, kDialSlots, os); }
void PrintTo(const AmexSettleFields& f, std::ostream* os) { Print(f, kSettleSlots, os); }

// n counts from 1: with a length of 64 and a 128-byte file, n = 2 gives bytes 64 to 127, while n =
// 3 or n = 0 gives "".
std::string RecordOf(std::string_view file, size_t record_length, size_t n) {
  if (n < 1 || n * record_length > file.size()) return "";
  return std::string(file.substr((n - 1) * record_length, record_length));
}

bool BuildConfigDatabase(const std::string& path, const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<std::vector<std::string>>& rows) {
  sqlite3* db = nullptr;
  // sqlite3_open may return a handle even when it fails, so it is closed here too.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // Every column is TEXT, and the insert names no columns, so each row's values bind in column
  // order.
  std::string create = "CREATE TABLE \"" + table + "\" (";
  std::string insert = "INSERT INTO \"" + table + "\" VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", \"" : "\"") + columns[i] + "\" TEXT";
    insert += i ? ", ?" : "?";
  }
  bool ok = sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* stmt = nullptr;
  ok = ok && sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr) == SQLITE_OK;
  // Stops at the first failed step; a cell equal to kNullCell by content is bound as Null, and any
  // other cell as text.
  for (const auto& row : rows) {
    if (!ok) break;
    sqlite3_reset(stmt);
    for (size_t i = 0; i < row.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      if (row[i] == kNullCell) {
        sqlite3_bind_null(stmt, at);
      } else {
        sqlite3_bind_text(stmt, at, row[i].c_str(), static_cast<int>(row[i].size()), SQLITE_TRANSIENT);
      }
    }
    ok = sqlite3_step(stmt) == SQLITE_DONE;
  }
  // Also reached when prepare failed; finalizing a null statement does nothing.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return ok;
}

}  // namespace pellmark::testing
