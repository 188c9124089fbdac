/*
 * Builds the submission copy of an archived settlement file and writes it enciphered as the work
 * file. CloseAmexArchiveFile loads the terminal's setups, reads the archive deciphered, passes the
 * plain text to BuildSubmissionCopy and enciphers the result. The helpers cut, pad and place
 * fixed-position fields in 200-byte records. Buffers holding plain records are wiped once used,
 * and a failed build leaves no work file.
 */
#include "amex/core/submission_file.h"

#include <cstdio>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/amex_dial_setup.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/code_tables.h"

namespace pellmark {
namespace {

// Characters pos..pos+width-1 (1-based) of `record`, blank-padded to width.
std::string Field(std::string_view record, size_t pos, size_t width) {
  std::string out;
  // pos is 1-based; pos 0 wraps pos - 1 to the largest size_t and gives a blank field. For
  // example, Field("ABCDE", 4, 3) is "DE ".
  if (pos - 1 < record.size()) out = std::string(record.substr(pos - 1, width));
  out.resize(width, ' ');
  return out;
}

std::string Trimmed(std::string_view record, size_t pos, size_t width) { return Trim(Field(record, pos, width)); }

// `value` as `width` decimal digits with leading zeros; the low digits when
// it does not fit.
std::string Digits(int64_t value, size_t width) {
  // The sign is dropped; for example Digits(42, 6) is "000042" and Digits(1234567, 3) is "567".
  std::string text = std::to_string(value < 0 ? -value : value);
  if (text.size() > width) return text.substr(text.size() - width);
  return std::string(width - text.size(), '0') + text;
}

// Overwrites text.size() characters in place, so the record keeps its length when the field fits.
void Place(std::string& record, size_t pos, std::string_view text) { record.replace(pos - 1, text.size(), text); }

std::string BlankRecord() {
  std::string record(kAmexRecordLength, ' ');
  // Zero-based 198 and 199 are characters 199-200, the line end of every record.
  record[198] = '\r';
  record[199] = '\n';
  return record;
}

// Day of the year of YYMMDD in 20YY as three digits; "000" for no valid date.
std::string DayOfYear(std::string_view yymmdd) {
  if (yymmdd.size() != 6) return "000";
  for (char c : yymmdd) {
    if (c < '0' || c > '9') return "000";
  }
  // All six characters are digits here, so stoi cannot throw; the year always falls in 2000-2099.
  int year = 2000 + std::stoi(std::string(yymmdd.substr(0, 2)));
  int month = std::stoi(std::string(yymmdd.substr(2, 2)));
  int day = std::stoi(std::string(yymmdd.substr(4, 2)));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12) return "000";
  int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > length) return "000";
  int total = day;
  // For example, "240301": 2024 is a leap year, so 31 + 29 + 1 = 61 and the result is "061".
  for (int m = 1; m < month; ++m) total += kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return Digits(total, 3);
}

}  // namespace

std::string AmexArchiveFolder(const std::string& product_path) {
  return ResolveInFolder(product_path, kAmexArchiveFolder) + "/";
}

std::string AmexWorkFilePath(const std::string& product_path) {
  return ResolveInFolder(AmexArchiveFolder(product_path), kAmexWorkFileName);
}

