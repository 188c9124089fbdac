// Writes the seed corpus of every fuzz target, made by the project's own
// builders (sample batches, setup records, a product database, an issued key
// store; no real card data), into <folder>/<target>/:
//   pellmark-fuzz-seeds fuzz/corpus
// Inputs are laid out as FuzzedDataProvider reads them: texts from the
// front (a backslash doubled, ended by a backslash and one other character),
// selectors and numbers from the back, the remaining bytes in between.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cardprotect/card_data_config.h"
#include "fuzz/fuzz_support.h"
#include "keystore/key_store_issuer.h"
#include "platform/dao.h"
#include "platform/profile.h"
#include "settlement/setup_config.h"
#include "testing/batch_builder.h"
#include "testing/product_db_builder.h"
#include "testing/setup_files_builder.h"
#include "testing/temp_dir.h"

namespace pellmark::fuzz {
namespace {

// Builds one fuzz input in three parts: texts in the order added, then the Rest bytes, then the
// numbers. The numbers are laid out so the target reads them back in the order they were added.
class Seed {
 public:
  // A text read by ConsumeRandomLengthString.
  Seed& Text(std::string_view text) {
    for (char c : text) {
      front_.push_back(c);
      // A backslash is doubled so the reader keeps it as one character instead of treating it as
      // the end of the text.
      if (c == '\\') front_.push_back('\\');
    }
    // A backslash followed by any other character ends the text; "|" is that other character.
    front_ += "\\|";
    return *this;
  }
  // A number read from the back in `bytes` bytes (ConsumeIntegralInRange
  // reduces it modulo its range and adds the minimum).
  Seed& Number(uint64_t raw, int bytes = 1) {
    // Bytes are pushed most significant first; Bytes() reverses back_, so the first number's top
    // byte ends up as the very last input byte, which the reader takes first.
    for (int i = bytes - 1; i >= 0; --i) back_.push_back(static_cast<char>((raw >> (8 * i)) & 0xFF));
    return *this;
  }
  // What ConsumeRemainingBytesAsString returns.
  Seed& Rest(std::string_view bytes) {
    rest_ = bytes;
    return *this;
  }
  // Texts are read from the front and numbers from the back, so whatever lies between is what
  // ConsumeRemainingBytesAsString returns.
  std::string Bytes() const { return front_ + rest_ + std::string(back_.rbegin(), back_.rend()); }

