// The product database from any bytes: opening it and every read and change
// the programs make either works or ends in a Jet-style error with its
// description, never in a crash; Skelmet's load of the transaction tree
// likewise ends in 0 or such an error.
#include <string>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_view.h"
#include "platform/dao.h"
#include "settlement/dbio.h"

namespace pellmark {
namespace {

bool JetNumber(int number) {
  for (int known : {kDbOk, kDbEngineError, kDbNoCurrentRecord, kDbFileNotFound, kDbCannotOpen,
                    kDbTableNotFound, kDbLocked, kDbItemNotFound, kDbNotADatabase}) {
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

}  // namespace
}  // namespace pellmark

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  static CardData* card = new CardData(CardDataConfig{});
  FuzzedDataProvider in(data, size);
  const std::string number = in.ConsumeRandomLengthString(12);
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
  FUZZ_CHECK(JetNumber(system.LoadTransactionTree(path)));
  return 0;
}
