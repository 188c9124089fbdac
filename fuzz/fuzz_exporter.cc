// Skelmet's transaction query and its Wexlow record. Whatever the date and
// TxnID bounds and the ticked filter values, every table's query compiles
// and binds on a product database; a Wexlow record text parses back into its
// items with the values it was given, and its enciphered line deciphers to
// that text.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "exporter/core/cls_util.h"
#include "exporter/core/cls_wxl.h"
#include "exporter/core/wexlow_output.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_view.h"
#include "platform/dao.h"
#include "testing/product_db_builder.h"

namespace pellmark {
namespace {

// A product database with one matching row in every transaction table.
Database& ProductDatabase() {
  // The database is built and opened on first use only, then kept open for every later input; the
  // pointer is never freed.
  static Database* db = [] {
    const std::string path = fuzz::ScratchDir() + "/exporter/tlrw.mdb";
    fuzz::WriteScratchFile("exporter/keep", "");
    {
      testing::ProductDbBuilder builder(path);
      for (const std::string& table : {"Trans", "Debit", "EBT", "Check", "GiftCard"}) {
        builder.Insert(table, {{"Number", std::string("1")}, {"TxnID", std::string("5")},
                               {"Date", std::string("2026-01-02")}, {"Processor", std::string("VISA")},
                               {"Action", int64_t{1}}, {"Result", std::string("A")}});
      }
      // KeyNum 3 is written to the System table, as the window fixture also does.
      builder.Insert("System", {{"KeyNum", int64_t{3}}});
      FUZZ_CHECK(builder.ok());
    }
    std::unique_ptr<Database> opened;
    FUZZ_CHECK(Database::Open(path, &opened).ok());
    return opened.release();
  }();
  return *db;
}

void CheckQuery(FuzzedDataProvider& in) {
  // One CardData with a default configuration serves every input.
  static CardData* card = new CardData(CardDataConfig{});
  fuzz::SilentView view;
  clsSystem system(*card, fuzz::ScratchDir() + "/exporter/");
  system.setView(&view);
  // The date and TxnID bounds are arbitrary strings of up to 24 bytes, not necessarily dates or
  // numbers.
  system.setStartDate(in.ConsumeRandomLengthString(24));
  system.setEndDate(in.ConsumeRandomLengthString(24));
  system.setTxnidMin(in.ConsumeRandomLengthString(24));
  system.setTxnidMax(in.ConsumeRandomLengthString(24));
  // Each filter list of the view gets zero to three random values as its ticked entries.
  for (std::vector<std::string>& list : view.checked) {
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < count; ++i) list.push_back(in.ConsumeRandomLengthString(40));
  }
  // Each table number from 1 to kTableCount is tried in turn.
  for (int table = 1; table <= clsSystem::kTableCount; ++table) {
    const Query query = system.BuildQuery(table);
    // The query text must hold exactly one '?' per bound parameter.
    FUZZ_CHECK(static_cast<size_t>(std::count(query.sql.begin(), query.sql.end(), '?')) == query.params.size());
    DbError error;
    // Each table's query must open a recordset on the product database.
    FUZZ_CHECK(clsSystem::GetRecordset(ProductDatabase(), query, &error) != nullptr);
  }
}

// The items of a record text: "[Tag]value", "[[" standing for "[".
std::vector<std::pair<std::string, std::string>> Items(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t i = 0;
  while (i < text.size()) {
    // A doubled bracket adds one literal '[' to the current value; for example, "[Zip]12[[3" gives
    // the pair Zip and "12[3".
    if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == '[') {
      // Text is only valid after a tag, so an escape or a value byte with no item before it fails.
      FUZZ_CHECK(!items.empty());
      items.back().second.push_back('[');
      i += 2;
    } else if (text[i] == '[') {
      const size_t close = text.find(']', i);
      // A tag that has no closing ']' fails the check.
      FUZZ_CHECK(close != std::string::npos);
      items.push_back({text.substr(i + 1, close - i - 1), ""});
      i = close + 1;
    } else {
      FUZZ_CHECK(!items.empty());
      items.back().second.push_back(text[i++]);
    }
  }
  return items;
}

