// A product folder named by Pellmark.ini and a run state pointing at it, for
// the terminal file and setup record tests.
#ifndef PELLMARK_SETTLEMENT_TESTS_SETUP_FIXTURE_H_
#define PELLMARK_SETTLEMENT_TESTS_SETUP_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/profile.h"
#include "settlement/run_state.h"
#include "settlement/settings.h"
#include "testing/product_folder.h"
#include "testing/setup_files_builder.h"

namespace pellmark {

// Reaches the busy flag of a setup record as a running Load or Save holds it.
class SetupBusyProbe {
 public:
  template <typename Record>
  static SetupBusyFlag& Flag(Record& record) {
    return record.busy_;
  }
};

// Checks that Load and Save of `record` are refused with error 445 while
// its flag is held, and that it reaches no file meanwhile.
template <typename Record>
void ExpectRefusedWhileBusy(Record& record) {
  int error = 0;
  SetupBusyFlag::Hold running(SetupBusyProbe::Flag(record));
  EXPECT_FALSE(record.Load(&error));
  EXPECT_EQ(error, kSetupBusyError);
  error = 0;
  EXPECT_FALSE(record.Save(&error));
  EXPECT_EQ(error, kSetupBusyError);
}

class SetupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteSettings();
    state_.ProductPath = folder_.product_dir();
  }
  // Writes `key` = `value` into section Setup of Pellmark.ini.
  void Configure(std::string_view key, std::string_view value) {
    ASSERT_TRUE(WritePrivateProfileString("Setup", key, value, SettingsFilePath()));
  }
  std::string Product(std::string_view name) const { return folder_.ReadProductFile(name); }
  std::string Record(std::string_view name, size_t length, size_t n) const {
    return testing::RecordOf(Product(name), length, n);
  }

  testing::ProductFolder folder_;
  RunState state_;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_TESTS_SETUP_FIXTURE_H_
