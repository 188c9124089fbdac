// The engine's export side: the Save command and the Wexlow writer.
#include <filesystem>
#include <system_error>

#include "exporter/core/cls_system.h"
#include "exporter/core/cls_wxl.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr char kFolderNotFound[] = "The Selected Folder Can Not Be Found.";
constexpr int kVbInvalidCall = 5;
constexpr int kVbTypeMismatch = 13;

// Marks the engine busy for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// An action value of four characters is two character codes in decimal
// ("4950" is "12"); other lengths stand as they are. False when a code is
// not a character.
bool DecodeAction(std::string text, std::string* out) {
  if (text.size() != 4) {
    *out = text;
    return true;
  }
  out->clear();
  for (size_t i = 0; i < 4; i += 2) {
    double code = Val(text.substr(i, 2));
    if (code < 0 || code > 255) return false;
    out->push_back(static_cast<char>(static_cast<unsigned char>(code)));
  }
  return true;
}

// A field's value as text; Null gives "". The error is the field's lookup
// (kDbItemNotFound for a column the table lacks).
DbError FieldText(const Recordset& rs, const char* column, std::string* text, bool* is_null) {
  DbValue v;
  DbError e = rs.Field(column, &v);
  if (!e.ok()) return e;
  *is_null = v.IsNull();
  *text = v.ToText();
  return e;
}

}  // namespace

void clsSystem::ExportToWexlow() {
  if (busy_ || view_ == nullptr) return;
  for (;;) {
    std::string chosen = Trim(view_->ShowFileDialog(kSaveWexlowDialog));
    if (chosen.empty()) return;
    SplitPath(chosen, &WexlowPath_, &WexlowFile_);
    if (FolderExists(WexlowPath_)) break;
    if (!view_->AskRetryCancel(kFolderNotFound)) return;
  }
  std::vector<std::string> items = GetCheckedItems(view_->TreeNodes());
  view_->SetStatusText(2, "Processing Transactions...");
  int64_t result = WriteWexlowRecords(items);
  view_->SetStatusText(2, RecordCount_ + " Records Written To File.");
  view_->ShowResults();
  if (result == -kDbItemNotFound) {
    view_->ShowError(std::string("This database version is not supported by ") + kProgramTitle);
  }
}

