/*
 * Implements the settings side of clsSystem. It reads and writes the settings kept beside the
 * program through clsUtil, the stored window position and the list of five recent databases. It
 * also holds the helpers that pass ticks down the transaction tree and gather the ticked rows for
 * an export. LoadSettings sets AppPath_ first, and every later settings read or write opens
 * clsUtil on that folder, so LoadSettings must run before them. The recent list lives in
 * recent_files_: it is loaded from Recent1 to Recent5, reordered by AddRecentFile and written back
 * by SaveSettings.
 */
#include "exporter/core/cls_system.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cardprotect/cls_reg_ex.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

// Indexed by table index minus one, so index 1 is "Trans".
const std::array<const char*, clsSystem::kTableCount> kTableNames = {"Trans", "Debit", "EBT",
                                                                     "GiftCard", "Check"};

CalendarDate SystemToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// True when the folder holds at least one ordinary file: not hidden, not a
// folder.
bool HasOrdinaryFile(const std::string& folder) {
  // The error_code overloads keep a folder that cannot be listed from throwing; such a folder
  // counts as having no ordinary file.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) return true;
  }
  return false;
}

}  // namespace

clsSystem::clsSystem(CardData& card, std::string app_folder, Clock today)
    : card_(card), app_folder_(std::move(app_folder)), today_(std::move(today)) {
  // An empty Clock is replaced, so today_ can always be called.
  if (!today_) today_ = SystemToday;
}

std::string clsSystem::TableName(int table_index) {
  if (table_index < 1 || table_index > kTableCount) return "";
  return kTableNames[table_index - 1];
}

std::string clsSystem::AddBackslash(std::string_view path) {
  std::string out = Trim(path);
  // A one-character path such as "/" comes back unchanged, and "  /data " becomes "/data/".
  if (out.size() >= 2 && out.back() != '/') out.push_back('/');
  return out;
}

std::string clsSystem::TodayText() const {
  // Each part is padded to two digits, and the year is taken modulo 100.
  CalendarDate d = today_();
  return Format(static_cast<int64_t>(d.month), "00") + "/" +
         Format(static_cast<int64_t>(d.day), "00") + "/" +
         Format(static_cast<int64_t>(d.year % 100), "00");
}

std::string clsSystem::ReadText(std::string_view key, std::string_view fallback) const {
  std::string value = Trim(clsUtil(AppPath_).ReadSetting(key));
  if (value.empty()) value = fallback;
  return Trim(value);
}

std::string clsSystem::ReadFolder(std::string_view key) const {
  std::string value = AddBackslash(clsUtil(AppPath_).ReadSetting(key));
  // A folder setting that is empty, or that names a folder holding no ordinary file, falls back to
  // the program folder.
  if (value.empty() || !HasOrdinaryFile(value)) value = AppPath_;
  return Trim(value);
}

void clsSystem::LoadSettings() {
  // Set first, because ReadFolder, ReadText and LoadRecentFiles all open the settings through
  // AppPath_.
  setAppPath(AddBackslash(app_folder_));
  if (!AppPath_.empty()) {
    // The answer is not examined: a folder that cannot be entered changes nothing.
    [[maybe_unused]] int rc = ::chdir(AppPath_.c_str());
  }
  setDataBasePath(ReadFolder("DataBasePath"));
  // The database file name is not read from the settings; it is always the default.
  setDatabaseFile(GetDefaultDatabaseName());
  setWexlowPath(ReadFolder("WexlowPath"));
  setWexlowFile(ReadText("WexlowFile", "Skelform.wxl"));
  setStartDate(ReadText("StartDate", TodayText()));
  setEndDate(ReadText("EndDate", TodayText()));
  setTxnidMin(ReadText("TxnidMin", "0"));
  setTxnidMax(ReadText("TxnidMax", "9999999999"));
  LoadRecentFiles();
  setUser(ReadText("User", "*"));
  setProcessor(ReadText("Processor", "*"));
  setActionCode(ReadText("ActionCode", "*"));
  setTID(ReadText("TID", "*"));
}

int clsSystem::SaveSettings(int64_t window_left, int64_t window_top) {
  clsUtil util(AppPath_);
  const std::pair<std::string, std::string> keys[] = {
      {"DataBasePath", DataBasePath_},
      {"WexlowPath", WexlowPath_},
      {"WexlowFile", WexlowFile_},
      {"Position", std::to_string(window_left) + "," + std::to_string(window_top)},
      {"StartDate", StartDate_},
      {"EndDate", EndDate_},
      {"TxnidMin", TxnidMin_},
      {"TxnidMax", TxnidMax_},
      {"Processor", Processor_},
      {"ActionCode", ActionCode_},
      {"TID", TID_},
      {"Recent1", GetRecentFile(1)},
      {"Recent2", GetRecentFile(2)},
      {"Recent3", GetRecentFile(3)},
      {"Recent4", GetRecentFile(4)},
      {"Recent5", GetRecentFile(5)},
  };
  int written = 0;
  for (const auto& [key, value] : keys) {
    if (util.WriteSetting(key, value)) ++written;
  }
  return written;
}

