// The engine's database side: opening a database, the transaction query and
// tree, and the details of one transaction.
#include <cctype>
#include <functional>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "cardprotect/card_mask.h"
#include "exporter/core/cls_system.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr char kSelectedFileNotFound[] = "The Selected File Can Not Be Found";
constexpr char kFailedToOpen[] = "Failed To Open Selected Database";

// A date text read month, day, year: three runs of digits with anything
// else between; a two-digit year falls in 1930 to 2029. nullopt when it is
// not a calendar date.
std::optional<std::string> IsoDate(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int n = 0;
  size_t i = 0;
  while (i < text.size() && n < 3) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (digits[n] >= 4) return std::nullopt;
      parts[n] = parts[n] * 10 + (text[i] - '0');
      ++digits[n];
      ++i;
    }
    ++n;
  }
  if (n != 3) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  int month = parts[0], day = parts[1], year = parts[2];
  if (digits[2] <= 2) year += year < 30 ? 2000 : 1900;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return std::nullopt;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return std::string(buf);
}

// The distinct values of one filter column, each once as InArray tells them
// apart, in the order first met and trimmed.
class DistinctValues {
 public:
  void Add(const std::string& text) {
    // A text met before was settled then; a million rows repeat a few values.
    if (!met_.insert(text).second) return;
    if (!clsUtil::InArray(values_, text)) values_.push_back(Trim(text));
  }
  // The values that are not empty.
  std::vector<std::string> Values() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < values_.size(); ++i) {
      if (!values_[i].empty()) out.push_back(values_[i]);
    }
    return out;
  }

 private:
  // An empty placeholder first, so that a blank value is found and never added.
  std::vector<std::string> values_ = std::vector<std::string>(1);
  std::unordered_set<std::string> met_;
};

// Takes the rows of the shown table into the tree as they are read, and
// gathers the values of the three filter columns.
class TreeFill {
 public:
  // The rows handed over next belong to this table; its node comes with the
  // first of them.
  void StartTable(std::string name, int table_index) {
    name_ = std::move(name);
    table_index_ = table_index;
    started_ = false;
  }
  bool Row(const RowView& row) {
    if (!started_) tree_.AddTable(name_, table_index_);
    started_ = true;
    row.Text(0, &text_);
    tree_.AddRow(text_);
    ++matches_;
    static const char* const kFilterColumns[] = {"Processor", "Action", "Result"};
    for (size_t f = 0; f < values_.size(); ++f) {
      bool is_null = false;
      if (fields_.Text(row, kFilterColumns[f], &text_, &is_null).ok() && !is_null) values_[f].Add(text_);
    }
    return true;
  }

  int64_t Matches() const { return matches_; }
  TransactionTree TakeTree() { return std::move(tree_); }
  // The values for filter list 1 Processor, 2 Action Code, 3 Result.
  std::vector<std::string> FilterValues(int list) const { return values_[static_cast<size_t>(list - 1)].Values(); }

 private:
  TransactionTree tree_;
  std::string name_;
  int table_index_ = 0;
  bool started_ = false;
  int64_t matches_ = 0;
  RowFields fields_;
  std::string text_;  // kept from row to row, so a value costs no allocation
  std::array<DistinctValues, 3> values_;
};

}  // namespace

void clsSystem::SplitPath(std::string_view path, std::string* folder, std::string* file) const {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return;
  *folder = std::string(path.substr(0, slash + 1));
  *file = std::string(path.substr(slash + 1));
}

std::unique_ptr<Database> clsSystem::OpenDatabaseFile(std::string_view path, bool ask) {
  if (!ask && !FileExists(Trim(path))) ask = true;
  for (;;) {
    std::string chosen = ask ? (view_ ? view_->ShowFileDialog(kOpenDatabaseDialog) : "")
                             : Trim(path);
    chosen = Trim(chosen);
    if (chosen.empty()) return nullptr;
    SplitPath(chosen, &DataBasePath_, &DatabaseFile_);
    const std::string full = DataBasePath_ + DatabaseFile_;
    if (!FileExists(full)) {
      if (view_ == nullptr || !view_->AskRetryCancel(kSelectedFileNotFound)) return nullptr;
      continue;
    }
    // An empty file would open as an empty database; it holds none.
    std::error_code ec;
    const bool empty = std::filesystem::file_size(full, ec) == 0 && !ec;
    std::unique_ptr<Database> db;
    if (empty || !Database::Open(full, &db).ok() || db == nullptr) {
      if (view_ != nullptr) view_->ShowError(kFailedToOpen);
      return nullptr;
    }
    setDatabaseOpen(true);
    if (view_ != nullptr) view_->EnableSave();
    AddRecentFile(full);
    UpdateRecentMenu();
    return db;
  }
}

