// The export engine: Skelmet's whole state (settings, filter bounds, the open
// database's folder and file, the card key number, the last export's
// results) and its operations: reading and writing the settings, the recent
// databases, opening a database, the transaction query and tree, the details
// of one transaction, and the export to a Wexlow file.
//
// The engine reaches the main window only through the ExporterView it is
// given (setView); every operation that shows something needs one. Paths use
// "/" as the folder separator; folders end in "/".
#ifndef PELLMARK_EXPORTER_CORE_CLS_SYSTEM_H_
#define PELLMARK_EXPORTER_CORE_CLS_SYSTEM_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_util.h"
#include "exporter/core/cls_wxl.h"
#include "exporter/core/exporter_view.h"
#include "platform/dao.h"
#include "platform/vb.h"

namespace pellmark {

// A calendar day.
class ExportColumns;

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// A statement with its values, bound to the "?" placeholders in order.
struct Query {
  std::string sql;
  std::vector<DbValue> params;
};

class clsSystem {
 public:
  using Clock = std::function<CalendarDate()>;

  // Titles and texts the user sees.
  static constexpr char kProgramTitle[] = "Tillora Skelmet";
  static constexpr int kTableCount = 5;

  // `card` is the program's card-data protection and must outlive the
  // engine. `app_folder` is the program folder (the settings file lies
  // there); `today` gives the current date (the system clock when empty).
  clsSystem(CardData& card, std::string app_folder, Clock today = {});
  clsSystem(const clsSystem&) = delete;
  clsSystem& operator=(const clsSystem&) = delete;

