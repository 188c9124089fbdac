// The engine's export side: the Save command and the Wexlow writer.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cardprotect/wipe.h"
#include "exporter/core/cls_system.h"
#include "exporter/core/cls_wxl.h"
#include "exporter/core/wexlow_output.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

using namespace std::string_view_literals;

constexpr char kFolderNotFound[] = "The Selected Folder Can Not Be Found.";
constexpr char kNotWritten[] = "The Wexlow File Could Not Be Written.";
constexpr int kVbInvalidCall = 5;
constexpr int kVbOverflow = 6;
constexpr int kVbTypeMismatch = 13;

// A run reads its rows in short read transactions: one lock and one check
// of the database file per batch of rows rather than per row. A batch ends
// after its rows or its time, whichever comes first, and only reads: what
// is read is enciphered and written after the batch has let go, so that the
// payment product, which may want to write meanwhile, waits for the reads
// alone, however slow the machine or the disk.
class ReadBatch {
 public:
  static constexpr size_t kRows = 500;
  static constexpr auto kLongest = std::chrono::milliseconds(25);

  explicit ReadBatch(Database* db) : db_(db), open_(db != nullptr && db->Execute("BEGIN", {}).ok()) {}
  ~ReadBatch() {
    if (open_) db_->Execute("COMMIT", {});
  }
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;

  bool Over() const { return std::chrono::steady_clock::now() - begun_ >= kLongest; }

