/*
 * Writes a sample installation into the product folder. For each DemoFiles entry it builds a
 * sample batch with BuildSampleBatch and fills each record through Personalise with amounts, card
 * data, dates and IDs. It then writes the file, enciphered whole for Amex and atomically in plain
 * text for the others. WriteDemoInstallation then adds the Amex archive from ArchivedAmex, the
 * scrambled TID.TLR, the product database via WriteDatabase, and last the Amex settlement record.
 * The same DemoFile tables feed both the batch files and the database rows, so Personalise and
 * AddTransactions must derive TxnId, Approval, TimeText and the card from the same index n. All
 * dates are counted back from the local clock at run time.
 */
#include "testing/demo/demo_installation.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/setup_files_builder.h"

namespace {

using pellmark::BatchRole;
using pellmark::testing::DbCells;
using pellmark::testing::SampleTxn;

// One sample transaction: its batch code, amount (whole cents for AMEX), the
// product's Number, the database Action (1 Sale, 2 Credit) and Result.
struct DemoTxn {
  // Batch code, amount text and product Number go to BuildSampleBatch unchanged; a set voided flag
  // makes the database row's Status "V".
  SampleTxn txn;
  int64_t action;
  // Only the database row reads this, and every entry in DemoFiles and ArchivedAmex keeps the
  // default.
  const char* result = "A";
};

// One batch file: the name it is written under in the product folder, the processor whose layout
// it uses, and its transactions in record order.
struct DemoFile {
  const char* name;
  const char* processor;
  const char* terminal;  // merchant number of the terminal
  // 0 is today; DaysAgo turns it into a local date.
  int days_ago;          // the batch's business day
  std::vector<DemoTxn> txns;
};

constexpr char kVisaTerminal[] = "4445550001";
constexpr char kAmexTerminal[] = "9100012345";

// Built afresh on each call. The two .TLQ entries are the ones WriteDatabase records as
// Indeterminate, and AMEX1.AMX is the live batch named in the Amex settlement record.
std::vector<DemoFile> DemoFiles() {
  return {
      {"VISA1.ENC", "VISA", kVisaTerminal, 0,
       {{{"54", "25.00", "1001"}, 1}, {{"54", "12.50", "1002"}, 1}, {{"CR", "5.00", "1003"}, 2},
        {{"54", "40.10", "1004"}, 1}}},
      {"NOVA2.ENC", "NOVA", kVisaTerminal, 0,
       {{{"5", "18.75", "2001"}, 1}, {{"5", "9.99", "2002"}, 1}, {{"6", "3.00", "2003"}, 2}}},
      {"TELM3.ENC", "TELM", kVisaTerminal, 1,
       {{{"54", "60.00", "3001"}, 1}, {{"54", "7.25", "3002", true}, 1}, {{"CR", "10.00", "3003"}, 2}}},
      {"CES4.TLQ", "CES", kVisaTerminal, 1, {{{"11", "15.00", "4001"}, 1}, {{"16", "2.00", "4002"}, 2}}},
      {"NVUS5.TLQ", "NVUS", kVisaTerminal, 2, {{{"05", "33.33", "5001"}, 1}, {{"02", "3.33", "5002"}, 2}}},
      {"AMEX1.AMX", "AMEX", kAmexTerminal, 0,
       {{{"05", "2500", "600001"}, 1}, {{"05", "1999", "600002"}, 1}, {{"06", "500", "600003"}, 2}}},
  };
}

// An earlier Amex batch of terminal 02, settled three days ago.
DemoFile ArchivedAmex() {
  // The name stays empty because WriteDemoInstallation stores this batch under the dated archive
  // name it derives.
  return {"", "AMEX", kAmexTerminal, 3,
          {{{"05", "1250", "590001"}, 1}, {{"05", "8000", "590002"}, 1}, {{"06", "750", "590003"}, 2}}};
}

// Personalise and AddTransactions both pick the card by the transaction's index n modulo the array
// size, so batch record n and database row n carry the same card.
constexpr const char* kCards[] = {"4111111111111111", "5500005555555559", "6011000990139424", "4012888888881881"};
constexpr const char* kAmexCards[] = {"371449635398431", "378282246310005", "340000000000009"};

// A local calendar date, giving two-digit pieces for batch fields and a full-year form for
// database rows.
struct Day {
  std::tm tm;
  std::string Two(int value) const {
    char text[8];
    // The % 100 keeps only the last two digits, so tm_year, which counts years since 1900, yields
    // a two-digit year; %02d pads a single digit, 7 giving "07".
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
  }
  std::string mm() const { return Two(tm.tm_mon + 1); }
  std::string dd() const { return Two(tm.tm_mday); }
  std::string yy() const { return Two(tm.tm_year); }
  // YYYY-MM-DD with the full year, as the database Date and SettleDate columns take it.
  std::string Iso() const { return std::to_string(tm.tm_year + 1900) + "-" + mm() + "-" + dd(); }
};

Day DaysAgo(int days) {
  // Steps back whole 24-hour periods from now, and localtime_r then gives the local calendar date
  // of that moment.
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 3600;
  Day day{};
  localtime_r(&when, &day.tm);
  return day;
}

// The date as the layout's field holds it: MMDD, MMDDYY, or YYMMDD for Amex.
std::string DateField(const pellmark::BatchLayout& layout, bool amex, const Day& day) {
  // Amex ignores the width and always gets YYMMDD. Otherwise a field of 6 or more gets MMDDYY, and
  // a narrower field gets the first `width` characters of MMDD, so a width of 4 gives the whole
  // MMDD.
  const int width = layout.Width(layout.FieldOf(BatchRole::kDate));
  if (amex) return day.yy() + day.mm() + day.dd();
  if (width >= 6) return day.mm() + day.dd() + day.yy();
  return (day.mm() + day.dd()).substr(0, static_cast<size_t>(width));
}

// Left-pads the Number with '1' to ten characters: "1001" becomes "1111111001" and "600001"
// becomes "1111600001".
std::string TxnId(const std::string& number) { return std::string(10 - number.size(), '1') + number; }
// Approval(0) is "A10000" and Approval(2) is "A10074", which is 10000 + 2 * 37.
std::string Approval(size_t n) { return "A" + std::to_string(10000 + n * 37); }
// The middle pair is 10 + (n * 7 % 50), so it stays two digits from 10 to 59. For n = 0 the text
// is "141000", and for n = 3 it is "143103".
std::string TimeText(size_t n) { return "14" + std::to_string(10 + n * 7 % 50) + "0" + std::to_string(n % 10); }

// Gives each sample record what the product writes: every amount field the
// readers use, card and expiry (enciphered under the current key, except in
// Amex records, which are enciphered as whole lines), date, time, approval
// and TxnID.
std::string Personalise(const DemoFile& file, const std::string& bytes, pellmark::CardData& card_data) {
  // The layout pointer is dereferenced unchecked, so every processor named in the tables must have
  // a layout.
  const pellmark::BatchLayout* layout = pellmark::LayoutForProcessor(file.processor);
  const bool amex = std::string_view(file.processor) == "AMEX";
  const Day day = DaysAgo(file.days_ago);
  std::string out;
  // BatchImage hands back the built records one by one; each is appended to out after any rewrite,
  // so the output keeps the input's record order.
  pellmark::BatchImage image(*layout, bytes);
  std::string_view raw;
  size_t n = 0;
  while (image.Next(&raw)) {
    pellmark::BatchRecord record(*layout, raw);
    // In an Amex batch only TAB records take transaction data. Every other record is copied
    // unchanged, except one starting with TFH, whose six characters from offset 9 become the batch
    // day as YYMMDD.
    if (amex && record.Field(BatchRole::kRecordType) != "TAB") {
      std::string bytes_out(record.bytes());
      if (bytes_out.compare(0, 3, "TFH") == 0) bytes_out.replace(9, 6, DateField(*layout, true, DaysAgo(file.days_ago)));
      out += bytes_out;
      continue;
    }
    // n counts only transaction records, so the builder must emit exactly one record per DemoTxn
    // and in the same order.
    const DemoTxn& txn = file.txns[n];
    std::string amount = txn.txn.amount;
    // Amex amounts are zero-padded to eight digits, so "2500" becomes "00002500".
    if (amex) amount = std::string(8 - amount.size(), '0') + amount;
    for (BatchRole role : {BatchRole::kAmount, BatchRole::kGridAmount, BatchRole::kReportAmount}) {
      record.SetField(role, amount);
    }
    std::string card = amex ? kAmexCards[n % 3] : kCards[n % 4];
    std::string expiry = "1228";
    // Non-Amex card and expiry are enciphered field by field with key argument 0. Amex keeps them
    // plain here because WriteBatchFileEnciphered enciphers the whole file when it is written.
    if (!amex) {
      card = card_data.EncryptData(card, 0);
      expiry = card_data.EncryptData(expiry, 0);
    }
    record.SetField(BatchRole::kCardNumber, card);
    record.SetField(BatchRole::kExpiryDate, expiry);
    record.SetField(BatchRole::kDate, DateField(*layout, amex, day));
    record.SetField(BatchRole::kTime, TimeText(n));
    record.SetField(BatchRole::kApprovalCode, Approval(n));
    record.SetField(BatchRole::kGridApproval, Approval(n));
    record.SetField(BatchRole::kTxnId, TxnId(txn.txn.number));
    out += record.bytes();
    ++n;
  }
  return out;
}

std::vector<SampleTxn> Txns(const DemoFile& file) {
  std::vector<SampleTxn> txns;
  for (const DemoTxn& txn : file.txns) txns.push_back(txn.txn);
  return txns;
}

// The batch is rebuilt and re-enciphered on every call, so the ArchivedAmex bytes are produced
// anew when the archive is written.
std::string BatchBytes(const DemoFile& file, pellmark::CardData& card_data) {
  return Personalise(file, pellmark::testing::BuildSampleBatch(file.processor, Txns(file)), card_data);
}

// The Amex settlement record that names the terminal's live Amex batch.
bool WriteAmexSettlement(const std::string& product, int16_t terminal, const char* batch_file) {
  // Load reads the terminal's current record before only the settlement file name is replaced; the
  // caller gets Save's result.
  pellmark::RunState state;
  state.ProductPath = product;
  pellmark::TlrAmexSettleSetup settle(state);
  settle.setIndex(terminal);
  settle.Load();
  settle.setSettlementFileName(batch_file);
  return settle.Save();
}

// The product's rows for `file`: one transaction row each, as the payment
// product records an authorisation.
void AddTransactions(pellmark::testing::ProductDbBuilder& db, const DemoFile& file, pellmark::CardData& card_data) {
  // One date serves every row of the file. The Time column splits TimeText into HH:MM:SS, so n = 0
  // gives "14:10:00".
  const Day day = DaysAgo(file.days_ago);
  size_t n = 0;
  const bool amex = std::string_view(file.processor) == "AMEX";
  for (const DemoTxn& txn : file.txns) {
    const std::string card = amex ? kAmexCards[n % 3] : kCards[n % 4];
    double amount = std::stod(txn.txn.amount);
    // Amex amounts are whole cents, so "2500" is stored as 25.0; the other amounts are already in
    // currency units.
    if (amex) amount /= 100;
    db.Insert("Trans", DbCells{{"Number", txn.txn.number},
                               {"TxnID", TxnId(txn.txn.number)},
                               {"Date", day.Iso()},
                               {"Time", TimeText(n).substr(0, 2) + ":" + TimeText(n).substr(2, 2) + ":" +
                                            TimeText(n).substr(4, 2)},
                               {"Action", txn.action},
                               {"Status", std::string(txn.txn.voided ? "V" : "")},
                               {"Result", std::string(txn.result)},
                               {"Amount", amount},
                               {"EncryptedCard", card_data.EncryptData(card, 0)},
                               {"ExpDate", card_data.EncryptData("1228", 0)},
                               {"Member", std::string("DEMO CARDHOLDER")},
                               {"Processor", std::string(file.processor)},
                               {"TID", std::string(file.terminal)},
                               {"Auth", Approval(n)}});
    ++n;
  }
}

void AddHistoryRow(pellmark::testing::ProductDbBuilder& db, int64_t number, int days_ago, const char* processor,
                   const char* tid, int64_t items, double amount, const char* status, const std::string& file) {
  // One SettleManager row; every row is stamped 23:05:00 on its settle day.
  db.Insert("SettleManager", {{"Number", std::to_string(number)}, {"SettleDate", DaysAgo(days_ago).Iso()},
                              {"SettleTime", std::string("23:05:00")}, {"Processor", std::string(processor)},
                              {"TID", std::string(tid)}, {"ItemCount", items}, {"Amount", amount},
                              {"Status", std::string(status)}, {"SettleFileName", file}});
}

bool WriteDatabase(const std::string& product, const std::string& archive_name, pellmark::CardData& card_data) {
  // Every insert runs inside one batch that is committed at the end, and ok() afterwards reports
  // whether anything along the way failed.
  pellmark::testing::ProductDbBuilder db(product + "tlrw.mdb");
  db.BeginBatch();
  // KeyNum is the key manager's active index, parsed from its text with stoll, which throws on
  // text that is not a number.
  db.Insert("System", {{"KeyNum", static_cast<int64_t>(std::stoll(card_data.gKeyManager().ActiveKeyIndex()))}});
  for (const DemoFile& file : DemoFiles()) AddTransactions(db, file, card_data);
  // The archived Amex batch also gets transaction rows, dated three days back to match its history
  // row.
  AddTransactions(db, ArchivedAmex(), card_data);
  // A declined authorisation never reaches a batch.
  db.Insert("Trans", {{"Number", std::string("1005")}, {"TxnID", TxnId("1005")}, {"Date", DaysAgo(0).Iso()},
                      {"Action", int64_t{1}}, {"Result", std::string("D")}, {"Amount", 99.0},
                      {"Processor", std::string("VISA")}, {"TID", std::string(kVisaTerminal)}});
  // The settlement history: batches the product settled on earlier days.
  const struct {
    const char* number;
    int days_ago;
    const char* processor;
    const char* tid;
    int64_t items;
    double amount;
    std::string file;
  } history[] = {
      {"1", 6, "VISA", kVisaTerminal, 12, 842.15, product + "VISA1.TLQ"},
      {"2", 5, "NOVA", kVisaTerminal, 4, 96.40, product + "NOVA2.TLQ"},
      {"3", 3, "AMEX", kAmexTerminal, 3, 85.00, product + "AMEXARCH/" + archive_name},
      {"4", 2, "TELM", kVisaTerminal, 7, 312.75, product + "TELM3.TLQ"},
  };
  // Holds the last history number after the loop (4), so the indeterminate rows continue at 5 and
  // 6.
  int64_t number = 0;
  for (const auto& h : history) {
    number = std::stoll(h.number);
    AddHistoryRow(db, number, h.days_ago, h.processor, h.tid, h.items, h.amount, "Settled", h.file);
  }
  // The indeterminate batches: the product recorded their settlement, but
  // never heard how it ended. Update Database settles them.
  for (const DemoFile& file : DemoFiles()) {
    // Only CES4.TLQ and NVUS5.TLQ pass this test.
    if (!std::string_view(file.name).ends_with(".TLQ")) continue;
    double net = 0;
    // Credits (Action 2) subtract, so CES4 nets 15.00 - 2.00 = 13.00 and NVUS5 nets 33.33 - 3.33 =
    // 30.00.
    for (const DemoTxn& txn : file.txns) net += (txn.action == 2 ? -1 : 1) * std::stod(txn.txn.amount);
    AddHistoryRow(db, ++number, file.days_ago, file.processor, file.terminal, static_cast<int64_t>(file.txns.size()),
                  net, "Indeterminate", product + file.name);
  }
  db.CommitBatch();
  if (!db.ok()) std::fprintf(stderr, "pellmark-demo-data: %s\n", db.error().c_str());
  // A failed commit or insert leaves the reason on stderr and makes the whole installation report
  // false.
  return db.ok();
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "pellmark-demo-data: cannot write %s\n", what.c_str());
  return false;
}

}  // namespace

