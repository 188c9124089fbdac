/*
 * Builds and writes one Wexlow record from clsWxl's text properties. BuildRecordText writes the
 * fixed head, then picks the first table entry whose action list and V-suffix rule fit the
 * upper-cased action. It reads each item's value through a Source that maps either to a property
 * or to a gratuity value worked out for this build, and it sets Total from the amount and that
 * gratuity. WriteRecord builds the text only for class-0 codes, enciphers it with the card data's
 * loaded key, wipes the plain text and appends one "#E" line to the output.
 */
#include "exporter/core/cls_wxl.h"

#include <vector>

#include "cardprotect/wipe.h"
#include "exporter/core/cls_util.h"

namespace pellmark {
namespace {

// Where an item's value comes from.
enum class Source {
  kAmount, kStreet, kTicket, kZip, kCustCode, kTax, kCVV2, kServerID, kCardPresent,
  kOriginalAuthAmount, kAuthCode, kRefNum, kTxnID,
  kGratuityEstValue,  // GratuityEst when the business type turns it on
  kGratuityValue,     // Gratuity when the business type turns it on
};

struct Item {
  std::string_view tag;
  Source source;
};

struct FieldSet {
  std::vector<std::string_view> actions;
  int v_suffix;  // -1 either, 0 without the V suffix, 1 with it
  std::vector<Item> items;
};

// The sets are tried in order and the first fit wins, so the two 5/10 entries must stay apart by
// v_suffix. The sets for actions 1 and 4/8 fill OriginalAuthAmount from kAmount, so that tag
// repeats the Amount; only the 5/10 set without the suffix reads the OriginalAuthAmount property.
const std::vector<FieldSet>& FieldSets() {
  using S = Source;
  static const std::vector<FieldSet> sets = {
      {{"1"}, -1,
       {{"Amount", S::kAmount}, {"Street", S::kStreet}, {"Ticket", S::kTicket},
        {"Zip", S::kZip}, {"OriginalAuthAmount", S::kAmount}, {"CVV2", S::kCVV2},
        {"ServerID", S::kServerID}, {"CardPresent", S::kCardPresent},
        {"GratuityEst", S::kGratuityEstValue}}},
      {{"2"}, -1,
       {{"Amount", S::kAmount}, {"Street", S::kStreet}, {"Ticket", S::kTicket},
        {"Zip", S::kZip}, {"ServerID", S::kServerID}, {"CardPresent", S::kCardPresent}}},
      {{"3", "6", "7"}, -1, {{"TxnID", S::kTxnID}}},
      {{"4", "8"}, -1,
       {{"Amount", S::kAmount}, {"Street", S::kStreet}, {"Ticket", S::kTicket},
        {"Zip", S::kZip}, {"CustCode", S::kCustCode}, {"Tax", S::kTax},
        {"OriginalAuthAmount", S::kAmount}, {"CVV2", S::kCVV2}, {"ServerID", S::kServerID},
        {"CardPresent", S::kCardPresent}, {"GratuityEst", S::kGratuityEstValue}}},
      {{"5", "10"}, 1,
       {{"Amount", S::kAmount}, {"Street", S::kStreet}, {"Ticket", S::kTicket},
        {"Zip", S::kZip}, {"CVV2", S::kCVV2}, {"ServerID", S::kServerID},
        {"CardPresent", S::kCardPresent}, {"Gratuity", S::kGratuityValue},
        {"AuthCode", S::kAuthCode}, {"RefNum", S::kRefNum}}},
      {{"5", "10"}, 0,
       {{"Amount", S::kAmount}, {"OriginalAuthAmount", S::kOriginalAuthAmount},
        {"Gratuity", S::kGratuityValue}, {"TxnID", S::kTxnID}}},
      {{"9"}, -1,
       {{"Amount", S::kAmount}, {"Street", S::kStreet}, {"Ticket", S::kTicket},
        {"Zip", S::kZip}, {"ServerID", S::kServerID}, {"CardPresent", S::kCardPresent},
        {"CustCode", S::kCustCode}, {"Tax", S::kTax}}},
  };
  return sets;
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set) {
    if (s == value) return true;
  }
  return false;
}

void AppendItem(std::string* out, std::string_view tag, std::string_view value) {
  out->push_back('[');
  out->append(tag);
  out->push_back(']');
  // Each pass copies up to and including the next "[", adds a second one, then drops that prefix:
  // "a[b]c" gives "a[[b]c", so a reader can tell a bracket inside a value from the start of the
  // next tag.
  for (size_t at; (at = value.find('[')) != std::string_view::npos; value.remove_prefix(at + 1)) {
    out->append(value.substr(0, at + 1)).push_back('[');
  }
  out->append(value);
}

}  // namespace

std::array<std::string*, 25> clsWxl::Texts() {
  return {&Sequence_, &Processor_, &TID_, &Action_, &Member_, &Card_, &Exp_, &Amount_, &Street_,
          &Ticket_, &Zip_, &CustCode_, &Tax_, &CVV2_, &ServerID_, &CardPresent_,
          &OriginalAuthAmount_, &GratuityEst_, &Gratuity_, &AuthCode_, &RefNum_, &TxnID_,
          &BusinessType_, &TransType_, &FilePath_};
}

