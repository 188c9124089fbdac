// A product folder with a key store, a keyed card-data cipher and a product
// database, for the batch details and void tests.
#ifndef PELLMARK_WORKBENCH_CORE_TESTS_DETAILS_FIXTURE_H_
#define PELLMARK_WORKBENCH_CORE_TESTS_DETAILS_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "settlement/init_encryption.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"

namespace pellmark::testing {

class DetailsInstall {
 public:
  // Settings and a freshly issued key store; a CardData made afterwards
  // reads them.
  void Install() {
    ASSERT_TRUE(folder_.Install());
  }
  static void Key(CardData& card_data) { ASSERT_EQ(InitEncryption(card_data), ""); }

  const ProductFolder& folder() const { return folder_; }
  std::string product_dir() const { return folder_.product_dir(); }
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }

  // A database whose Trans table holds `numbers`, each with Action `action`.
  void WriteDatabase(const std::vector<std::string>& numbers, DbCell action = int64_t{1}) {
    ProductDbBuilder db(db_path());
    db.BeginBatch();  // one sync for all the rows
    for (const std::string& number : numbers) db.AddTransaction("Trans", number, action);
    db.CommitBatch();
    ASSERT_TRUE(db.ok()) << db.error();
  }
  std::vector<DbCell> Status(std::string_view number) const {
    return ProductDbBuilder::ReadValues(db_path(), "Trans", "Status", number);
  }

  // True when every non-empty line of the file is an enciphered line.
  bool EncipheredAtRest(std::string_view name) const {
    const std::string bytes = folder_.ReadProductFile(name);
    size_t start = 0;
    int lines = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string_view line(bytes.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty()) {
        if (line.substr(0, 2) != "#E") return false;
        ++lines;
      }
      start = end + 1;
    }
    return lines > 0;
  }

 private:
  ProductFolder folder_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_WORKBENCH_CORE_TESTS_DETAILS_FIXTURE_H_
