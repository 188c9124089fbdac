// The payment product's setup files and terminal file, from any bytes: a
// setup record survives Save then Load (and saving what was loaded writes
// the same bytes again); "TID.TLR" loads into the terminal tables, a
// terminal found by its numbers is the one the tables hold, and the
// scrambler decodes what it encoded.
#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/vb.h"
#include "settlement/amex_dial_setup.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/credit_setup.h"
#include "settlement/run_state.h"
#include "settlement/setup_config.h"
#include "settlement/terminal_file.h"

namespace pellmark {
namespace {

using namespace fuzz;

// Field values made of letters and digits only, so that what is stored
// reads back unchanged: successive pieces of the fuzzer's text.
class Values {
 public:
  // Keeps only the letters and digits of the text, in order; the cast to unsigned char keeps bytes
  // above 127 from reaching isalnum as negative values. For example "a-b 9" keeps "ab9".
  explicit Values(std::string text) {
    for (char c : text) {
      if (std::isalnum(static_cast<unsigned char>(c))) text_.push_back(c);
    }
  }
  std::string Next(size_t width) {
    // Starting at min(pos_, size) keeps substr from throwing once the text runs out, so later
    // pieces are simply empty. With "ab9", Next(2) gives "ab", Next(4) gives "9" and every later
    // call gives "".
    std::string piece = text_.substr(std::min(pos_, text_.size()), width);
    // pos_ advances by the full width even when the piece came back shorter, so each field's piece
    // depends only on the widths asked for before it.
    pos_ += width;
    return piece;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Loads, sets the values, saves; a fresh object loads the same values, and
// saving those writes the file's bytes again.
template <typename Record, typename Set, typename Same>
void CheckSaveThenLoad(const RunState& state, int16_t index, const std::string& path, Set set, Same same) {
  // Load must succeed on whatever bytes the file holds; setIndex comes first so that both objects
  // read and write the same record of the file.
  Record saved(state);
  saved.setIndex(index);
  FUZZ_CHECK(saved.Load());
  set(saved);
  FUZZ_CHECK(saved.Save());
  // The bytes after the first Save are the reference: the second object saves only what it loaded,
  // so any field that Load drops or reads differently changes the file.
  const std::string bytes = ReadFile(path);
  Record back(state);
  back.setIndex(index);
  FUZZ_CHECK(back.Load());
  same(saved, back);
  FUZZ_CHECK(back.Save());
  FUZZ_CHECK(ReadFile(path) == bytes);
}

// Trims both sides so that blanks around a stored value don't count as a difference; the values
// from Values hold no blanks themselves.
#define FUZZ_SAME(name) FUZZ_CHECK(Trim(a.name()) == Trim(b.name()))

void CheckCredit(const RunState& state, int16_t index, const std::string& path, Values& v, bool flag) {
  CheckSaveThenLoad<TlrCreditSetup>(
      state, index, path,
      [&](TlrCreditSetup& r) {
        // The pieces are taken in the order of these calls; reordering them changes which part of
        // the input each field gets.
        r.setProcessor(v.Next(4));
        r.setMerchantNumber(v.Next(32));
        r.setPrimaryPhone(v.Next(20));
        r.setSecondaryPhone(v.Next(20));
        r.setPreFix(v.Next(25));
        r.setPFlag(v.Next(1));
        r.setDefault(flag);
      },
      [](const TlrCreditSetup& a, const TlrCreditSetup& b) {
        // An empty Processor is left out of the comparison; every other field must read back
        // equal.
        if (!a.Processor().empty()) FUZZ_SAME(Processor);
        FUZZ_SAME(MerchantNumber);
        FUZZ_SAME(PrimaryPhone);
        FUZZ_SAME(SecondaryPhone);
        FUZZ_SAME(PreFix);
        FUZZ_SAME(PFlag);
        FUZZ_CHECK(a.Default() == b.Default());
      });
}

void CheckDial(const RunState& state, int16_t index, const std::string& path, Values& v, bool flag) {
  CheckSaveThenLoad<TlrAmexDialSetup>(
      state, index, path,
      [&](TlrAmexDialSetup& r) {
        r.setAmexDirect(flag);
        r.setTerminalID(v.Next(2));
        r.setMerchantNumber(v.Next(30));
        r.setPrimaryPhone(v.Next(20));
        r.setSecondaryPhone(v.Next(20));
        r.setBType(v.Next(1));
        r.setExpansionFactor(v.Next(3));
        r.setRequireServerID(v.Next(1));
      },
      [](const TlrAmexDialSetup& a, const TlrAmexDialSetup& b) {
        FUZZ_CHECK(a.AmexDirect() == b.AmexDirect());
        FUZZ_SAME(TerminalID);
        FUZZ_SAME(MerchantNumber);
        FUZZ_SAME(PrimaryPhone);
        FUZZ_SAME(SecondaryPhone);
        FUZZ_SAME(BType);
        FUZZ_SAME(ExpansionFactor);
        FUZZ_SAME(RequireServerID);
      });
}

// The settlement record's numbers, each within what its field holds.
struct SettleNumbers {
  // Members are initialised in declaration order, which is the order the bytes are consumed. btype
  // stays within 0 to 9, batch within 0 to 998 and count within -99999 to 999999, while the two
  // sequence numbers and the amount take any value of their type.
  explicit SettleNumbers(FuzzedDataProvider& in)
      : btype(in.ConsumeIntegralInRange<uint8_t>(0, 9)),
        batch(in.ConsumeIntegralInRange<int16_t>(0, 998)),
        record_sequence(in.ConsumeIntegral<int16_t>()),
        file_sequence(in.ConsumeIntegral<int16_t>()),
        count(in.ConsumeIntegralInRange<int32_t>(-99999, 999999)),
        amount(in.ConsumeIntegral<int32_t>()) {}
  uint8_t btype;
  int16_t batch, record_sequence, file_sequence;
  int32_t count, amount;
};

void CheckSettle(const RunState& state, int16_t index, const std::string& path, Values& v, bool flag,
                 const SettleNumbers& n) {
  CheckSaveThenLoad<TlrAmexSettleSetup>(
      state, index, path,
      [&](TlrAmexSettleSetup& r) {
        r.setAmexSettle(flag);
        r.setBType(n.btype);
        r.setBatchNumber(n.batch);
        r.setRecSeqNumber(n.record_sequence);
        r.setFileSeqNumber(n.file_sequence);
        r.setTransCount(n.count);
        r.setTotalTransAmt(n.amount);
        r.setPCID(v.Next(6));
        r.setInvoiceBatchCode(v.Next(3));
        r.setInvoiceSubcode(v.Next(2));
        r.setCurrencyCode(v.Next(3));
        r.setSettlementFileName(v.Next(14));
        r.setUsername(v.Next(8));
        r.setPassWord(v.Next(10));
        r.setHostURL(v.Next(128));
        r.setHostPort(v.Next(4));
        r.setRequestTimeout(v.Next(3));
        r.setDefaultDescriptor(v.Next(23));
      },
      [](const TlrAmexSettleSetup& a, const TlrAmexSettleSetup& b) {
        // The flag and the numbers are compared exactly, without Trim.
        FUZZ_CHECK(a.AmexSettle() == b.AmexSettle() && a.BType() == b.BType());
        FUZZ_CHECK(a.BatchNumber() == b.BatchNumber() && a.RecSeqNumber() == b.RecSeqNumber());
        FUZZ_CHECK(a.FileSeqNumber() == b.FileSeqNumber() && a.TransCount() == b.TransCount());
        FUZZ_CHECK(a.TotalTransAmt() == b.TotalTransAmt());
        FUZZ_SAME(PCID);
        FUZZ_SAME(InvoiceBatchCode);
        FUZZ_SAME(InvoiceSubcode);
        FUZZ_SAME(CurrencyCode);
        FUZZ_SAME(SettlementFileName);
        FUZZ_SAME(Username);
        FUZZ_SAME(PassWord);
        FUZZ_SAME(HostURL);
        FUZZ_SAME(HostPort);
        FUZZ_SAME(RequestTimeout);
        FUZZ_SAME(DefaultDescriptor);
      });
}

#undef FUZZ_SAME

void CheckTerminals(RunState& state, const std::string& bytes, const std::string& text) {
  const SetupConfig config;
  // Only whole records count, and the first one is not a terminal: with three whole records and a
  // partial one, TerminalCount is 2.
  const int64_t records = static_cast<int64_t>(bytes.size()) / kTerminalRecordLength;
  state.TerminalCount = static_cast<int32_t>(records > 0 ? records - 1 : 0);
  // Both tables get TerminalCount + 1 entries so that terminals index them from 1; the loop below
  // reads entries 1 to TerminalCount.
  state.ProcessorIDs.assign(static_cast<size_t>(state.TerminalCount) + 1, "");
  state.MerchantNumbers.assign(static_cast<size_t>(state.TerminalCount) + 1, "");
  // Loading must succeed whatever bytes the file holds.
  FUZZ_CHECK(LoadTerminalTables(state, 0, config) == 0);
  for (int32_t k = 1; k <= state.TerminalCount; ++k) {
    // A terminal with a blank field has empty entries, which name nothing.
    if (state.MerchantNumbers[static_cast<size_t>(k)].empty() || state.ProcessorIDs[static_cast<size_t>(k)].empty()) {
      continue;
    }
    const int32_t found = FindTerminal(state.ProductPath, state.MerchantNumbers[static_cast<size_t>(k)],
                                       state.ProcessorIDs[static_cast<size_t>(k)], config);
    // The terminal found by k's numbers must be k itself or an earlier one, never a later or
    // missing one.
    FUZZ_CHECK(found >= 1 && found <= k);
    // An earlier terminal may match through a blank field that the tables
    // leave empty; one with entries matches by them.
    const size_t f = static_cast<size_t>(found);
    if (state.MerchantNumbers[f].empty() || state.ProcessorIDs[f].empty()) continue;
    FUZZ_CHECK(state.MerchantNumbers[f] == state.MerchantNumbers[static_cast<size_t>(k)]);
    FUZZ_CHECK(state.ProcessorIDs[f] == state.ProcessorIDs[static_cast<size_t>(k)]);
  }

  // Characters outside the alphabet come back as blanks.
  const std::string& alphabet = config.ScrambleAlphabet;
  std::string expected = text;
  for (char& c : expected) {
    if (alphabet.find(c) == std::string::npos) c = ' ';
  }
  // Encoding must keep the length, and decoding with the same key and alphabet must give back the
  // text with those blanks.
  const std::string scrambled = ScrambleText(text, config.TerminalFileKey, kScrambleEncode, alphabet);
  FUZZ_CHECK(scrambled.size() == text.size());
  FUZZ_CHECK(ScrambleText(scrambled, config.TerminalFileKey, kScrambleDecode, alphabet) == expected);
}

}  // namespace
}  // namespace pellmark

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  // WINDIR is set once per process, on the first input, to a windows folder inside the scratch
  // folder; the result is checked on every input.
  static const bool windows_dir = ::setenv("WINDIR", (fuzz::ScratchDir() + "/windows").c_str(), 1) == 0;
  FUZZ_CHECK(windows_dir);
  FuzzedDataProvider in(data, size);
  const auto kind = in.ConsumeIntegralInRange<uint8_t>(0, fuzz::kSetupKindCount - 1);
  const auto index = in.ConsumeIntegralInRange<int16_t>(1, 4);
  const bool flag = in.ConsumeBool();
  // The settlement numbers are consumed for every kind, so the bytes before the text mean the same
  // whatever the kind.
  const SettleNumbers numbers(in);
  const std::string text = in.ConsumeRandomLengthString(400);
  // The text is at most 400 bytes; everything after it becomes the file under test.
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  RunState state;
  state.ProductPath = fuzz::ScratchDir() + "/product/";
  // The array is indexed by kind, so its order must follow SetupKind: credit, dial, settle,
  // terminals.
  static const char* const kFiles[] = {kCreditSetupFileName, "AMEXSPLT.TLR", kAmexSettleFileName,
                                       kTerminalFileName};
  const std::string path = fuzz::WriteScratchFile(std::string("product/") + kFiles[kind], bytes);
  Values values(text);
  switch (kind) {
    case fuzz::kCredit:
      CheckCredit(state, index, path, values, flag);
      break;
    case fuzz::kDial:
      CheckDial(state, index, path, values, flag);
      break;
    case fuzz::kSettle:
      CheckSettle(state, index, path, values, flag, numbers);
      break;
    default:
      // kTerminals is the only kind left here; it gets the raw bytes so that the terminal count
      // follows the file's length.
      CheckTerminals(state, bytes, text);
      break;
  }
  return 0;
}