void clsWxl::Clear() {
  for (std::string* p : Texts()) Wipe(*p);
  // TotalFits goes back to true so a failed sum on one row does not carry into the next.
  Total_ = Currency();
  TotalFits_ = true;
}

std::string clsWxl::BuildRecordText() {
  const std::string action = UCase(Action_);
  // Only the exact text "4" turns gratuities on. With any other business type both gratuity values
  // are empty, so action 10 with business type "1" writes an empty Gratuity item and its Total is
  // the Amount alone.
  const bool gratuity_on = BusinessType_ == "4";
  std::string gratuity_est =
      gratuity_on && OneOf(action, {"1", "4", "8"}) ? GratuityEst_ : std::string();
  std::string gratuity =
      gratuity_on && OneOf(action, {"5", "13", "14", "10"}) ? Gratuity_ : std::string();
  // This overwrites the Amount_ property itself, so it stays changed after the build. With
  // gratuities off it becomes empty and Total comes out 0.
  if (OneOf(action, {"5", "10"}) && TransType_ == "13") {
    Amount_ = gratuity;
    gratuity.clear();
  }

  // The text holds the card number: sized once for the most the items can
  // take (a value may be written twice, its "[" doubled), it never grows and
  // so never leaves an unwiped buffer behind.
  size_t values = 0;
  for (std::string* p : Texts()) values += p->size();
  std::string text;
  text.reserve(512 + 4 * values);
  AppendItem(&text, "WXLSequence", Sequence_);
  AppendItem(&text, "Processor", Processor_);
  AppendItem(&text, "TID", TID_);
  AppendItem(&text, "Action", Action_);
  AppendItem(&text, "Member", Member_);
  AppendItem(&text, "Card", Card_);
  AppendItem(&text, "Exp", Exp_);

  auto value_of = [&](Source s) -> const std::string& {
    switch (s) {
      case Source::kAmount: return Amount_;
      case Source::kStreet: return Street_;
      case Source::kTicket: return Ticket_;
      case Source::kZip: return Zip_;
      case Source::kCustCode: return CustCode_;
      case Source::kTax: return Tax_;
      case Source::kCVV2: return CVV2_;
      case Source::kServerID: return ServerID_;
      case Source::kCardPresent: return CardPresent_;
      case Source::kOriginalAuthAmount: return OriginalAuthAmount_;
      case Source::kAuthCode: return AuthCode_;
      case Source::kRefNum: return RefNum_;
      case Source::kTxnID: return TxnID_;
      case Source::kGratuityEstValue: return gratuity_est;
      case Source::kGratuityValue: return gratuity;
    }
    return gratuity;
  };
  // Actions with no entry, such as 11, 14 or R0, get the head alone, yet they still count toward
  // Total below.
  for (const FieldSet& set : FieldSets()) {
    bool action_matches = false;
    for (std::string_view a : set.actions) action_matches = action_matches || a == action;
    if (!action_matches) continue;
    // A v_suffix of -1 accepts either flag; 0 or 1 must equal HasVSuffix, which splits actions 5
    // and 10 into their two sets.
    if (set.v_suffix >= 0 && (set.v_suffix == 1) != HasVSuffix_) continue;
    for (const Item& item : set.items) AppendItem(&text, item.tag, value_of(item.source));
    break;
  }

  Total_ = Currency();
  // The sum uses the gratuity local, not Gratuity_. Action 5 with business type "4", Amount 10.00
  // and Gratuity 2.50 gives 1250 cents, while an empty gratuity adds nothing. Add's result is kept
  // in TotalFits.
  TotalFits_ = Currency::Add(Currency::Parse(gratuity), Currency::Parse(Amount_), &Total_);
  // Trimmed where it stands (it starts with a tag, so only its end can hold
  // blanks).
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

clsWxl::WriteStatus clsWxl::WriteRecord(CardData& card, WexlowOutput& out) {
  std::string text;
  // For other classes the text stays empty and Total is not touched, so it keeps whatever Clear or
  // an earlier build left.
  if (clsUtil::GetActionClass(Action_) == 0) text = BuildRecordText();
  int key_number = 0;
  // A ciphertext is never empty (padding makes at least one block), so an
  // empty one is a cipher that could not be keyed.
  const std::string cipher = card.EncryptData(text, key_number);
  // The plain text holds the card number and is wiped as soon as the ciphertext exists.
  Wipe(text);
  const std::string& key_field = card.gKeyManager().KeyIndex();
  // Both checks come before anything is appended, so a row without a usable key leaves the output
  // unchanged.
  if (cipher.empty() || key_field.size() != 5) return WriteStatus::kNotEnciphered;
  std::string line;
  line.reserve(2 + key_field.size() + cipher.size() + 2);
  line.append("#E").append(key_field).append(cipher).append("\r\n");
  return out.Append(line) ? WriteStatus::kWritten : WriteStatus::kNotWritten;
}

}  // namespace pellmark
