// Writes and reads the payment product's terminal file and setup files for
// tests ("TID.TLR", "Credit.TLR", "AMEXSPLT.TLR", "AMXSETTL.TLR") from their
// field layouts, kept here apart from the production tables so that a wrong
// position in either shows up as a failing test. Also builds the
// configuration database "Config.mdb" straight through SQLite.
#ifndef PELLMARK_TESTING_SETUP_FILES_BUILDER_H_
#define PELLMARK_TESTING_SETUP_FILES_BUILDER_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::testing {

// The terminal file's scrambling (direction "encode") with a four-digit key.
std::string ScrambleForTest(std::string_view text, int key, std::string_view alphabet);

struct TidTerminal {
  std::string processor;
  std::string merchant;
};
// A whole "TID.TLR": a header record, then one 64-byte record per terminal
// with both fields blank-padded and scrambled.
std::string BuildTidFile(const std::vector<TidTerminal>& terminals, int key, std::string_view alphabet);

// Field texts as stored (fixed width, blank-padded); Build pads or cuts,
// Parse returns them untrimmed.
struct CreditFields {
  int16_t company = 0;
  std::string merchant, primary, secondary, use_default, prefix, pflag, processor, reserved, setup, version;
  bool operator==(const CreditFields&) const = default;
};
std::string BuildCreditRecord(const CreditFields& f);
CreditFields ParseCreditRecord(std::string_view record);

struct AmexDialFields {
  std::string amex_direct, terminal_id, merchant, primary, secondary, version, btype, expansion,
      require_server_id, reserved;
  bool operator==(const AmexDialFields&) const = default;
};
std::string BuildAmexDialRecord(const AmexDialFields& f);
AmexDialFields ParseAmexDialRecord(std::string_view record);

// `password` is the field as stored (already enciphered).
struct AmexSettleFields {
  std::string amex_settle, btype, pcid, invoice_batch_code, invoice_subcode, batch_number, rec_seq_number,
      file_seq_number, trans_count, total_trans_amt, currency_code, settlement_file_name, username, password,
      host_url, host_port, request_timeout, reserved, marker, default_descriptor;
  bool operator==(const AmexSettleFields&) const = default;
};
std::string BuildAmexSettleRecord(const AmexSettleFields& f);
AmexSettleFields ParseAmexSettleRecord(std::string_view record);

// Test failure output: each field as "position:[text]".
void PrintTo(const CreditFields& f, std::ostream* os);
void PrintTo(const AmexDialFields& f, std::ostream* os);
void PrintTo(const AmexSettleFields& f, std::ostream* os);

// Record n (from 1) of `file` for `record_length`; "" past the end.
std::string RecordOf(std::string_view file, size_t record_length, size_t n);

// Creates the SQLite database at `path` with `table` of text columns
// `columns` and inserts `rows` (one text per column; a value of nullptr-like
// "\x01NULL" stays Null). False when anything fails.
inline constexpr char kNullCell[] = "\x01NULL";
bool BuildConfigDatabase(const std::string& path, const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<std::vector<std::string>>& rows);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_SETUP_FILES_BUILDER_H_
