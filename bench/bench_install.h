// One installation for a benchmark, built in one order for all of them: the
// product folder that the settings name, a freshly issued key store in the
// Windows folder, and a run state whose card-data protection is keyed with
// the store's current key.
#ifndef PELLMARK_BENCH_BENCH_INSTALL_H_
#define PELLMARK_BENCH_BENCH_INSTALL_H_

#include <functional>
#include <string>

#include "cardprotect/card_data.h"
#include "settlement/run_state.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"

namespace pellmark::bench {

class BenchInstall {
 public:
  // Keys 1 to `key_count`, the last one current and active. The run state's
  // ProductPath is the product folder.
  explicit BenchInstall(int key_count = 1);
  BenchInstall(const BenchInstall&) = delete;
  BenchInstall& operator=(const BenchInstall&) = delete;

  // False when any step failed.
  bool ok() const { return ok_; }

  RunState& state() { return state_; }
  CardData& card_data() { return state_.card_data(); }
  const testing::ProductFolder& folder() const { return folder_; }
  std::string product_dir() const { return folder_.product_dir(); }
  std::string windows_dir() const { return folder_.windows_dir(); }
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }

  // Writes the product database in one transaction; `fill` adds the rows.
  // False when any of it failed.
  bool WriteDatabase(const std::function<void(testing::ProductDbBuilder&)>& fill) const;

 private:
  testing::ProductFolder folder_;
  RunState state_;
  bool ok_ = false;
};

}  // namespace pellmark::bench

#endif  // PELLMARK_BENCH_BENCH_INSTALL_H_
