/*
 * Answers each lookup by scanning a small constant table in order, stopping at the first match and
 * otherwise returning a fixed unknown marker or empty text. Transaction codes of three or more
 * characters are first turned into two characters by DecodeCharCodePair. Amounts are read by
 * LeadingNumberInCents before they are formatted. Every function that takes an optional error
 * pointer first sets it to kCodeTableOk, so a value left from an earlier call does not survive.
 */
#include "settlement/code_tables.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/vb.h"
#include "settlement/shared_procedures.h"

namespace pellmark {
namespace {

struct Processor {
  int16_t number;
  const char* code;
};

// Numbers 13 and 14 were never assigned.
constexpr Processor kProcessors[] = {
    {0, "CES"},   {1, "FDR"},   {2, "FDC"},   {3, "MAPP"},  {4, "NB"},    {5, "NDC"},
    {6, "GSAR"},  {7, "AMEX"},  {8, "NVUS"},  {9, "VISA"},  {10, "FDCN"}, {11, "RBOC"},
    {12, "TELM"}, {15, "MDI"},  {16, "NPC"},  {17, "ECHO"}, {18, "TMH"},  {19, "NOVA"},
    {20, "BPS"},  {21, "ASI"},  {22, "CCRD"}, {23, "FTMS"}, {24, "MVRK"}, {25, "BMON"},
    {26, "LYNK"}, {27, "IPGS"}, {28, "MPS"},  {29, "ENCN"}, {30, "BPAS"}, {31, "ADSI"},
    {32, "FHAW"},
};

struct TransType {
  const char* code;
  const char* name;
};

// Code "12" has no name on purpose.
constexpr TransType kTransTypes[] = {
    {"1", "Sale"},
    {"2", "Credit"},
    {"3", "Void Sale"},
    {"4", "Pre-Auth"},
    {"5", "Post-Auth"},
    {"6", "Void Credit"},
    {"7", "Void Post-Auth"},
    {"8", "Sale PCard"},
    {"9", "Credit PCard"},
    {"10", "Post-Auth PCard"},
    {"11", "Reversal"},
    {"13", "Gratuity"},
    {"14", "Sale with Gratuity"},
    {"15", "Book"},
    {"16", "Ship"},
    {"17", "Void Book"},
    {"18", "Gift Card Balance"},
    {"19", "Ship PCard"},
    {"20", "MICR"},
    {"21", "Phone"},
    {"22", "DL"},
    {"23", "Double ID"},
};

struct CardRange {
  int low;
  int high;
  const char* type;
};

// Tested in this order; the first range holding the value wins.
constexpr CardRange kCardRanges[] = {
    {2014, 2015, "ENRT"}, {2140, 2150, "ENRT"},
    {3000, 3059, "DCCB"}, {3600, 3699, "DCCB"}, {3800, 3899, "DCCB"},
    {3400, 3499, "AMEX"}, {3700, 3799, "AMEX"},
    {4000, 4999, "Visa"},
    {5100, 5599, "MC  "},
    {6011, 6011, "Disc"},
    {3930, 3949, "CBLN"},
    {1800, 1800, "JAL "}, {2131, 2131, "JAL "},
    {5610, 5610, "ABC "},
    {3528, 3589, "JCB "}, {3088, 3094, "JCB "}, {3096, 3102, "JCB "},
    {3112, 3120, "JCB "}, {3158, 3159, "JCB "}, {3337, 3349, "JCB "},
};
constexpr char kUnknownCardType[] = "UnKn";
constexpr char kUnknownTransType[] = "Unkn";

// Indexed by digit value: '0' maps to the brace and '1'..'9' to the nine letters. So "125"
// overpunched positive gives "12E", and negative gives "12N".
constexpr char kOverpunchPositive[] = "{ABCDEFGHI";
constexpr char kOverpunchNegative[] = "}JKLMNOPQR";
constexpr size_t kMaxOverpunchLength = 255;

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

// Keeps every character but the last and maps that one through `letters`. The result is as long as
// `digits`, even when the character appended is NUL.
std::string Overpunch(std::string_view digits, const char* letters, int* error) {
  SetError(error, kCodeTableOk);
  if (digits.empty()) {
    SetError(error, kCodeTableInvalidCall);
    return "";
  }
  if (digits.size() > kMaxOverpunchLength) {
    SetError(error, kCodeTableOverflow);
    return "";
  }
  char last = digits.back();
  std::string out(digits.substr(0, digits.size() - 1));
  out.push_back(last >= '0' && last <= '9' ? letters[last - '0'] : '\0');
  return out;
}

// Whole cents of the leading number of `text` (blanks skipped, optional sign,
// digits, one decimal point), rounded half away from zero from the exact
// digits. False when the amount is too large to hold in cents.
bool LeadingNumberInCents(std::string_view text, int64_t* cents) {
  // Fifteen whole digits times 100, plus one for rounding, stays far below the int64 limit, so the
  // arithmetic below cannot overflow.
  constexpr size_t kMaxIntegerDigits = 15;
  bool negative = false;
  bool seen_point = false;
  bool seen_sign_or_digit = false;
  int64_t whole = 0;
  size_t integer_digits = 0;
  std::string fraction;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    // A sign counts only before any digit or point. A later sign falls to the final branch and
    // ends the number, as any other character does. Blanks are skipped anywhere, so "1 2" reads as
    // 12.
    if ((c == '+' || c == '-') && !seen_sign_or_digit && !seen_point) {
      negative = c == '-';
      seen_sign_or_digit = true;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      seen_sign_or_digit = true;
      if (seen_point) {
        fraction.push_back(c);
      } else {
        if (whole == 0 && c == '0') continue;
        if (++integer_digits > kMaxIntegerDigits) return false;
        whole = whole * 10 + (c - '0');
      }
    } else {
      break;
    }
  }
  // Padding or cutting to three digits leaves the cents and one rounding digit. "12.345" gives
  // 1234, then 1235. Text with no digits gives 0 cents.
  fraction.resize(3, '0');
  int64_t magnitude = whole * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
  if (fraction[2] >= '5') ++magnitude;
  *cents = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

// Returns the table number, not the array position: "MDI" gives 15 although it is the fourteenth
// entry.
int16_t GetProcessorIndex(std::string_view Code) {
  for (const Processor& p : kProcessors) {
    if (Code == p.code) return p.number;
  }
  return -1;
}

std::string GetProcessorCode(int Company) {
  for (const Processor& p : kProcessors) {
    if (Company == p.number) return p.code;
  }
  return "";
}

std::string DecodeCharCodePair(int16_t Value, int* error) {
  SetError(error, kCodeTableOk);
  if (Value < 0) {
    SetError(error, kCodeTableInvalidCall);
    return "";
  }
  // The two slices overlap or coincide for short values: 123 gives codes 12 and 23, and 65 gives
  // 65 twice. A five-digit value such as 32767 skips its middle digit and gives codes 32 and 67.
  std::string digits = std::to_string(Value);
  std::string first = digits.substr(0, 2);
  std::string last = digits.size() > 2 ? digits.substr(digits.size() - 2) : digits;
  return {static_cast<char>(std::stoi(first)), static_cast<char>(std::stoi(last))};
}

std::string GetTransTypeName(std::string& Code, int* error) {
  SetError(error, kCodeTableOk);
  std::string code = QTrim(Code);
  // Three or more characters marks an encoded code. "4950" decodes to "12", which the table does
  // not list, so the name is "Unkn".
  if (code.size() >= 3) {
    // Rounded the way the original's integer conversion rounds: half to even.
    double value = std::nearbyint(Val(code));
    // The range test comes before the cast to int16_t. Code is overwritten only after decoding
    // succeeds.
    if (value > INT16_MAX || value < INT16_MIN) {
      SetError(error, kCodeTableOverflow);
      return "";
    }
    int decode_error = kCodeTableOk;
    std::string decoded = DecodeCharCodePair(static_cast<int16_t>(value), &decode_error);
    if (decode_error != kCodeTableOk) {
      SetError(error, decode_error);
      return "";
    }
    Code = decoded;
    code = QTrim(Code);
  }
  for (const TransType& t : kTransTypes) {
    if (code == t.code) return t.name;
  }
  return kUnknownTransType;
}

std::string GetCardType(std::string_view CardNumber) {
  std::string card = Trim(CardNumber);
  if (card.empty()) return kUnknownCardType;
  // A number shorter than four characters is valued as it stands, so "4" gives 4 and falls through
  // to "UnKn".
  double value = Val(card.substr(0, 4));
  for (const CardRange& r : kCardRanges) {
    if (value >= r.low && value <= r.high) return r.type;
  }
  return kUnknownCardType;
}

std::string AmountToCents(std::string& Amount) {
  // The trim is written back before any check, so even an empty or overlong amount leaves the
  // caller's text trimmed.
  Amount = QTrim(Amount);
  if (Amount.empty()) return "";
  int64_t cents = 0;
  if (!LeadingNumberInCents(Amount, &cents)) return "";
  return Format(cents, "000");
}

std::string OverpunchPositive(std::string_view Digits, int* error) {
  return Overpunch(Digits, kOverpunchPositive, error);
}

std::string OverpunchNegative(std::string_view Digits, int* error) {
  return Overpunch(Digits, kOverpunchNegative, error);
}

}  // namespace pellmark
