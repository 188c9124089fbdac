// The engine's export side: the Save command and the Wexlow writer.
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "cardprotect/wipe.h"
#include "exporter/core/cls_system.h"
#include "exporter/core/cls_wxl.h"
#include "exporter/core/wexlow_output.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {

// Where each column that the export reads stands in the rows: found by name
// once per row layout, then read by place.
class ExportColumns {
 public:
  enum Column {
    kNumber, kAction, kEncryptedCard, kExpDate, kMember, kAmount, kProcessor, kTID, kTicket, kTxnID,
    kGratuity, kStreet, kZip, kRef, kAuth, kBusinessType, kCIDNumber, kCount
  };

  // The field `column` of `row`: its text as DbValue::ToText gives it, and
  // whether it is Null. kDbItemNotFound when the row has no such column.
  DbError Text(const RowView& row, Column column, std::string* text, bool* is_null) {
    if (const RowView::Layout layout = row.layout(); layout != layout_) {
      layout_ = layout;
      for (size_t c = 0; c < kCount; ++c) index_[c] = row.FieldIndex(kNames[c]);
    }
    const int index = index_[column];
    if (index < 0) return DbError{kDbItemNotFound, "Item not found in this collection."};
    *is_null = !row.Text(index, text);
    return DbError{};
  }

 private:
  static constexpr std::array<std::string_view, kCount> kNames = {
      "Number", "Action", "EncryptedCard", "ExpDate", "Member", "Amount", "Processor", "TID", "Ticket",
      "TxnID", "Gratuity", "Street", "Zip", "Ref", "Auth", "Business_Type", "CID Number"};
  RowView::Layout layout_;
  std::array<int, kCount> index_{};
};

namespace {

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

// Reads the ticked rows of one table. They come in the order the tree was
// loaded in, that of their row ids, so each is first looked for as the row
// that follows the last one found: a whole table ticked is read in one walk.
// Only a row that is not next (a gap in the ticks, a row deleted or changed
// since the load) is looked up through the Number index.
class RowWalk {
 public:
  // Starts on the table `table_index` names; an error when `db` fails.
  DbError Start(Database* db, int table_index) {
    db_ = db;
    table_index_ = table_index;
    after_.reset();
    const std::string table = QuoteName(clsSystem::TableName(table_index));
    DbError e = db->RowIdName(table, &id_);
    if (e.cause == DbError::Cause::kNoRowIds) {
      // Such a table is only looked up, row by row.
      id_.clear();
      find_sql_ = clsSystem::TransactionByNumberQuery(table_index, "").sql;
      return DbError{};
    }
    if (!e.ok()) return e;
    // The row id comes last, so that the columns stand where they stand in
    // the table and keep their names.
    const std::string select = "SELECT *, " + id_ + " FROM " + table + " WHERE ";
    find_sql_ = select + "\"Number\" = ?";
    follow_sql_ = select + id_ + " > ? ORDER BY " + id_ + " LIMIT ?";
    return DbError{};
  }
  int table_index() const { return table_index_; }

  // Hands `take` the first row whose Number is `number`, if there is one.
  DbError Find(const std::string& number, const std::function<void(const RowView&)>& take) {
    return db_->ReadRows(find_sql_, {DbValue::Text(number)}, [&](const RowView& row) {
      Found(row);
      take(row);
      return false;  // a number names one transaction: the first row is it
    });
  }
  // Hands `take` the rows after the last one found, in order, at most
  // `most`, for as long as it takes them (returns true).
  DbError Follow(int64_t most, const std::function<bool(const RowView&)>& take) {
    if (!after_) return DbError{};
    return db_->ReadRows(follow_sql_, {DbValue::Integer(*after_), DbValue::Integer(most)}, [&](const RowView& row) {
      if (!take(row)) return false;
      Found(row);
      return true;
    });
  }

 private:
  void Found(const RowView& row) {
    if (!id_.empty()) after_ = row.Value(row.FieldCount() - 1).integer();
  }

