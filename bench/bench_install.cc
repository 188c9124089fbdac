#include "bench/bench_install.h"

#include "settlement/init_encryption.h"

namespace pellmark::bench {

BenchInstall::BenchInstall(int key_count) {
  state_.ProductPath = folder_.product_dir();
  // The run state reads the card-data settings when first asked, after the
  // key store has written them.
  ok_ = folder_.Install(key_count) && InitEncryption(state_.card_data()).empty();
}

bool BenchInstall::WriteDatabase(const std::function<void(testing::ProductDbBuilder&)>& fill) const {
  testing::ProductDbBuilder db(db_path());
  db.BeginBatch();
  fill(db);
  db.CommitBatch();
  return db.ok();
}

}  // namespace pellmark::bench
