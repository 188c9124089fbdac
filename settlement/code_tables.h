// The code tables: what the payment product's stored codes mean on screen and
// in reports (processors, transaction types, card types) and the amount
// shapes of the Amex submission records (cents, overpunch).
// All are stateless lookups; text is compared exactly, case-sensitive.
#ifndef PELLMARK_SETTLEMENT_CODE_TABLES_H_
#define PELLMARK_SETTLEMENT_CODE_TABLES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

// Errors the original raised from these procedures (VB error numbers). A
// caller that receives one decides, as the original's handler did, whether the
// row or the report goes on.
enum CodeTableError : int {
  kCodeTableOk = 0,
  kCodeTableInvalidCall = 5,  // a negative character code, an empty digit string
  kCodeTableOverflow = 6,     // a value beyond 16 bits, a digit string over 255
};

// The processor number (the `Company` of a processor setup record) of the
// processor whose code equals `Code` exactly; -1 when none does.
int16_t GetProcessorIndex(std::string_view Code);

// The processor code of processor number `Company`; "" for a number the table
// does not assign (13, 14, negatives, above 32).
std::string GetProcessorCode(int Company);

// Two characters: the one whose code is the first two characters of the
// decimal text of `Value`, then the one whose code is its last two (4950
// gives "12"). A negative value has no character: "" and, when `error` is
// given, kCodeTableInvalidCall.
std::string DecodeCharCodePair(int16_t Value, int* error = nullptr);

// The name of a transaction type code ("1" is "Sale"; "Unkn" for a code the
// table lacks). A code of three or more characters is first decoded from its
// character-code pair and the decoded text is left in `Code`. When that code's
// value is beyond 16 bits (kCodeTableOverflow) or negative
// (kCodeTableInvalidCall) the result is "", `Code` is unchanged and `*error`,
// when given, says which.
std::string GetTransTypeName(std::string& Code, int* error = nullptr);

// The four-character card type of a deciphered card number, chosen by the
// value of its first four characters; "UnKn" for anything else.
std::string GetCardType(std::string_view CardNumber);

// Whole cents of an amount as text of at least three digits ("12.5" gives
// "1250", "0.07" "007", "-1.5" "-150"); "" for an empty amount, and for one
// of more than 15 whole digits, which no batch field holds. The amount is
// trimmed in place; text that is not a number counts by its leading number.
std::string AmountToCents(std::string& Amount);

// `Digits` with its last character replaced by the signed-overpunch letter
// of that digit ("{" / "A".."I" positive, "}" / "J".."R" negative); a last
// character that is not a digit becomes NUL. `Digits` must hold 1 to 255
// characters: otherwise "" and `*error` (kCodeTableInvalidCall for empty,
// kCodeTableOverflow for longer).
std::string OverpunchPositive(std::string_view Digits, int* error = nullptr);
std::string OverpunchNegative(std::string_view Digits, int* error = nullptr);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_CODE_TABLES_H_