int clsSystem::GetWindowPosition(int index) const {
  std::string candidate = "-1";
  try {
    std::string value = clsUtil(AppPath_).ReadSetting("Position");
    // Only unsigned digits match, so a negative coordinate gives -1. For example, "120,340"
    // tokenizes to {"2","120","340"}, and index 2 picks 340.
    std::vector<std::string> parts =
        clsRegEx().Tokenize(value, "^([0-9]+)[,]([0-9]+)", true, true, true, false);
    if (!parts.empty() && parts[0] == "2" && (index == 1 || index == 2)) {
      candidate = parts[static_cast<size_t>(index)];
    }
  } catch (...) {
    // Any exception, a regex error included, falls back to -1.
    candidate = "-1";
  }
  double v = Val(candidate);
  if (v > 32767 || v < -32768) return -1;
  return static_cast<int>(v);
}

void clsSystem::LoadRecentFiles() {
  clsUtil util(AppPath_);
  for (int i = 1; i <= 5; ++i) {
    // Entries are stored as read, untrimmed; GetRecentFile trims them on the way out.
    recent_files_[static_cast<size_t>(i - 1)] = util.ReadSetting("Recent" + std::to_string(i));
  }
}

void clsSystem::AddRecentFile(std::string_view path) {
  // For example, with {"a","","b","c","d"} and "b" added, the list becomes {"b","a","c","d",""}.
  std::array<std::string, 5> list;
  list[0] = Trim(path);
  size_t next = 1;
  for (const std::string& old : recent_files_) {
    if (next >= list.size()) break;
    // The comparison is exact, so an old entry that differs only in surrounding spaces is kept.
    if (old.empty() || old == list[0]) continue;
    list[next++] = old;
  }
  recent_files_ = std::move(list);
}

std::string clsSystem::GetRecentFile(int index) const {
  if (index < 1 || index > 5) return "";
  return Trim(recent_files_[static_cast<size_t>(index - 1)]);
}

std::array<std::string, 5> clsSystem::RecentMenuCaptions() const {
  std::array<std::string, 5> captions;
  for (int i = 1; i <= 5; ++i) {
    std::string entry = GetRecentFile(i);
    if (!entry.empty()) captions[static_cast<size_t>(i - 1)] = "&" + std::to_string(i) + "  " + entry;
  }
  return captions;
}

void clsSystem::UpdateRecentMenu() {
  if (view_ != nullptr) view_->UpdateRecentMenu(RecentMenuCaptions());
}

bool clsSystem::IsTableNode(const TreeNode& node) {
  // Table nodes carry tags starting with 'T', and row nodes tags starting with 'R' (see
  // GetCheckedItems).
  return !node.tag.empty() && node.tag[0] == 'T';
}

void clsSystem::CheckChildNodes(TransactionTree& tree, NodeId node) {
  if (!tree.Contains(node) || !IsTableNode(tree.Node(node))) return;
  // A table node's tick is copied to every row of its table.
  tree.SetRowsChecked(node.table, tree.Checked(node));
}

std::vector<std::string> clsSystem::GetCheckedItems(const TransactionTree& tree) {
  // Element 0 is held for the count and is set once the rows are gathered.
  std::vector<std::string> items(1);
  // Sized once: a million items would otherwise be moved again and again.
  size_t rows = 0;
  // Counts every row, ticked or not, so the reserve is an upper bound.
  for (size_t t = 0; t < tree.TableCount(); ++t) rows += tree.RowCount(t);
  items.reserve(1 + rows);
  for (size_t t = 0; t < tree.TableCount(); ++t) {
    for (size_t r = 0; r < tree.RowCount(t); ++r) {
      const NodeId row{t, r};
      const std::string& tag = tree.Tag(row);
      if (tag.empty() || tag[0] != 'R' || !tree.Checked(row)) continue;
      // Each item is the row's text, a bar, and the last character of its tag, which stands as the
      // table index.
      std::string& item = items.emplace_back(tree.Text(row));
      item += '|';
      item += tag.back();
    }
  }
  items[0] = std::to_string(items.size() - 1);
  return items;
}

}  // namespace pellmark