namespace pellmark::testing {

bool WriteDemoInstallation(const std::string& product, CardData& card_data) {
  for (const DemoFile& file : DemoFiles()) {
    const std::string bytes = BatchBytes(file, card_data);
    const bool amex = std::string_view(file.processor) == "AMEX";
    // Amex batches are enciphered as whole files by CardData; the others already carry per-field
    // cipher text and are written in plain text.
    const bool written = amex ? card_data.WriteBatchFileEnciphered(product + file.name, bytes)
                              : pellmark::ReplaceFileAtomically(product + file.name, bytes);
    if (!written) return Fail(file.name);
  }
  // An archive of terminal 02 settled three days ago: MMDD, terminal, two
  // characters of the product's own.
  const Day settled = DaysAgo(3);
  // For month 3, day 7 the name is "030702AA.AMX". WriteDatabase receives the same name, so the
  // history row points at this file.
  const std::string archive_name = settled.mm() + settled.dd() + "02AA.AMX";
  // create_directories succeeds when the folder already exists, and throws on any other failure.
  std::filesystem::create_directories(product + "AMEXARCH");
  if (!card_data.WriteBatchFileEnciphered(product + "AMEXARCH/" + archive_name, BatchBytes(ArchivedAmex(), card_data))) {
    return Fail(archive_name);
  }
  // Terminal 1 settles credit cards, terminal 2 is the Amex terminal; both
  // scrambled with the default settings.
  const pellmark::SetupConfig setup;
  const std::string terminals = pellmark::testing::BuildTidFile(
      {{"VISA", kVisaTerminal}, {"AMEX", kAmexTerminal}}, setup.TerminalFileKey, setup.ScrambleAlphabet);
  if (!pellmark::ReplaceFileAtomically(product + "TID.TLR", terminals)) return Fail("TID.TLR");
  // The database is written before the settlement record, and && skips the settlement record when
  // the database fails.
  return WriteDatabase(product, archive_name, card_data) && WriteAmexSettlement(product, 2, "AMEX1.AMX");
}

}  // namespace pellmark::testing