std::unique_ptr<Recordset> clsSystem::GetRecordset(Database& db, const Query& query,
                                                   DbError* error) {
  std::unique_ptr<Recordset> rs;
  DbError e = db.OpenRecordset(query.sql, query.params, &rs);
  if (error != nullptr) *error = e;
  if (!e.ok()) return nullptr;
  return rs;
}

Query clsSystem::TransactionByNumberQuery(int table_index, std::string_view number) {
  // The column itself on the left, so the lookup goes through its index; a
  // text value compares as text in a text column.
  return {"SELECT * FROM " + QuoteName(TableName(table_index)) + " WHERE \"Number\" = ?",
          {DbValue::Text(std::string(number))}};
}

std::string clsSystem::BuildFilterClause(int list, std::string_view column, int kind,
                                         std::vector<DbValue>* params) const {
  if (view_ == nullptr) return "";
  std::string joined;
  for (const std::string& item : view_->CheckedFilterItems(list)) {
    if (!joined.empty()) joined += " OR ";
    if (kind == 2) {
      joined += QuoteName(column) + " = ?";
      params->push_back(DbValue::Real(Val(item)));
    } else {
      joined += QuoteName(column) + " = ? COLLATE NOCASE";
      params->push_back(DbValue::Text(item));
    }
  }
  if (joined.empty()) return "";
  return " AND (" + joined + ")";
}

std::string clsSystem::FilterCondition(std::vector<DbValue>* params) const {
  std::optional<std::string> start = IsoDate(StartDate_);
  std::optional<std::string> end = IsoDate(EndDate_);
  if (!start || !end) return "";
  std::string condition = "date(\"Date\") >= ? AND date(\"Date\") <= ?";
  params->push_back(DbValue::Text(*start));
  params->push_back(DbValue::Text(*end));
  condition += BuildFilterClause(1, "Processor", 1, params);
  condition += BuildFilterClause(2, "Action", 2, params);
  condition += BuildFilterClause(3, "Result", 1, params);
  // TxnID compares as text, so that 10 sorts before 9.
  condition += " AND CAST(\"TxnID\" AS TEXT) >= ? COLLATE NOCASE"
               " AND CAST(\"TxnID\" AS TEXT) <= ? COLLATE NOCASE";
  params->push_back(DbValue::Text(TxnidMin_));
  params->push_back(DbValue::Text(TxnidMax_));
  return condition;
}

Query clsSystem::BuildQuery(int table_index) const {
  Query q{"SELECT * FROM " + QuoteName(TableName(table_index)), {}};
  const std::string condition = FilterCondition(&q.params);
  if (!condition.empty()) q.sql += " WHERE " + condition;
  return q;
}

int clsSystem::LoadTransactionTree(std::string_view path) {
  if (view_ == nullptr) return kDbEngineError;
  // A running export or load owns the engine; this load follows it.
  if (busy_) {
    pending_requery_ = std::string(path);
    return kDbEngineError;
  }
  int result = 0;
  {
    BusyScope busy(busy_);
    result = LoadTree(path);
  }
  RunPendingLoad();
  return result;
}

void clsSystem::RunPendingLoad() {
  // Filter edits made while the run went on were held back; the tree
  // follows them now.
  if (!pending_requery_) return;
  const std::string path = std::move(*pending_requery_);
  pending_requery_.reset();
  LoadTransactionTree(path);
}

void clsSystem::WaitPatiently(Database& db) {
  db.SetBusyWait(read_wait_ms_, [this] {
    if (view_ != nullptr) view_->Yield();
  });
}

std::string clsSystem::ReadFailure(const DbError& error, std::string_view table) {
  std::string why;
  if (error.number == kDbLocked) {
    why = "another program kept it busy for too long.";
  } else if (error.cause == DbError::Cause::kDamaged) {
    why = "it is damaged.";
  } else if (error.cause == DbError::Cause::kNoRowIds) {
    why = "its " + std::string(table) + " table cannot be read row by row.";
  } else if (error.number == kDbTableNotFound || error.number == kDbNotADatabase ||
             error.description.rfind("no such column", 0) == 0) {
    why = "it is not a Tillora database (" + error.description + ").";
  } else {
    why = error.description;
  }
  return "The Database Could Not Be Read: " + why;
}