 private:
  std::string front_, rest_, back_;
};

class Corpus {
 public:
  // Each target gets its own folder under the root, created on construction so Write never needs
  // to.
  Corpus(const std::string& root, const std::string& target) : folder_(root + "/" + target) {
    std::filesystem::create_directories(folder_);
  }
  void Add(const std::string& name, const Seed& seed) const { Write(name, seed.Bytes()); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps "\r\n" and raw bytes unchanged on every platform.
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string folder_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t ProcessorNumber(const std::string& code) {
  const auto& codes = ProcessorCodes();
  // A code that is not listed gives codes.size(), one past the last index.
  return static_cast<size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

std::string SampleAmexBatch() {
  return testing::BuildSampleBatch("AMEX", {{"05", "1250", "101"}, {"06", "300", "102"}, {"05", "99", "103", true}});
}

// Longer than the longest line a reader takes (16 KiB).
constexpr size_t kLongLine = 16 * 1024 + 100;

// An Amex batch larger than the line reader's 256 KiB buffer.
std::string LargeAmexBatch() {
  std::vector<testing::SampleTxn> transactions;
  // 1400 transactions, every third of type "06", with amounts 101 to 1500 and numbers 1001 to
  // 2400, enough to pass the reader's buffer.
  for (int i = 1; i <= 1400; ++i) {
    transactions.push_back({i % 3 == 0 ? "06" : "05", std::to_string(100 + i), std::to_string(1000 + i)});
  }
  return testing::BuildSampleBatch("AMEX", transactions);
}

void ProfileSeeds(const std::string& root) {
  Corpus corpus(root, "profile");
  const testing::TempDir dir;
  const std::string ini = dir.File("Pellmark.ini");
  // The settings files are built in a temporary folder and read back whole, so each seed carries
  // real file bytes as its rest.
  WritePrivateProfileString("RiraDedazi", "Path", "/srv/tillora/", ini);
  WritePrivateProfileString("Setup", "TerminalFileKey", "4719", ini);
  const std::string card = dir.File("CardData.ini");
  WriteCardDataConfig(CardDataConfig{kDefaultIVPassPhrase, "30ECAC46C78C34A3B1355D0E"}, card);
  corpus.Add("pellmark-path", Seed().Number(0).Text("/srv/other/").Rest(ReadAll(ini)));
  corpus.Add("pellmark-new-section", Seed().Number(1).Text("\"quoted\"").Rest(ReadAll(ini)));
  corpus.Add("card-data-lf", Seed().Number(3).Text("ABCDEF").Rest("[CardData]\nPublicKey = \"00\"\n; note\n"));
  // The last line has no line ending, so the reader must handle a file that stops mid-line.
  corpus.Add("skelmet-no-eol", Seed().Number(6).Text("1200,900").Rest("[skelmet]\r\nrecent1=x\r\n[Other]\r\nA=1"));
}

void VbSeeds(const std::string& root) {
  Corpus corpus(root, "vb");
  const char* const texts[] = {"12.34", "  -0.005", "1 2.5", "922337203685477.5807", "4111111111111111",
                               "4953", "  7 ", "12345", "0.00495", "99999999999999999999"};
  int n = 0;
  // Every text gets the same two 16-bit numbers, so the seeds differ only in their rest bytes.
  for (const char* text : texts) corpus.Add("text-" + std::to_string(n++), Seed().Number(2, 2).Number(5, 2).Rest(text));
}

void BatchSeeds(const std::string& root) {
  Corpus corpus(root, "batch");
  for (const std::string& code : testing::LayoutProcessors()) {
    const std::string bytes = testing::BuildSampleBatch(
        code, {{"54", "12.50", "1001"}, {"55", "3.00", "1002"}, {"5", "7.25", "1003", true}});
    // The first number selects the layout by the code's index in ProcessorCodes, followed by a
    // 2-byte number.
    corpus.Add(code, Seed().Number(ProcessorNumber(code)).Number(1, 2).Rest(bytes));
  }
}

void CardDataSeeds(const std::string& root) {
  Corpus corpus(root, "card_data");
  corpus.Add("round-trip", Seed().Number(kRoundTrip).Rest("4111111111111111"));
  corpus.Add("plain-file", Seed().Number(kFile).Rest(SampleAmexBatch()));
  // The first 198 bytes of the sample batch serve as the input for a single line.
  corpus.Add("line", Seed().Number(kEncipheredLine).Rest(SampleAmexBatch().substr(0, 198)));
  corpus.Add("amex-total", Seed().Number(kAmexTotal).Rest(SampleAmexBatch()));
  corpus.Add("foreign-key", Seed().Number(kFile).Rest("#E00002" + std::string(64, 'A') + "\r\nTAB\r\n"));
  // Past the 16 KiB line limit, and past the reader's first 256 KiB.
  corpus.Add("long-line", Seed().Number(kFile).Rest(std::string(kLongLine, 'T') + "\r\n" + SampleAmexBatch()));
  corpus.Add("large-file", Seed().Number(kAmexTotal).Rest(LargeAmexBatch()));
}

void KeyStoreSeeds(const std::string& root) {
  Corpus corpus(root, "key_store");
  const testing::TempDir dir;
  KeyStoreIssuer issuer;
  issuer.AddKey(1);
  issuer.AddKey(2);
  issuer.WriteTo(dir.path());
  const std::string kst = ReadAll(dir.File("Vantorel.kst"));
  // The text after the last '=' minus its trailing "\r\n" is the enciphered block of key 2,
  // because blocks are written in ascending order and key 2 comes last.
  const std::string block = kst.substr(kst.rfind('=') + 1, kst.size() - kst.rfind('=') - 3);
  // The key number is written in three bytes so it matches the width the target reads.
  corpus.Add("store-current", Seed().Number(kStoreFile).Number(1, 3).Rest(kst));
  corpus.Add("store-key-2", Seed().Number(kStoreFile).Number(3, 3).Rest(kst));
  corpus.Add("raw-block", Seed().Number(kRawBlock).Number(2, 3).Rest(block));
  corpus.Add("plain-block",
             Seed().Number(kPlainBlock).Number(2, 3).Rest(KeyStoreIssuer::PlainBlock("pass", "ABCDEF", "00001")));
  corpus.Add("signed-block", Seed().Number(kSignedBlock).Number(4, 3).Rest("A1B2C3D4E5F6"));
}

void AmexSeeds(const std::string& root) {
  Corpus corpus(root, "amex");
  corpus.Add("archive", Seed().Number(0).Rest(SampleAmexBatch()));
  corpus.Add("archive-btype4", Seed().Number(1).Rest(SampleAmexBatch()));
  corpus.Add("archive-large", Seed().Number(0).Rest(LargeAmexBatch()));
  corpus.Add("long-line", Seed().Number(0).Rest(std::string(kLongLine, 'T') + "\r\n" + SampleAmexBatch()));
  std::string answer = "<XML_FILE><XML_RESPONSE><AUTH_CODE>BATCH 001 ACCEPTED</AUTH_CODE></XML_RESPONSE></XML_FILE>";
  // The response is padded with spaces to a fixed 256 characters.
  answer.resize(256, ' ');
  corpus.Add("answer", Seed().Number(0).Rest(answer));
  corpus.Add("base64", Seed().Number(0).Rest("VEFCMDAwMDAx\r\nVEZT=="));
}

void SetupSeeds(const std::string& root) {
  Corpus corpus(root, "setup");
  testing::CreditFields credit;
  credit.company = 1;
  credit.merchant = "4445550001";
  credit.primary = "18005550100";
  credit.processor = "VISA";
  credit.version = "4";
  // A filled record followed by one built from default fields gives the reader a second, mostly
  // empty record.
  const std::string credit_file = testing::BuildCreditRecord(credit) + testing::BuildCreditRecord({});
  testing::AmexDialFields dial;
  dial.terminal_id = "01";
  dial.merchant = "9988776655";
  dial.version = "4";
  testing::AmexSettleFields settle;
  settle.amex_settle = "1";
  settle.batch_number = "7";
  settle.trans_count = "12";
  settle.total_trans_amt = "-1500";
  settle.settlement_file_name = "AMEX0001.AMX";
  settle.marker = "1";
  const std::string tid = testing::BuildTidFile({{"VISA", "4445550001"}, {"AMEX", "9988776655"}, {"", "1"}},
                                                kDefaultTerminalFileKey, kDefaultScrambleAlphabet);
  // Kind, record number less one, flag, then the settlement numbers: BType,
  // batch number, two sequence numbers, count and amount.
  auto seed = [](SetupKind kind, int index) {
    Seed s;
    s.Number(kind).Number(static_cast<uint64_t>(index - 1)).Number(1);
    // The added offsets cancel the minimum that ConsumeIntegralInRange adds. Read as a full signed
    // 16-bit value, 32768 + 3 comes back as 3, and 0x80000000 - 1500 read as a signed 32-bit value
    // gives -1500, the settle record's total.
    s.Number(4).Number(7, 2).Number(32768 + 3, 2).Number(32768 + 1, 2).Number(99999 + 12, 3).Number(0x80000000u - 1500, 4);
    return s;
  };
  const std::string values = "MERCH123PHONE555ABC";
  corpus.Add("credit", seed(kCredit, 1).Text(values).Rest(credit_file));
  // Cut to 255 bytes plus one "1", the credit record has a different length from the full one.
  corpus.Add("credit-old", seed(kCredit, 2).Text(values).Rest(credit_file.substr(0, 255) + "1"));
  corpus.Add("dial", seed(kDial, 1).Text(values).Rest(testing::BuildAmexDialRecord(dial)));
  corpus.Add("settle", seed(kSettle, 1).Text(values).Rest(testing::BuildAmexSettleRecord(settle)));
  corpus.Add("terminals", seed(kTerminals, 1).Text("Visa 4445550001 #/").Rest(tid));
}

void ExporterSeeds(const std::string& root) {
  Corpus corpus(root, "exporter");
  corpus.Add("query", Seed().Number(1).Text("01/01/2026").Text("12/31/2026").Text("1").Text("9")
                          .Number(1).Text("VISA").Number(2).Text("1").Text("2.5").Number(1).Text("A"));
  // Texts carrying quotes, comment markers and placeholders, plus a date that exists only in a
  // leap year, check that the query builder treats them as values.
  corpus.Add("query-hostile", Seed().Number(1).Text("1/1/26").Text("2/29/2028").Text("' OR 1=1 --").Text("?")
                                  .Number(2).Text("\"; DROP TABLE \"Trans").Text("?1").Number(0).Number(1).Text("[x]"));
  Seed wexlow;
  // The five leading selectors are all 0 or 1, followed by the 17 field texts and four amounts in
  // the order the target reads them.
  wexlow.Number(0).Number(0).Number(0).Number(1).Number(1);
  const char* const values[] = {"17", "VISA", "001", "M1", "4111111111111111", "1228", "1 Main [St]", "T9", "12345",
                                "C1", "0.50", "123", "S7", "1", "A1B2", "R5", "900"};
  for (const char* v : values) wexlow.Text(v);
  wexlow.Text("12.50").Text("2.00").Text("1.00").Text("12.50");
  corpus.Add("wexlow", wexlow);
}

// More Trans rows than one slice of the scan reads, with gaps in the row
// ids and TxnIDs both as numbers and as text, dated inside the year the
// target filters on.
std::string SlicedDatabase(const testing::TempDir& dir) {
  const std::string path = dir.File("sliced.mdb");
  testing::ProductDbBuilder db(path);
  db.Insert("System", {{"KeyNum", int64_t{3}}});
  db.BeginBatch();
  // Even rows store TxnID as a number and odd rows as text, both i % 50, so ids repeat across
  // types.
  for (int i = 1; i <= Database::kRowsPerSlice + 300; ++i) {
    const testing::DbCell txnid = i % 2 == 0 ? testing::DbCell(int64_t{i % 50}) : testing::DbCell(std::to_string(i % 50));
    db.Insert("Trans", {{"Number", std::to_string(i)}, {"Date", std::string("2026-03-04")}, {"TxnID", txnid},
                        {"Processor", std::string("VISA")}, {"Action", int64_t{1}}, {"Result", std::string("A")}});
  }
  db.CommitBatch();
  // Deleting every seventh row and a block of 151 rows leaves gaps in the row ids that a sliced
  // scan must step over.
  db.Exec("DELETE FROM \"Trans\" WHERE rowid % 7 = 0 OR rowid BETWEEN 4000 AND 4150");
  return path;
}

void ProductDbSeeds(const std::string& root) {
  Corpus corpus(root, "product_db");
  const testing::TempDir dir;
  const std::string path = dir.File("tlrw.mdb");
  {
    // The builder lives in its own scope, so its destructor has finished with the file before
    // ReadAll reads it.
    testing::ProductDbBuilder db(path);
    db.AddTransaction("Trans", "1001", int64_t{1});
    db.AddTransaction("Debit", "1002", int64_t{2}, std::string("V"));
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"SettleFileName", std::string("VISA0001.ENC")}});
    db.Insert("System", {{"KeyNum", int64_t{3}}});
  }
  corpus.Add("database", Seed().Text("1001").Text("0").Text("9999999999").Rest(ReadAll(path)));
  // The sliced database is built in the same temporary folder, which stays alive until both seeds
  // are written.
  corpus.Add("sliced", Seed().Text("1001").Text("10").Text("35").Rest(ReadAll(SlicedDatabase(dir))));
}

}  // namespace
}  // namespace pellmark::fuzz

int main(int argc, char** argv) {
  // Exactly one argument, the corpus root, is required; anything else prints usage and exits with
  // 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  using namespace pellmark::fuzz;
  const std::string root = argv[1];
  // Each maker writes only its own target folder, so their order does not matter.
  for (auto make : {ProfileSeeds, VbSeeds, BatchSeeds, CardDataSeeds, KeyStoreSeeds, AmexSeeds, SetupSeeds,
                    ExporterSeeds, ProductDbSeeds}) {
    make(root);
  }
  return 0;
}