std::string BuildSubmissionCopy(std::string_view archive, bool btype4) {
  // Integer division drops a trailing partial record; record() returns empty for positions outside
  // 1..n.
  const int64_t n = static_cast<int64_t>(archive.size() / kAmexRecordLength);
  auto record = [&](int64_t k) -> std::string_view {
    if (k < 1 || k > n) return {};
    return archive.substr(static_cast<size_t>(k - 1) * kAmexRecordLength, kAmexRecordLength);
  };
  // The copy holds card numbers: sized once for every record it can take
  // (the archive's, a new trailer and summary), it never grows and so never
  // leaves an unwiped buffer behind.
  std::string copy;
  copy.reserve(static_cast<size_t>(n + 2) * kAmexRecordLength);
  std::string_view header = record(1);
  std::string_view batch_header = record(2);
  copy.append(header).append(batch_header);

  int64_t sales = 0, sales_sum = 0, credits = 0, credits_sum = 0;
  int64_t last = 0;
  auto copy_with_sequence = [&](std::string_view rec, int64_t sequence) {
    std::string out(rec);
    Place(out, 4, Digits(sequence, 6));
    copy += out;
    Wipe(out);
  };
  const size_t addendum_void_pos = btype4 ? 29 : 189;
  const size_t addendum_void_width = btype4 ? 3 : 10;
  // Records 1-2 are copied as headers and the last two are never examined as details; fresh
  // trailer and summary records replace them below. With fewer than five records the loop does not
  // run and last stays 0.
  for (int64_t i = 3; i <= n - 2; ++i) {
    std::string_view detail = record(i);
    // Only a TAB record without a V at 31-33 and with code 05 or 06 is copied and counted; its
    // cents come from characters 36-43.
    if (Trimmed(detail, 1, 3) == "TAB" && Trimmed(detail, 31, 3) != "V") {
      std::string code = Field(detail, 34, 2);
      int64_t cents = static_cast<int64_t>(Val(Field(detail, 36, 8)));
      if (code == "05") {
        ++sales;
        sales_sum += cents;
        copy_with_sequence(detail, i);
      } else if (code == "06") {
        ++credits;
        credits_sum += cents;
        copy_with_sequence(detail, i);
      }
    }
    // Every detail record, copied or not, may be followed by its addendum.
    std::string_view addendum = record(i + 1);
    if (Trimmed(addendum, 1, 3) == "TAA" && Trimmed(addendum, addendum_void_pos, addendum_void_width) != "V") {
      copy_with_sequence(addendum, i + 1);
      // Skips the addendum so it is not examined again as a detail; last then holds the addendum's
      // position.
      ++i;
    }
    last = i;
  }

  // For example, sales of 1234 and credits of 200 give net digits "000000001034" marked positive;
  // credits above sales give their difference marked negative.
  const bool negative = credits_sum > sales_sum;
  const std::string net_digits = Digits(negative ? credits_sum - sales_sum : sales_sum - credits_sum, 12);
  const std::string net = negative ? OverpunchNegative(net_digits) : OverpunchPositive(net_digits);
  const std::string items = Digits(sales + credits, 6);

  std::string trailer = BlankRecord();
  Place(trailer, 1, "TBT");
  // Trailer and summary take the positions right after the last examined record.
  Place(trailer, 4, Digits(last + 1, 6));
  Place(trailer, 10, Field(batch_header, 10, 10));
  Place(trailer, 31, Field(batch_header, 31, 3));
  Place(trailer, 34, Field(batch_header, 34, 2));
  Place(trailer, 36, Field(batch_header, 36, 3));
  Place(trailer, 45, Field(batch_header, 45, 6));
  Place(trailer, 51, Digits(sales, 6));
  Place(trailer, 57, Digits(sales_sum, 12));
  Place(trailer, 69, Digits(credits, 6));
  Place(trailer, 75, Digits(credits_sum, 12));
  Place(trailer, 87, items);
  Place(trailer, 93, net);

  std::string summary = BlankRecord();
  Place(summary, 1, "TFS");
  Place(summary, 4, Digits(last + 2, 6));
  Place(summary, 10, "0001");
  // Trimmed and then padded, so leading blanks in the old identifier move to its end.
  std::string old_summary_id = Trimmed(record(n), 14, 6);
  old_summary_id.resize(6, ' ');
  Place(summary, 14, old_summary_id);
  Place(summary, 20, DayOfYear(Field(header, 10, 6)));
  Place(summary, 23, "000");
  Place(summary, 26, items);
  Place(summary, 32, net);
  Place(summary, 44, Field(batch_header, 10, 10));
  Place(summary, 54, Field(header, 28, 6));
  copy.append(trailer).append(summary);
  return copy;
}

bool CloseAmexArchiveFile(RunState& state, const std::string& archive_name, int16_t terminal_index) {
  if (!state.gCreditSetup) state.gCreditSetup = std::make_shared<TlrCreditSetup>(state);
  std::shared_ptr<TlrAmexSettleSetup> settle = state.gCreditSetup->TlrAmexSettleSetup();
  settle->setIndex(terminal_index);
  settle->Load();
  std::shared_ptr<TlrAmexDialSetup> dial = state.gCreditSetup->TlrAmexDialSetup();
  dial->setIndex(terminal_index);
  dial->Load();

  const std::string folder = AmexArchiveFolder(state.ProductPath);
  const std::string work = AmexWorkFilePath(state.ProductPath);
  // Deleted before any check, so a stale copy from an earlier run never survives a failed build.
  DeleteFile(work);
  const std::string name = Trim(archive_name);
  // No archive chosen, or a name that would reach outside the archive
  // folder: there is nothing to read.
  if (!IsBaseName(name)) return false;
  const std::string archive = ResolveInFolder(folder, name);

  std::string plain;
  bool left_plain = false;
  // A true left_plain fails the build even when the read itself succeeded.
  if (!state.card_data().ReadBatchFileAtRest(archive, &plain, &left_plain, kAmexRecordLength) || left_plain) {
    Wipe(plain);
    DeleteFile(work);
    return false;
  }
  std::string copy = BuildSubmissionCopy(plain, Val(dial->BType()) == 4);
  Wipe(plain);
  bool written = state.card_data().WriteBatchFileEnciphered(work, copy, kAmexRecordLength);
  Wipe(copy);
  if (!written) DeleteFile(work);
  return written;
}

}  // namespace pellmark