int clsSystem::LoadTree(std::string_view path) {
  // The bar's steps while the shown table is walked.
  constexpr int kProgressSteps = 1000;
  view_->SetTreeNodes({});
  std::unique_ptr<Database> db = OpenDatabaseFile(path, Trim(path).empty());
  view_->SetProgressValue(0);
  view_->SetStatusText(2, "");
  TreeFill fill;
  int error = 0;
  std::string failure;  // why the database could not be read
  auto finish = [&]() {
    // A part of the rows would pass for all of them.
    if (!failure.empty()) fill = TreeFill();
    view_->SetTreeNodes(fill.TakeTree());
    view_->SetProgressValue(0);
    view_->SetStatusText(1, std::to_string(fill.Matches()) + " Matching Transactions ");
    if (!failure.empty()) view_->ShowError(failure);
    return error;
  };
  if (db == nullptr) return finish();
  WaitPatiently(*db);

  clsKeyManager& keys = card_.gKeyManager();
  keys.LoadKey(0);  // a failed load shows later as card fields that decipher to ""
  keys.setActiveKeyIndex(keys.KeyIndex());

  DbError e;
  std::unique_ptr<Recordset> rs = GetRecordset(*db, {"SELECT \"KeyNum\" FROM \"System\"", {}}, &e);
  if (rs == nullptr) {
    error = e.number;
    failure = ReadFailure(e, "System");
    return finish();
  }
  DbValue key_num;
  if (rs->Eof() || !rs->Field("KeyNum", &key_num).ok() || key_num.IsNull()) {
    error = kDbNoCurrentRecord;
    return finish();
  }
  setKeyNum(key_num.ToText());

  std::vector<DbValue> params;
  const std::string condition = FilterCondition(&params);
  view_->SetProgressRange(kProgressSteps);
  for (int t = 1; t <= kTableCount; ++t) {
    // Only Trans is shown; the other tables' rows are read no further.
    const bool shown = UCase(TableName(t)) == "TRANS";
    fill.StartTable(TableName(t), t);
    const auto progress = [&](double done) {
      view_->SetProgressValue(static_cast<int>(done * kProgressSteps));
      view_->Yield();
    };
    e = db->ScanTable(
        QuoteName(TableName(t)), condition, params, [&](const RowView& row) { return shown && fill.Row(row); },
        shown ? std::function<void(double)>(progress) : std::function<void(double)>());
    if (!e.ok()) {
      error = e.number;
      failure = ReadFailure(e, TableName(t));
      return finish();
    }
  }

  if (!ReloadFilters_) {
    ReloadFilters_ = view_->FilterItemCount(1) == 0 && view_->FilterItemCount(2) == 0 &&
                     view_->FilterItemCount(3) == 0;
  }
  if (ReloadFilters_) {
    for (int list = 1; list <= 3; ++list) view_->FillFilterList(list, fill.FilterValues(list));
    ReloadFilters_ = false;
  }
  return finish();
}

void clsSystem::ShowTransaction(const TreeNode& node) {
  if (IsTableNode(node) || node.tag.empty()) return;
  std::unique_ptr<Database> db = OpenDatabaseFile(DataBasePath_ + DatabaseFile_, false);
  if (db == nullptr) return;
  const int table_index = node.tag.back() - '0';
  if (TableName(table_index).empty()) return;
  std::unique_ptr<Recordset> rs =
      GetRecordset(*db, TransactionByNumberQuery(table_index, Trim(node.text)));
  if (rs == nullptr || rs->Eof()) return;
  ShowTransactionDetails(*rs, table_index);
}

int clsSystem::KeyNumber(bool* ok) const {
  *ok = IsNumeric(KeyNum_);
  double v = Val(KeyNum_);
  if (v < -32768.5 || v >= 32767.5) *ok = false;
  return *ok ? static_cast<int>(v < 0 ? v - 0.5 : v + 0.5) : 0;
}

void clsSystem::ShowTransactionDetails(const Recordset& rs, int table_index) {
  (void)table_index;  // every table keeps the card in the same column
  std::array<std::string, 10> labels;
  auto show = [&]() {
    if (view_ != nullptr) view_->SetTransactionData(labels);
  };
  auto fill = [&](size_t label, const char* column) {
    DbValue v;
    if (clsUtil::FieldExists(rs, column) && rs.Field(column, &v).ok() && !v.IsNull()) {
      labels[label] = Trim(v.ToText());
    }
  };
  static const char* const kFirst[] = {"Number", "TxnID", "Date", "Action", "Time"};
  for (size_t i = 0; i < 5; ++i) fill(i, kFirst[i]);

  DbValue card;
  if (!rs.Field("EncryptedCard", &card).ok()) return show();
  if (!card.IsNull()) {
    bool ok = false;
    int key = KeyNumber(&ok);
    if (!ok) return show();
    std::string plain = card_.DecryptData(Trim(card.ToText()), key);
    labels[5] = MaskCardNumber(plain);
  }
  static const char* const kLast[] = {"Processor", "Member", "TID", "Result"};
  for (size_t i = 0; i < 4; ++i) fill(6 + i, kLast[i]);
  show();
}

}  // namespace pellmark