  // The main window; must outlive its use. Not owned.
  void setView(ExporterView* view) { view_ = view; }
  ExporterView* View() const { return view_; }

#define PELLMARK_SYSTEM_TEXT(Name)                             \
  const std::string& Name() const { return Name##_; }          \
  void set##Name(std::string_view value) { Name##_ = Trim(value); }
  PELLMARK_SYSTEM_TEXT(RecordCount)
  PELLMARK_SYSTEM_TEXT(TotalAmount)
  PELLMARK_SYSTEM_TEXT(KeyNum)
  PELLMARK_SYSTEM_TEXT(ActionCode)
  PELLMARK_SYSTEM_TEXT(Processor)
  PELLMARK_SYSTEM_TEXT(TID)
  PELLMARK_SYSTEM_TEXT(User)
  PELLMARK_SYSTEM_TEXT(TxnidMin)
  PELLMARK_SYSTEM_TEXT(TxnidMax)
  PELLMARK_SYSTEM_TEXT(StartDate)
  PELLMARK_SYSTEM_TEXT(EndDate)
  PELLMARK_SYSTEM_TEXT(WexlowFile)
  PELLMARK_SYSTEM_TEXT(DatabaseFile)
  PELLMARK_SYSTEM_TEXT(DataBasePath)
  PELLMARK_SYSTEM_TEXT(AppPath)
  PELLMARK_SYSTEM_TEXT(WexlowPath)
#undef PELLMARK_SYSTEM_TEXT
  bool ReloadFilters() const { return ReloadFilters_; }
  void setReloadFilters(bool value) { ReloadFilters_ = value; }
  bool DatabaseOpen() const { return DatabaseOpen_; }
  void setDatabaseOpen(bool value) { DatabaseOpen_ = value; }

  // True while an export or a transaction load runs; the engine refuses a
  // second export or load meanwhile, since both would share its state. A
  // load asked for meanwhile follows when the run has ended.
  bool Busy() const { return busy_; }

  // How long a load or an export waits for a database another program keeps
  // busy, the window alive meanwhile: as long as a person would wait.
  static constexpr int kReadWaitMs = 10000;
  void setReadWaitMs(int ms) { read_wait_ms_ = ms; }

  // The table names by TableIndex 1 to 5 ("" for any other index).
  static std::string TableName(int table_index);

  // ---- Settings -----------------------------------------------------------

  // Reads every setting with its default, the recent list included, and
  // makes the program folder the current folder. Never fails.
  void LoadSettings();
  // Writes the settings keys in their fixed order: DataBasePath, WexlowPath,
  // WexlowFile, Position (left,top), StartDate, EndDate, TxnidMin, TxnidMax,
  // Processor, ActionCode, TID, Recent1 to Recent5. A key that cannot be
  // written is passed over; the result counts the keys written.
  int SaveSettings(int64_t window_left, int64_t window_top);
  // The stored window coordinate (1 left, 2 top) in twips, or -1 when the
  // Position setting is absent, malformed or beyond 32767.
  int GetWindowPosition(int index) const;

  static std::string GetDefaultDatabaseName() { return "TLRW.mdb"; }
  static std::string GetDataFileExtension() { return ".TLR"; }
  // The trimmed path with a "/" appended when it has at least two
  // characters and does not end in one.
  static std::string AddBackslash(std::string_view path);
  // Today as "mm/dd/yy".
  std::string TodayText() const;

  // ---- Recent databases ---------------------------------------------------

  void LoadRecentFiles();
  // Puts `path` (trimmed) first; the old entries follow in order, without
  // empty ones and without exact copies of the new one; the sixth falls off.
  void AddRecentFile(std::string_view path);
  // The trimmed entry 1 to 5, "" for any other index.
  std::string GetRecentFile(int index) const;
  // The menu captions ("&n  path", "" for an empty entry) handed to the view.
  std::array<std::string, 5> RecentMenuCaptions() const;
  void UpdateRecentMenu();

  // ---- Database and query -------------------------------------------------

  // Finds and opens the database: asks with the open dialog when `ask` is
  // set or no file is at `path`; a missing chosen file offers Retry; a file
  // the engine cannot open is reported. On success DatabaseOpen is set, Save
  // enabled and the path put first in the recent list. nullptr otherwise.
  std::unique_ptr<Database> OpenDatabaseFile(std::string_view path, bool ask);

  // Opens the database (asking when `path` is empty), loads the card key,
  // reads the key number, shows the matching Trans rows in the tree and
  // refills the filter lists when asked (ReloadFilters) or when all three
  // are empty. Panel 1 shows the match count. The result is 0 or the number
  // of the error that ended the load. The tables are read a slice at a time,
  // so the payment product can write meanwhile, and the tree keeps only each
  // row's Number: a click reads the rest. The rows are shown all or not at
  // all: a read that fails leaves the tree empty, the count 0 and one box
  // that says why (a database that could not be opened has said so itself).
  int LoadTransactionTree(std::string_view path);

  // The filtered selection of one table: dates (month/day/year texts) and
  // the TxnID bounds inclusive, the ticked filter items. Values are bound,
  // never written into the statement. Unreadable dates give the selection
  // of every row.
  Query BuildQuery(int table_index) const;
  // The condition of that selection, the same for every table ("" for every
  // row), with its values appended to `params`.
  std::string FilterCondition(std::vector<DbValue>* params) const;
  // " AND (col = ? OR ...)" for the ticked items of a filter list, kind 1
  // comparing text without regard to case, kind 2 numbers; "" when none is
  // ticked. Appends the values to `params`.
  std::string BuildFilterClause(int list, std::string_view column, int kind,
                                std::vector<DbValue>* params) const;
  // Every column of the rows of the table `table_index` whose Number is
  // `number`: the one lookup the details view and the export make per row.
  static Query TransactionByNumberQuery(int table_index, std::string_view number);
  // Runs a query; nullptr when it fails.
  static std::unique_ptr<Recordset> GetRecordset(Database& db, const Query& query,
                                                 DbError* error = nullptr);

  static bool IsTableNode(const TreeNode& node);
  // Passes a table node's tick to its row nodes; other nodes change nothing.
  static void CheckChildNodes(TransactionTree& tree, NodeId node);
  // Element 0 the count, then "Number|TableIndex" of every ticked row node.
  static std::vector<std::string> GetCheckedItems(const TransactionTree& tree);

  // ---- Details --------------------------------------------------------------

  // Shows the clicked row node's transaction in the view's labels; a table
  // node, a database that cannot be opened or a missing row leave them.
  void ShowTransaction(const TreeNode& node);
  // Fills the ten labels from the current row of `rs`.
  void ShowTransactionDetails(const Recordset& rs, int table_index);

  // ---- Export ---------------------------------------------------------------

  // The Save command: asks for the file, checks its folder, writes the
  // ticked rows and shows the outcome.
  void ExportToWexlow();
  // Writes one enciphered line per ticked row still in the database into a
  // new file that replaces the old one only once it is complete. The count
  // of rows written, or minus the number of the error that ended the run
  // (-3265 for a column the table lacks, -75 for a file that could not be
  // written, -5 for a row that could not be enciphered); a run that ends so
  // leaves the old file as it was. RecordCount and TotalAmount always tell
  // the lines this run put on disk. A transaction load asked for while the
  // run went on follows it.
  int64_t WriteWexlowRecords(const std::vector<std::string>& items);
  // Why the last export wrote no file ("" when it did, or when the reason
  // is a column the database lacks or a database that did not open).
  const std::string& ExportFailure() const { return export_failure_; }

 private:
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
  int LoadTree(std::string_view path);
  // Runs the load asked for while the engine was busy, if any.
  void RunPendingLoad();
  // Lets statements on `db` wait read_wait_ms_ with the window alive.
  void WaitPatiently(Database& db);
  // The box text for a read of `table` that failed with `error`.
  static std::string ReadFailure(const DbError& error, std::string_view table);
  std::string ReadFolder(std::string_view key) const;
  std::string ReadText(std::string_view key, std::string_view fallback) const;
  void SplitPath(std::string_view path, std::string* folder, std::string* file) const;
  int KeyNumber(bool* ok) const;
  int64_t WriteRecords(const std::vector<std::string>& items);
  // KeyNum as the key that card fields are deciphered under; none when it is
  // not a number.
  std::optional<int> CardKey() const;
  // Maps one Trans row, its fields read through `columns`, into the record;
  // card fields are deciphered under `key`. 0, or the number of the error
  // that ends the run.
  int FillRecord(const RowView& row, ExportColumns& columns, std::optional<int> key, int64_t sequence,
                 const std::string& output, clsWxl* record) const;

  CardData& card_;
  const std::string app_folder_;
  Clock today_;
  ExporterView* view_ = nullptr;
  bool busy_ = false;
  int read_wait_ms_ = kReadWaitMs;
  // The database a transaction load asked for during an export or a load.
  std::optional<std::string> pending_requery_;
  std::string export_failure_;

  std::string RecordCount_, TotalAmount_, KeyNum_, ActionCode_, Processor_, TID_, User_,
      TxnidMin_, TxnidMax_, StartDate_, EndDate_, WexlowFile_, DatabaseFile_, DataBasePath_,
      AppPath_, WexlowPath_;
  bool ReloadFilters_ = false;
  bool DatabaseOpen_ = false;
  std::array<std::string, 5> recent_files_;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_CLS_SYSTEM_H_
