// Fills a sample product folder for the demo: settings, batch files of
// several layouts, an enciphered Amex batch and a matching product database.
// The key store must already be issued into the Windows folder (WINDIR).
//
//   pellmark-demo-data <product folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "platform/folders.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/settings.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/setup_files_builder.h"

namespace {

using pellmark::testing::SampleTxn;

struct SampleFile {
  const char* name;
  const char* processor;
  std::vector<SampleTxn> txns;
};

std::vector<SampleFile> SampleFiles() {
  return {
      {"VISA1.ENC", "VISA", {{"54", "25.00", "1001"}, {"54", "12.50", "1002"}, {"CR", "5.00", "1003"}, {"56", "40.10", "1004"}}},
      {"NOVA2.ENC", "NOVA", {{"2", "18.75", "2001"}, {"5", "9.99", "2002"}, {"6", "3.00", "2003"}}},
      {"TELM3.ENC", "TELM", {{"54", "60.00", "3001"}, {"54", "7.25", "3002", true}, {"CR", "10.00", "3003"}}},
      {"CES4.TLQ", "CES", {{"11", "15.00", "4001"}, {"16", "2.00", "4002"}}},
      {"NVUS5.TLQ", "NVUS", {{"05", "33.33", "5001"}, {"02", "3.33", "5002"}}},
  };
}

constexpr const char* kCards[] = {"4111111111111111", "5500005555555559", "371449635398431", "6011000990139424"};

// Gives the sample records what the payment product writes: card fields
// enciphered under the current key (plain in Amex records, which are
// enciphered as whole lines), expiry, date and time.
std::string Personalise(std::string_view processor, const std::string& bytes, pellmark::CardData& card_data) {
  const pellmark::BatchLayout* layout = pellmark::LayoutForProcessor(processor);
  const bool amex = processor == "AMEX";
  std::string out;
  pellmark::BatchImage image(*layout, bytes);
  std::string_view raw;
  for (int n = 0; image.Next(&raw); ++n) {
    pellmark::BatchRecord record(*layout, raw);
    if (!amex || record.Field(pellmark::BatchRole::kRecordType) == "TAB") {
      std::string card = kCards[n % 4];
      std::string expiry = "1228";
      if (!amex) {
        card = card_data.EncryptData(card, 0);
        expiry = card_data.EncryptData(expiry, 0);
      }
      record.SetField(pellmark::BatchRole::kCardNumber, card);
      record.SetField(pellmark::BatchRole::kExpiryDate, expiry);
      record.SetField(pellmark::BatchRole::kDate, "1217");
      record.SetField(pellmark::BatchRole::kTime, std::to_string(143010 + n));
    }
    out += record.bytes();
  }
  return out;
}

bool WriteAmexBatch(const std::string& path, pellmark::CardData& card_data) {
  std::string plain = Personalise(
      "AMEX",
      pellmark::testing::BuildSampleBatch("AMEX", {{"5", "2500", "600001"}, {"5", "1999", "600002"}, {"6", "500", "600003"}}),
      card_data);
  return card_data.WriteBatchFileEnciphered(path, plain);
}

// The Amex settlement record that names the terminal's live Amex batch.
bool WriteAmexSettlement(const std::string& product, int16_t terminal, const char* batch_file) {
  pellmark::RunState state;
  state.ProductPath = product;
  pellmark::TlrAmexSettleSetup settle(state);
  settle.setIndex(terminal);
  settle.Load();
  settle.setSettlementFileName(batch_file);
  return settle.Save();
}

bool WriteDatabase(const std::string& path) {
  pellmark::testing::ProductDbBuilder db(path);
  db.BeginBatch();
  for (const SampleFile& file : SampleFiles()) {
    for (const SampleTxn& txn : file.txns) db.AddTransaction("Trans", txn.number, int64_t{1}, std::string(txn.voided ? "V" : ""));
  }
  for (const char* number : {"600001", "600002", "600003"}) db.AddTransaction("Trans", number, int64_t{1});
  db.CommitBatch();
  if (!db.ok()) std::fprintf(stderr, "pellmark-demo-data: %s\n", db.error().c_str());
  return db.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pellmark-demo-data <product folder>\n");
    return 2;
  }
  const std::string product = pellmark::WithTrailingSlash(std::filesystem::absolute(argv[1]).string());
  std::filesystem::create_directories(product);
  if (!pellmark::WriteIniSetting("Path", product)) {
    std::fprintf(stderr, "pellmark-demo-data: cannot write %s\n", pellmark::SettingsFilePath().c_str());
    return 1;
  }
  pellmark::RunState state;
  std::string message = pellmark::InitEncryption(state);
  pellmark::CardData& card_data = state.card_data();
  if (!message.empty()) {
    std::fprintf(stderr, "pellmark-demo-data: %s\n", message.c_str());
    return 1;
  }
  for (const SampleFile& file : SampleFiles()) {
    std::string bytes = Personalise(file.processor, pellmark::testing::BuildSampleBatch(file.processor, file.txns), card_data);
    if (!pellmark::ReplaceFileAtomically(product + file.name, bytes)) {
      std::fprintf(stderr, "pellmark-demo-data: cannot write %s\n", file.name);
      return 1;
    }
  }
  // Two terminals under the default scrambler settings, the second an Amex one.
  const pellmark::SetupConfig setup;
  const std::string terminals = pellmark::testing::BuildTidFile(
      {{"VISA", "4445550001"}, {"AMEX", "9100012345"}}, setup.TerminalFileKey, setup.ScrambleAlphabet);
  bool ok = pellmark::ReplaceFileAtomically(product + "TID.TLR", terminals) &&
            WriteAmexBatch(product + "AMEX1.AMX", card_data) && WriteDatabase(product + "tlrw.mdb") &&
            WriteAmexSettlement(product, 2, "AMEX1.AMX");
  return ok ? 0 : 1;
}
