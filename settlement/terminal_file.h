// The payment product's terminal file "TID.TLR" and its text scrambler.
// "TID.TLR" holds 64-byte records: record 1 is a header, record k + 1 is
// terminal k, with its processor code (4 characters at position 1) and
// merchant number (32 characters at position 5), each scrambled over the
// whole blank-padded field. Corvane only reads it.
#ifndef PELLMARK_SETTLEMENT_TERMINAL_FILE_H_
#define PELLMARK_SETTLEMENT_TERMINAL_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "settlement/setup_config.h"

namespace pellmark {

struct RunState;

inline constexpr char kTerminalFileName[] = "TID.TLR";
inline constexpr int64_t kTerminalRecordLength = 64;
inline constexpr int kScrambleDecode = 0;
inline constexpr int kScrambleEncode = 1;
// VB's "Subscript out of range": the file holds more terminals than the tables.
inline constexpr int kTerminalTablesTooSmall = 9;
// VB's "Invalid procedure call": a table selector other than 0.
inline constexpr int kTerminalBadSelector = 5;

// `text` of the same length, each character shifted within `alphabet` by a
// digit of the four-digit `key` (direction 1 forward, 0 back). A character
// not in the alphabet becomes a blank first. `alphabet` must satisfy
// IsScrambleAlphabet.
std::string ScrambleText(std::string_view text, int key, int direction, std::string_view alphabet);

// Refreshes `state.ProductPath` from the setting Path (the program's folder
// when that is empty) and returns the number of terminals in its "TID.TLR":
// whole records less the header. A missing file holds none (it is only read,
// never created) and is no failure; a file that is there but cannot be
// opened gives 0 and its VB error number in `*error` (0 otherwise).
int32_t CountTerminals(RunState& state, int* error = nullptr);

// With `which` 0, fills ProcessorIDs(1..n) and MerchantNumbers(1..n) of
// `state` from "TID.TLR" in state.ProductPath, descrambled and trimmed; a
// terminal whose code or merchant field is blank gets empty entries. The
// caller sizes both tables to TerminalCount + 1 beforehand. Returns 0 (also
// for a missing file, which loads nothing), the VB error number of a file that
// cannot be opened or read, kTerminalTablesTooSmall when the file holds more
// terminals than the tables (entries loaded so far stay), or
// kTerminalBadSelector for any other `which`, which no caller passes.
int LoadTerminalTables(RunState& state, int16_t which, const SetupConfig& config);

// The terminal whose descrambled, trimmed merchant number equals `tid` and
// whose processor code equals `processor` (first match in file order), read
// from "TID.TLR" in `product_path`; 0 when none matches or the file cannot
// be read.
int32_t FindTerminal(const std::string& product_path, std::string_view tid, std::string_view processor,
                     const SetupConfig& config);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_TERMINAL_FILE_H_
