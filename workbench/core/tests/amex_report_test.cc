#include "workbench/core/amex_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/file_ops.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

// Amex records: 198 characters and CR LF; fields placed by position.
std::string Record(std::string_view type, const std::vector<std::pair<int, std::string_view>>& fields = {}) {
  std::string record(198, ' ');
  record.replace(0, type.size(), type);
  for (const auto& [pos, value] : fields) record.replace(static_cast<size_t>(pos - 1), value.size(), value);
  return record + "\r\n";
}

// A transaction record: code at 34, amount (whole cents) at 36, void flag at 31.
std::string Tab(std::string_view code, std::string_view cents, std::string_view flag = "") {
  return Record("TAB", {{12, "371234567890123"}, {31, flag}, {34, code}, {36, cents}, {55, "A1B2C3"},
                        {61, "041215"}, {86, "0727"}, {153, " T42"}});
}

class AmexReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Install();
    card_data_ = std::make_unique<CardData>();
    install_.Key(*card_data_);
  }
  // Writes the file enciphered, as the product leaves it.
  void WriteEnciphered(const std::string& plain) {
    ASSERT_TRUE(card_data_->WriteBatchFileEnciphered(path(), plain));
  }
  AmexReport Build() { return BuildAmexReport({path(), "VISA", card_data_.get(), "12/17/26"}); }
  std::string path() const { return install_.product_dir() + "1.AMX"; }

  testing::DetailsInstall install_;
  std::unique_ptr<CardData> card_data_;
};

TEST_F(AmexReportTest, LinesStopAtTheFirstTrailer) {
  WriteEnciphered(Record("HD1") + Record("HD2") + Tab("05", "00001250") + Record("TAA") + Tab("06", "00000500") +
                  Record("TBT") + Record("TFS") + Tab("05", "00009999"));
  const std::string at_rest = install_.folder().ReadProductFile("1.AMX");

  const AmexReport report = Build();
  EXPECT_FALSE(report.not_encrypted);
  EXPECT_EQ(report.data.heading, "Amex for VISA Batch Report");
  EXPECT_EQ(report.data.current_date, "12/17/26");
  const BatchReportRow empty{};
  const BatchReportRow sale = {"T42", "12/15/04", "AMEX", "3712.......0123", "0727", "A1B2C3", "12.50", "Sale"};
  BatchReportRow credit = sale;
  credit[6] = "5.00";
  credit[7] = "Credit";
  EXPECT_EQ(report.data.rows, (std::vector<BatchReportRow>{empty, empty, sale, empty, credit}));
  EXPECT_EQ(report.data.total, "7.50");

  // The file never lay deciphered, and a second showing gives the same.
  EXPECT_EQ(install_.folder().ReadProductFile("1.AMX"), at_rest);
  EXPECT_EQ(Build().data.rows, report.data.rows);
  EXPECT_EQ(Build().data.total, "7.50");
}

TEST_F(AmexReportTest, ActionAndNetOfOneTransaction) {
  struct Case {
    const char* code;
    const char* cents;
    const char* flag;
    const char* action;
    const char* amount;
    const char* total;
  };
  for (const Case& c : {Case{"05", "00001250", "", "Sale", "12.50", "12.50"},
                        Case{"05", "00001250", "V", "Void", "12.50", "0.00"},
                        Case{"05", "00001250", " V ", "Void", "12.50", "0.00"},
                        Case{"06", "00000500", "", "Credit", "5.00", "-5.00"},
                        Case{"06", "00000500", "V", "Void", "5.00", "0.00"},
                        Case{"07", "00000500", "", "Void", "5.00", "0.00"},
                        Case{"05", "       7", "", "Sale", "0.07", "0.07"},
                        Case{"05", "", "", "Sale", "0.00", "0.00"}}) {
    SCOPED_TRACE(std::string(c.code) + "/" + c.cents + "/" + c.flag);
    WriteEnciphered(Record("HD1") + Record("HD2") + Tab(c.code, c.cents, c.flag) + Record("TBT"));
    const AmexReport report = Build();
    ASSERT_EQ(report.data.rows.size(), 3u);
    EXPECT_EQ(report.data.rows[2][7], c.action);
    EXPECT_EQ(report.data.rows[2][6], c.amount);
    EXPECT_EQ(report.data.total, c.total);
  }
}