  Database* db_ = nullptr;
  int table_index_ = 0;
  std::string id_;  // how the row id is named; empty when there is none
  std::string find_sql_, follow_sql_;
  std::optional<int64_t> after_;  // the row id of the last row found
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
  ExportColumns columns;  // where each column stands, kept from row to row
  std::string number_text;
  bool number_null = false;
  const std::optional<int> key = CardKey();
  RowWalk walk;
  int64_t count = 0;  // rows found, also the records' Sequence
  Currency total;
  for (int64_t i = 1; i <= n;) {
    size_t filled = 0;
    int error = 0;
    {
      const ReadBatch batch(db.get());
      const int64_t first = i;
      const auto room = [&] { return i <= n && filled < records.size() && (i == first || !batch.Over()); };
      // Item i: its number into numbers[filled], its table into `table`;
      // 0 or an error number.
      int table = 0;
      const auto item = [&]() -> int {
        if (static_cast<size_t>(i) >= items.size()) return kVbInvalidCall;
        if (!SplitItem(items[static_cast<size_t>(i)], &numbers[filled], &table)) return kVbInvalidCall;
        // No database: the first query fails like one on a closed connection.
        return db == nullptr || TableName(table).empty() ? kDbEngineError : 0;
      };
      // The row of item i, mapped while the engine holds it.
      const auto take = [&](const RowView& row) {
        clsWxl& record = records[filled];
        record.Clear();
        ++count;
        error = FillRecord(row, columns, key, count, output, &record);
        if (error == 0) ++filled;
      };
      // Takes the row a walk meets while it is item i's.
      const auto next = [&](const RowView& row) {
        if (!room() || (error = item()) != 0 || table != walk.table_index()) return false;
        if (!columns.Text(row, ExportColumns::kNumber, &number_text, &number_null).ok() || number_null ||
            number_text != numbers[filled]) {
          return false;
        }
        take(row);
        ++i;
        return error == 0;
      };
      const auto read = [&](const DbError& e, int table_index) {
        if (!e.ok()) {
          export_failure_ = ReadFailure(e, TableName(table_index));
          error = e.number;
        }
        return error == 0;
      };
      while (room()) {
        if (!read(walk.Follow(static_cast<int64_t>(records.size() - filled), next), walk.table_index()) ||
            !room()) {
          break;
        }
        // Item i is not the next row: it is looked up.
        if ((error = item()) != 0) break;
        if (table != walk.table_index() && !read(walk.Start(db.get(), table), table)) break;
        if (!read(walk.Find(numbers[filled], take), table)) break;
        ++i;
      }
    }
    if (view_ != nullptr) view_->SetProgressValue(static_cast<int>(i - 1));
    if (error != 0) return -error;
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

int clsSystem::FillRecord(const RowView& row, ExportColumns& columns, std::optional<int> key, int64_t sequence,
                          const std::string& output, clsWxl* record) const {
  std::string text;
  bool is_null = false;
  const auto field = [&](ExportColumns::Column column) { return columns.Text(row, column, &text, &is_null); };
  // The row's own action code, decoded; the override replaces it for the
  // record but never for the transaction type.
  if (DbError f = field(ExportColumns::kAction); !f.ok()) return f.number;
  std::string trans_type;
  if (!DecodeAction(text, &trans_type)) return kVbInvalidCall;
  std::string action_code = ActionCode_ == "*" ? trans_type : ActionCode_;

  // Card and expiry decipher under the database's key; one that does not
  // leaves its item empty.
  std::string card, exp;
  const WipeOnExit wipe_card(card), wipe_exp(exp);
  for (auto [column, plain] : {std::pair{ExportColumns::kEncryptedCard, &card}, std::pair{ExportColumns::kExpDate, &exp}}) {
    if (DbError f = field(column); !f.ok()) return f.number;
    if (is_null) continue;
    if (!key) return kVbTypeMismatch;
    *plain = card_.DecryptData(TrimView(text), int{*key});
  }
  if (DbError f = field(ExportColumns::kMember); !f.ok()) return f.number;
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
    ExportColumns::Column column;
    bool amount;  // formatted "######.00"
    void (clsWxl::*set)(std::string_view);
    const std::string* override_value;  // "*" takes the row's value
  };
  const Mapping mappings[] = {
      {ExportColumns::kAmount, true, &clsWxl::setAmount, nullptr},
      {ExportColumns::kProcessor, false, &clsWxl::setProcessor, &Processor_},
      {ExportColumns::kTID, false, &clsWxl::setTID, &TID_},
      {ExportColumns::kTicket, false, &clsWxl::setTicket, nullptr},
      {ExportColumns::kTxnID, false, &clsWxl::setTxnID, nullptr},
      {ExportColumns::kGratuity, true, &clsWxl::setGratuity, nullptr},
      {ExportColumns::kStreet, false, &clsWxl::setStreet, nullptr},
      {ExportColumns::kZip, false, &clsWxl::setZip, nullptr},
      {ExportColumns::kRef, false, &clsWxl::setRefNum, nullptr},
      {ExportColumns::kAuth, false, &clsWxl::setAuthCode, nullptr},
      {ExportColumns::kBusinessType, false, &clsWxl::setBusinessType, nullptr},
      {ExportColumns::kCIDNumber, false, &clsWxl::setCustCode, nullptr},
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