void CheckWexlow(FuzzedDataProvider& in) {
  clsWxl wxl;
  wxl.setHasVSuffix(in.ConsumeBool());
  // The list holds a non-number, "x", as well as numeric codes.
  const std::string actions[] = {"1", "2", "3", "4", "5", "9", "10", "13", "x"};
  wxl.setAction(actions[in.ConsumeIntegralInRange<size_t>(0, std::size(actions) - 1)]);
  wxl.setBusinessType(in.ConsumeBool() ? "4" : "1");
  wxl.setTransType(in.ConsumeBool() ? "13" : "1");
  using Setter = void (clsWxl::*)(std::string_view);
  using Getter = const std::string& (clsWxl::*)() const;
  struct Text {
    const char* tag;
    Setter set;
    Getter get;
  };
  // Pairs each tag of the record text with its setter and getter, so that one loop fills the
  // record and another checks what comes back.
  static const Text kTexts[] = {
      {"WXLSequence", &clsWxl::setSequence, &clsWxl::Sequence}, {"Processor", &clsWxl::setProcessor, &clsWxl::Processor},
      {"TID", &clsWxl::setTID, &clsWxl::TID},                   {"Member", &clsWxl::setMember, &clsWxl::Member},
      {"Card", &clsWxl::setCard, &clsWxl::Card},                {"Exp", &clsWxl::setExp, &clsWxl::Exp},
      {"Street", &clsWxl::setStreet, &clsWxl::Street},          {"Ticket", &clsWxl::setTicket, &clsWxl::Ticket},
      {"Zip", &clsWxl::setZip, &clsWxl::Zip},                   {"CustCode", &clsWxl::setCustCode, &clsWxl::CustCode},
      {"Tax", &clsWxl::setTax, &clsWxl::Tax},                   {"CVV2", &clsWxl::setCVV2, &clsWxl::CVV2},
      {"ServerID", &clsWxl::setServerID, &clsWxl::ServerID},    {"CardPresent", &clsWxl::setCardPresent, &clsWxl::CardPresent},
      {"AuthCode", &clsWxl::setAuthCode, &clsWxl::AuthCode},    {"RefNum", &clsWxl::setRefNum, &clsWxl::RefNum},
      {"TxnID", &clsWxl::setTxnID, &clsWxl::TxnID},
  };
  // Each text field gets a random value of up to 40 bytes; the four amounts take up to 20 bytes
  // and are not in the table, so their values are not compared.
  for (const Text& t : kTexts) (wxl.*t.set)(in.ConsumeRandomLengthString(40));
  wxl.setAmount(in.ConsumeRandomLengthString(20));
  wxl.setGratuity(in.ConsumeRandomLengthString(20));
  wxl.setGratuityEst(in.ConsumeRandomLengthString(20));
  wxl.setOriginalAuthAmount(in.ConsumeRandomLengthString(20));

  const std::string text = wxl.BuildRecordText();
  const auto items = Items(text);
  // The record must have at least seven items, starting with WXLSequence and with Exp in seventh
  // place.
  FUZZ_CHECK(items.size() >= 7 && items[0].first == "WXLSequence" && items[6].first == "Exp");
  for (const auto& [tag, value] : items) {
    for (const Text& t : kTexts) {
      // Each tag found in the table must come back with its field's exact value, brackets
      // included.
      if (tag == t.tag) FUZZ_CHECK(value == (wxl.*t.get)());
    }
  }

  CardData& card = fuzz::KeyedCardData();
  wxl.setFilePath(fuzz::ScratchDir() + "/out.wxl");
  WexlowOutput out(wxl.FilePath());
  FUZZ_CHECK(out.Open());
  FUZZ_CHECK(wxl.WriteRecord(card, out) == clsWxl::WriteStatus::kWritten);
  FUZZ_CHECK(out.Commit());
  std::string line = fuzz::ReadFile(wxl.FilePath());
  // The file holds one enciphered line, starting "#E" and ending in CRLF.
  FUZZ_CHECK(line.starts_with("#E") && line.ends_with("\r\n"));
  line.resize(line.size() - 2);
  // Action codes of other classes write a line without a record.
  const std::string expected = clsUtil::GetActionClass(wxl.Action()) == 0 ? text : "";
  // The five characters after "#E" give the key index, and the ciphertext starts at offset 7;
  // deciphering must give the record text, or an empty text for actions of other classes.
  FUZZ_CHECK(card.DecryptData(line.substr(7), std::stoi(line.substr(2, 5))) == expected);
}

}  // namespace
}  // namespace pellmark

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // One input byte chooses whether the rest feeds the query check or the Wexlow check.
  if (in.ConsumeBool()) {
    pellmark::CheckQuery(in);
  } else {
    pellmark::CheckWexlow(in);
  }
  return 0;
}