 private:
  Database* const db_;
  const bool open_;
  const std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// Splits an export item, "<number>|<table index>", at its last bar; false
// when it has none.
bool SplitItem(const std::string& item, std::string* number, int* table_index) {
  const size_t bar = item.rfind('|');
  if (bar == std::string::npos) return false;
  *number = item.substr(0, bar);
  *table_index = static_cast<int>(Val(item.substr(bar + 1)));
  return true;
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

}  // namespace

void clsSystem::ExportToWexlow() {
  if (busy_ || view_ == nullptr) return;
  // A place that failed is not kept: the next Save starts where the last
  // export went, under the name it went by.
  const std::string worked_path = WexlowPath_;
  const std::string worked_file = WexlowFile_;
  const auto restore = [&] {
    WexlowPath_ = worked_path;
    WexlowFile_ = worked_file;
  };
  for (;;) {
    std::string chosen = Trim(view_->ShowFileDialog(kSaveWexlowDialog));
    if (chosen.empty()) return;
    SplitPath(chosen, &WexlowPath_, &WexlowFile_);
    if (FolderExists(WexlowPath_)) break;
    if (!view_->AskRetryCancel(kFolderNotFound)) return restore();
  }
  std::vector<std::string> items = GetCheckedItems(view_->TreeNodes());
  view_->SetStatusText(2, "Processing Transactions...");
  int64_t result = WriteWexlowRecords(items);
  view_->SetStatusText(2, RecordCount_ + " Records Written To File.");
  if (result < 0) {
    restore();
    view_->SetProgressValue(0);
  }
  // A run that failed for a reason the user can be told shows that reason
  // alone: its empty results would only hide it.
  std::string error;
  if (result == -kDbItemNotFound) {
    error = std::string("This database version is not supported by ") + kProgramTitle;
  } else if (!export_failure_.empty()) {
    error = std::string(kNotWritten) + "\n" + export_failure_;
  }
  if (error.empty()) {
    view_->ShowResults();
  } else {
    view_->ShowError(error);
  }
}

int64_t clsSystem::WriteWexlowRecords(const std::vector<std::string>& items) {
  int64_t result = 0;
  {
    BusyScope busy(busy_);
    result = WriteRecords(items);
  }
  RunPendingLoad();
  return result;
}

int64_t clsSystem::WriteRecords(const std::vector<std::string>& items) {
  export_failure_.clear();
  // Until a run is committed, its file is not on disk: it shows nothing.
  setRecordCount("0");
  setTotalAmount(Format(Currency(), "#######0.00"));
  const std::string output = WexlowPath_ + WexlowFile_;
  std::unique_ptr<Database> db = OpenDatabaseFile(DataBasePath_ + DatabaseFile_, false);
  if (db != nullptr) WaitPatiently(*db);
  WexlowOutput out(output);
  if (!out.Open()) {
    export_failure_ = out.Error();
    return -kVbPathFileAccess;
  }
  const int64_t n = items.empty() ? 0 : static_cast<int64_t>(Val(items[0]));
  if (view_ != nullptr) view_->SetProgressRange(static_cast<int>(n == 0 ? 1 : n));

  // One batch of rows read, each with the number it was asked for by.
  std::vector<clsWxl> records(ReadBatch::kRows);
  std::vector<std::string> numbers(ReadBatch::kRows);
  RowFields fields;  // where each column stands, kept from row to row
  const std::optional<int> key = CardKey();
  int64_t count = 0;  // rows found, also the records' Sequence
  Currency total;
  for (int64_t i = 1; i <= n;) {
    size_t filled = 0;
    {
      const ReadBatch batch(db.get());
      for (int64_t first = i; i <= n && filled < records.size() && (i == first || !batch.Over()); ++i) {
        if (static_cast<size_t>(i) >= items.size()) return -kVbInvalidCall;
        int table_index = 0;
        if (!SplitItem(items[static_cast<size_t>(i)], &numbers[filled], &table_index)) return -kVbInvalidCall;
        if (view_ != nullptr) view_->SetProgressValue(static_cast<int>(i));
        // No database: the first query fails like one on a closed connection.
        if (db == nullptr || TableName(table_index).empty()) return -kDbEngineError;
        const Query query = TransactionByNumberQuery(table_index, numbers[filled]);
        bool found = false;
        int fill_error = 0;
        clsWxl& record = records[filled];
        record.Clear();
        // The row is mapped while the engine holds it.
        const DbError e = db->ReadRows(query.sql, query.params, [&](const RowView& row) {
          found = true;
          fill_error = FillRecord(row, fields, key, count + 1, output, &record);
          return false;  // a number names one transaction: the first row is it
        });
        if (!e.ok()) {
          export_failure_ = ReadFailure(e, TableName(table_index));
          return -e.number;
        }
        if (!found) continue;
        ++count;
        if (fill_error != 0) return -fill_error;
        ++filled;
      }
    }
    for (size_t k = 0; k < filled; ++k) {
      if (view_ != nullptr) view_->Yield();
      clsWxl& record = records[k];
      switch (record.WriteRecord(card_, out)) {
        case clsWxl::WriteStatus::kWritten:
          break;
        case clsWxl::WriteStatus::kNotEnciphered:
          export_failure_ = "Transaction " + numbers[k] + " could not be enciphered: no usable card-data key.";
          return -kVbInvalidCall;
        case clsWxl::WriteStatus::kNotWritten:
          export_failure_ = out.Error();
          return -kVbPathFileAccess;
      }
      if (!record.TotalFits() || !Currency::Add(total, record.Total(), &total)) {
        export_failure_ = "Transaction " + numbers[k] + ": the amounts are too large to total.";
        return -kVbOverflow;
      }
      record.Clear();  // its plain card number goes at once
    }
  }
  if (!out.Commit()) {
    export_failure_ = out.Error();
    return -kVbPathFileAccess;
  }
  setRecordCount(std::to_string(out.Lines()));
  setTotalAmount(Format(total, "#######0.00"));
  return count;
}

std::optional<int> clsSystem::CardKey() const {
  bool ok = false;
  const int key = KeyNumber(&ok);
  return ok ? std::optional<int>(key) : std::nullopt;
}

int clsSystem::FillRecord(const RowView& row, RowFields& fields, std::optional<int> key, int64_t sequence,
                          const std::string& output, clsWxl* record) const {
  std::string text;
  bool is_null = false;
  const auto field = [&](std::string_view column) { return fields.Text(row, column, &text, &is_null); };
  // The row's own action code, decoded; the override replaces it for the
  // record but never for the transaction type.
  if (DbError f = field("Action"sv); !f.ok()) return f.number;
  std::string trans_type;
  if (!DecodeAction(text, &trans_type)) return kVbInvalidCall;
  std::string action_code = ActionCode_ == "*" ? trans_type : ActionCode_;

  // Card and expiry decipher under the database's key; one that does not
  // leaves its item empty.
  std::string card, exp;
  const WipeOnExit wipe_card(card), wipe_exp(exp);
  for (auto [column, plain] : {std::pair{"EncryptedCard"sv, &card}, std::pair{"ExpDate"sv, &exp}}) {
    if (DbError f = field(column); !f.ok()) return f.number;
    if (is_null) continue;
    if (!key) return kVbTypeMismatch;
    *plain = card_.DecryptData(TrimView(text), int{*key});
  }
  if (DbError f = field("Member"sv); !f.ok()) return f.number;
  const std::string member = Trim(text);

  const bool v_suffix = !action_code.empty() && (action_code.back() == 'V' || action_code.back() == 'v');
  record->setHasVSuffix(v_suffix);
  if (v_suffix) action_code.pop_back();
  record->setFilePath(output);
  record->setSequence(std::to_string(sequence));
  record->setAction(action_code);
  record->setTransType(trans_type);
  if (!card.empty()) record->setCard(card);
  if (!exp.empty()) record->setExp(exp);
  if (!member.empty()) record->setMember(member);
  // Each of the rest: column, how its text is formed, where it goes.
  struct Mapping {
    std::string_view column;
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
  for (const Mapping& m : mappings) {
    if (m.override_value != nullptr && *m.override_value != "*") {
      (record->*m.set)(*m.override_value);
      continue;
    }
    if (DbError f = field(m.column); !f.ok()) return f.number;
    // Null reads as "", and each property trims what it is given.
    (record->*m.set)(m.amount && !is_null ? Format(Currency::Parse(TrimView(text)), "######.00") : text);
  }
  return 0;
}

}  // namespace pellmark
