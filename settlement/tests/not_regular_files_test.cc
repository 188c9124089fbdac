// A FIFO (or anything else that is not a regular file) named like one of the
// product's files is refused at once with an error; nothing waits on it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "platform/file_ops.h"
#include "settlement/credit_setup.h"
#include "settlement/indeterminate_batch.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "settlement/settings.h"
#include "settlement/terminal_file.h"
#include "testing/fifo.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using pellmark::testing::MakeFifo;
using pellmark::testing::ReturnsWithoutBlocking;

class NotRegularFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Install(3));
    card_ = std::make_unique<CardData>();
    ASSERT_EQ(InitEncryption(*card_), "");
    state_.ProductPath = folder_.product_dir();
  }
  std::string Fifo(const std::string& name) {
    const std::string path = folder_.product_dir() + name;
    EXPECT_TRUE(MakeFifo(path)) << name;
    return path;
  }
  // The VB error the totals of `name` ended in; 0 when they were formed.
  int32_t TotalsError(const std::string& processor, const std::string& name) {
    TlrIndeterminateBatch batch(card_.get());
    batch.setProcessor(processor);
    return batch.GetIndBatchTotal(folder_.product_dir() + name) ? 0 : batch.GetErrorCode();
  }

  pellmark::testing::ProductFolder folder_;
  std::unique_ptr<CardData> card_;
  RunState state_;
};

TEST_F(NotRegularFilesTest, ProductFilesThatAreFifosAreRefusedWithoutWaiting) {
  struct Case {
    std::string name;
    std::function<bool()> refused;  // reads the file; true when it was refused
  };
  const std::vector<Case> cases = {
      {"VISA1.ENC", [&] { return TotalsError("VISA", "VISA1.ENC") == kVbPathFileAccess; }},
      {"NB2.TLQ", [&] { return TotalsError("NB", "NB2.TLQ") == kVbPathFileAccess; }},
      {"TID01.AMX", [&] { return TotalsError("AMEX", "TID01.AMX") == kVbPathFileAccess; }},
      {"TID.TLR", [&] {
         int error = 0;
         return CountTerminals(state_, &error) == 0 && error == kVbPathFileAccess;
       }},
      {"Credit.TLR", [&] { return !TlrCreditSetup(state_).Load(); }},
  };
  for (const Case& c : cases) {
    const std::string path = Fifo(c.name);
    bool refused = false;
    EXPECT_TRUE(ReturnsWithoutBlocking(path, [&] { refused = c.refused(); })) << c.name;
    EXPECT_TRUE(refused) << c.name;
  }
}

TEST_F(NotRegularFilesTest, ASettingsFileThatIsAFifoReadsAsMissing) {
  const std::string path = SettingsFilePath();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(MakeFifo(path));
  std::string value = "unread";
  EXPECT_TRUE(ReturnsWithoutBlocking(path, [&] { value = GetIniSetting("Path"); }));
  EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace pellmark