TEST_F(AmexReportTest, StrayRecordsPrintEmptyLinesNotTheLastTransaction) {
  WriteEnciphered(Tab("05", "00000100") + Record("XYZ") + Tab("06", "00000040") + Record("TFS"));
  const AmexReport report = Build();
  ASSERT_EQ(report.data.rows.size(), 3u);
  EXPECT_EQ(report.data.rows[1], BatchReportRow{});
  EXPECT_EQ(report.data.total, "0.60");
}

TEST_F(AmexReportTest, APlainFileIsPutBackEnciphered) {
  const std::string plain = Record("HD1") + Tab("05", "00000100") + Record("TBT");
  install_.folder().WriteProductFile("1.AMX", plain);
  const AmexReport report = Build();
  EXPECT_FALSE(report.not_encrypted);
  EXPECT_EQ(report.data.rows.size(), 2u);
  EXPECT_EQ(report.data.total, "1.00");
  EXPECT_TRUE(install_.EncipheredAtRest("1.AMX"));
  std::string back;
  ASSERT_TRUE(card_data_->ReadBatchFileDeciphered(path(), &back));
  EXPECT_EQ(back, plain);
}

TEST_F(AmexReportTest, APlainFileThatCannotBeWrittenBackIsReported) {
  const std::string plain = Record("HD1") + Tab("05", "00000100") + Record("TBT");
  install_.folder().WriteProductFile("1.AMX", plain);
  const bool old = SetRenameFailureForTesting(true);
  const AmexReport report = Build();
  SetRenameFailureForTesting(old);
  EXPECT_TRUE(report.not_encrypted);
  EXPECT_EQ(report.data.total, "1.00");
  // The failed write leaves the file as it was, and no temporary file.
  EXPECT_EQ(install_.folder().ReadProductFile("1.AMX"), plain);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(install_.product_dir())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"1.AMX"});
}

// A CR inside a record is part of it: every record is reported, and the file
// is left as found since it could not lie enciphered as it reads.
TEST_F(AmexReportTest, APlainFileIsReadByItsRecordsEvenWithAStrayLineEnd) {
  std::string first = Tab("05", "00000100");
  first[144] = '\r';
  const std::string plain = Record("HD1") + first + Tab("05", "00000250") + Record("TBT");
  install_.folder().WriteProductFile("1.AMX", plain);
  const AmexReport report = Build();
  EXPECT_TRUE(report.not_encrypted);
  EXPECT_EQ(report.data.rows.size(), 3u);
  EXPECT_EQ(report.data.total, "3.50");
  EXPECT_EQ(install_.folder().ReadProductFile("1.AMX"), plain);
}

TEST_F(AmexReportTest, EmptyUnreadableAndMissingFiles) {
  // No whole record: no lines, a total of nothing, the file as found (one
  // enciphered line would read back as a whole record).
  install_.folder().WriteProductFile("1.AMX", "TAB");
  AmexReport report = Build();
  EXPECT_TRUE(report.data.rows.empty());
  EXPECT_EQ(report.data.total, "0.00");
  EXPECT_TRUE(report.not_encrypted);
  EXPECT_EQ(install_.folder().ReadProductFile("1.AMX"), "TAB");

  // Enciphered lines that do not decipher are read as they lie: 200-byte
  // pieces that are no transactions.
  const std::string garbage = "#E00001" + std::string(393, 'Z') + "\r\n";
  install_.folder().WriteProductFile("1.AMX", garbage);
  report = Build();
  EXPECT_EQ(report.data.rows, std::vector<BatchReportRow>(2));
  EXPECT_EQ(report.data.total, "0.00");
  EXPECT_EQ(install_.folder().ReadProductFile("1.AMX"), garbage);

  std::remove(path().c_str());
  report = Build();
  EXPECT_TRUE(report.data.rows.empty());
  EXPECT_FALSE(FileExists(path()));
}

}  // namespace
}  // namespace pellmark
