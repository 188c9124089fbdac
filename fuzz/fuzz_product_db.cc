// The product database from any bytes: opening it and every read and change
// the programs make either works or ends in a Jet-style error with its
// description, never in a crash; Skelmet's load of the transaction tree
// likewise ends in 0 or such an error, and a load that succeeds shows the
// very rows that one statement of the same selection reads, though it reads
// the table a slice at a time.
#include <algorithm>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_view.h"
#include "platform/dao.h"
#include "platform/vb.h"
#include "settlement/dbio.h"

namespace pellmark {
namespace {

bool JetNumber(int number) {
  for (int known : {kDbOk, kDbEngineError, kDbNoCurrentRecord, kDbFileNotFound, kDbReadOnly, kDbCannotOpen,
                    kDbTableNotFound, kDbTrailingText, kDbLocked, kDbItemNotFound, kDbNotADatabase}) {
    if (number == known) return true;
  }
  return false;
}

void CheckError(const DbError& error) {
  FUZZ_CHECK(JetNumber(error.number));
  FUZZ_CHECK(error.ok() == error.description.empty());
}

void CheckReads(const std::string& folder, const std::string& number) {
  DbError error;
  FindTransactionTable(folder, number, &error);
  CheckError(error);
  error = {};
  GetTransField(folder, number, kFieldStatus, &error);
  CheckError(error);
  CheckError(SetTransField(folder, number, kFieldAction, DbValue::Text("7")));
  CheckError(VoidTransaction(folder, number));
  CheckError(DeleteTransaction(folder, number, kTableSettleManager));
  error = {};
  OpenRS(folder, "SELECT * FROM \"SettleManager\" ORDER BY \"SettleDate\"", "", nullptr, &error);
  CheckError(error);
}

// The Numbers of the Trans rows the tree shows, sorted.
std::vector<std::string> TreeRows(const TransactionTree& tree) {
  std::vector<std::string> rows;
  const std::vector<TreeNode> nodes = tree.Nodes();
  for (const TreeNode& node : nodes) {
    if (node.parent >= 0 && UCase(nodes[static_cast<size_t>(node.parent)].text) == "TRANS") {
      rows.push_back(node.text);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The same selection of Trans read by one statement; false when it cannot
// be read (the file may have changed under a damaged page).
bool SelectedRows(const std::string& path, const clsSystem& system, std::vector<std::string>* rows) {
  int trans = 0;
  for (int t = 1; t <= clsSystem::kTableCount; ++t) {
    if (UCase(clsSystem::TableName(t)) == "TRANS") trans = t;
  }
  std::unique_ptr<Database> db;
  if (!Database::Open(path, &db).ok()) return false;
  const Query query = system.BuildQuery(trans);
  std::string text;
  const DbError e = db->ReadRows(query.sql, query.params, [&](const RowView& row) {
    row.Text(0, &text);
    rows->push_back(text);
    return true;
  });
  std::sort(rows->begin(), rows->end());
  return e.ok();
}

}  // namespace
}  // namespace pellmark

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  static CardData* card = new CardData(CardDataConfig{});
  FuzzedDataProvider in(data, size);
  const std::string number = in.ConsumeRandomLengthString(12);
  const std::string txnid_min = in.ConsumeRandomLengthString(12);
  const std::string txnid_max = in.ConsumeRandomLengthString(12);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  // A connection kept from the last input would see the old file.
  Database::CloseIdleConnections();
  const std::string folder = fuzz::ScratchDir() + "/db/";
  const std::string path = fuzz::WriteScratchFile("db/tlrw.mdb", bytes);

  std::unique_ptr<Database> db;
  CheckError(Database::Open(path, &db));
  CheckReads(folder, number);

  fuzz::SilentView view;
  clsSystem system(*card, folder);
  system.setView(&view);
  system.setStartDate("01/01/2026");
  system.setEndDate("12/31/2026");
  system.setTxnidMin(txnid_min);
  system.setTxnidMax(txnid_max);
  const int loaded = system.LoadTransactionTree(path);
  FUZZ_CHECK(JetNumber(loaded));
  std::vector<std::string> selected;
  if (loaded == kDbOk && SelectedRows(path, system, &selected)) FUZZ_CHECK(TreeRows(view.TreeNodes()) == selected);
  return 0;
}