int64_t clsSystem::WriteWexlowRecords(const std::vector<std::string>& items) {
  BusyScope busy(busy_);
  int64_t count = 0;    // rows found, also the records' Sequence
  int64_t written = 0;  // lines in the file
  Currency total;
  const std::string output = WexlowPath_ + WexlowFile_;

  std::unique_ptr<Database> db = OpenDatabaseFile(DataBasePath_ + DatabaseFile_, false);
  if (FileExists(output)) DeleteFile(output);
  const int64_t n = items.empty() ? 0 : static_cast<int64_t>(Val(items[0]));
  if (view_ != nullptr) view_->SetProgressRange(static_cast<int>(n == 0 ? 1 : n));

  clsWxl record;
  // Also a run that an error ends reports the lines it did write: they stay
  // in the file.
  auto settle = [&]() {
    setRecordCount(std::to_string(written));
    setTotalAmount(Format(total, "#######0.00"));
  };
  auto fail = [&](int number) -> int64_t {
    settle();
    return -static_cast<int64_t>(number);
  };
  for (int64_t i = 1; i <= n; ++i) {
    if (static_cast<size_t>(i) >= items.size()) return fail(kVbInvalidCall);
    const std::string& item = items[static_cast<size_t>(i)];
    size_t bar = item.rfind('|');
    if (bar == std::string::npos) return fail(kVbInvalidCall);
    const std::string number = item.substr(0, bar);
    const std::string table = TableName(static_cast<int>(Val(item.substr(bar + 1))));
    if (view_ != nullptr) view_->SetProgressValue(static_cast<int>(i));
    // No database: the first query fails like one on a closed connection.
    if (db == nullptr || table.empty()) return fail(kDbEngineError);
    DbError e;
    std::unique_ptr<Recordset> rs = GetRecordset(
        *db,
        {"SELECT * FROM " + QuoteName(table) + " WHERE CAST(\"Number\" AS TEXT) = ?",
         {DbValue::Text(number)}},
        &e);
    if (rs == nullptr) return fail(e.number);
    if (rs->Eof()) continue;
    ++count;
    if (view_ != nullptr) view_->Yield();

    // The row's own action code, decoded; the override replaces it for the
    // record but never for the transaction type.
    std::string action_column;
    bool is_null = false;
    if (DbError f = FieldText(*rs, "Action", &action_column, &is_null); !f.ok()) {
      return fail(f.number);
    }
    std::string trans_type;
    if (!DecodeAction(action_column, &trans_type)) return fail(kVbInvalidCall);
    std::string action_code = ActionCode_ == "*" ? trans_type : ActionCode_;

    bool ok = false;
    std::string card, exp, member, text;
    if (DbError f = FieldText(*rs, "EncryptedCard", &text, &is_null); !f.ok()) return fail(f.number);
    if (!is_null) {
      int key = KeyNumber(&ok);
      if (!ok) return fail(kVbTypeMismatch);
      card = card_.DecryptData(Trim(text), key);
    }
    if (DbError f = FieldText(*rs, "ExpDate", &text, &is_null); !f.ok()) return fail(f.number);
    if (!is_null) {
      int key = KeyNumber(&ok);
      if (!ok) return fail(kVbTypeMismatch);
      exp = card_.DecryptData(Trim(text), key);
    }
    if (DbError f = FieldText(*rs, "Member", &text, &is_null); !f.ok()) return fail(f.number);
    member = Trim(text);

    record.Clear();
    const bool v_suffix = !action_code.empty() && (action_code.back() == 'V' || action_code.back() == 'v');
    record.setHasVSuffix(v_suffix);
    if (v_suffix) action_code.pop_back();

    record.setFilePath(output);
    record.setSequence(std::to_string(count));
    record.setAction(action_code);
    record.setTransType(trans_type);
    // Each of the rest: column, how its text is formed, where it goes.
    struct Mapping {
      const char* column;
      bool amount;  // formatted "######.00"
      void (clsWxl::*set)(std::string_view);
      const std::string* override_value;  // "*" takes the row's value
    };
    const Mapping mappings[] = {
        {"Amount", true, &clsWxl::setAmount, nullptr},
        {"Processor", false, &clsWxl::setProcessor, &Processor_},
        {"TID", false, &clsWxl::setTID, &TID_},
        {"Ticket", false, &clsWxl::setTicket, nullptr},
        {"TxnID", false, &clsWxl::setTxnID, nullptr},
        {"Gratuity", true, &clsWxl::setGratuity, nullptr},
        {"Street", false, &clsWxl::setStreet, nullptr},
        {"Zip", false, &clsWxl::setZip, nullptr},
        {"Ref", false, &clsWxl::setRefNum, nullptr},
        {"Auth", false, &clsWxl::setAuthCode, nullptr},
        {"Business_Type", false, &clsWxl::setBusinessType, nullptr},
        {"CID Number", false, &clsWxl::setCustCode, nullptr},
    };
    if (!card.empty()) record.setCard(card);
    if (!exp.empty()) record.setExp(exp);
    if (!member.empty()) record.setMember(member);
    for (const Mapping& m : mappings) {
      std::string value;
      if (m.override_value != nullptr && *m.override_value != "*") {
        (record.*m.set)(*m.override_value);
        continue;
      }
      if (DbError f = FieldText(*rs, m.column, &text, &is_null); !f.ok()) return fail(f.number);
      if (!is_null) {
        value = m.amount ? Format(Currency::Parse(Trim(text)), "######.00") : Trim(text);
      }
      (record.*m.set)(value);
    }
    // A line that cannot be written ends the run rather than being counted.
    if (!record.WriteRecord(card_)) return fail(kVbPathFileAccess);
    ++written;
    total += record.Total();
  }
  settle();
  return count;
}

}  // namespace pellmark
