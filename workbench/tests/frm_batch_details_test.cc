#include "workbench/frm_batch_details.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include "platform/file_replace.h"
#include "testing/batch_builder.h"
#include "testing/file_size_limit.h"
#include "testing/db_lock_holder.h"
#include "testing/gui/gui_test.h"
#include "testing/peak_memory.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/twips.h"
#include "workbench/core/batch_details_rows.h"
#include "workbench/frm_file.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::ProductDbBuilder;
using testing::LabelText;
using testing::SampleTxn;
using Strings = std::vector<std::string>;

const DbCell kVoided = std::string("V");
const DbCell kNull;

// Seven sales of 1.00 to 7.00, Numbers 701 to 707.
std::vector<SampleTxn> SevenSales(const std::string& processor) {
  std::vector<SampleTxn> txns;
  for (int i = 1; i <= 7; ++i) {
    const std::string code = processor == "FDC" ? "1" : processor == "AMEX" ? "05" : "54";
    txns.push_back({code, processor == "AMEX" ? std::to_string(i * 100) : std::to_string(i) + ".00",
                    std::to_string(700 + i)});
  }
  return txns;
}

// 1,200 VISA sales of 1.00, Numbers 10001 to 11200: more than one slice.
std::vector<SampleTxn> ManySales() {
  std::vector<SampleTxn> txns;
  for (int i = 1; i <= 1200; ++i) txns.push_back({"54", "1.00", std::to_string(10000 + i)});
  return txns;
}

// What the grid may take a row beyond the reader, its allocator's overhead
// included: the address sanitizer's quarantine and shadow make it some
// three times as much.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kGridBytesPerRow = 1000;
#else
constexpr int64_t kGridBytesPerRow = 300;
#endif

class FrmBatchDetailsTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    install_.Install();
    install_.Key(state_.card_data());
    window_ = std::make_unique<frmBatchDetails>(state_);
    window_->setYearClockForTesting([] { return 2005; });
  }

  std::string Path(const std::string& name) const { return install_.product_dir() + name; }
  // Writes the batch (an Amex one enciphered) and a database holding its Numbers.
  void WriteBatch(const std::string& name, const std::string& processor, const std::vector<SampleTxn>& txns) {
    const std::string bytes = testing::BuildSampleBatch(processor, txns);
    if (processor == "AMEX") {
      ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(Path(name), bytes));
    } else {
      install_.folder().WriteProductFile(name, bytes);
    }
    Strings numbers;
    for (const SampleTxn& txn : txns) numbers.push_back(txn.number);
    install_.WriteDatabase(numbers);
  }
  void Open(const std::string& name) {
    ASSERT_TRUE(window_->FillBatchData(Path(name)));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  QTableView* Grid() { return testing::Find<QTableView>(window_.get(), "BatchGrid"); }
  int RowCount() { return Grid()->model()->rowCount(); }
  Strings Column(int col) {
    Strings texts;
    for (int row = 0; row < RowCount(); ++row) {
      texts.push_back(Grid()->model()->index(row, col).data().toString().toStdString());
    }
    return texts;
  }
  Strings RecordNumbers() {
    Strings texts;
    for (int row = 0; row < RowCount(); ++row) {
      texts.push_back(Grid()->model()->headerData(row, Qt::Vertical).toString().toStdString());
    }
    return texts;
  }
  std::set<int> MarkedRows() {
    std::set<int> rows;
    for (int row = 0; row < RowCount(); ++row) {
      if (CellIsMarked(*Grid(), row, 0)) rows.insert(row);
    }
    return rows;
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex cell = Grid()->model()->index(row, 1);
    Grid()->scrollTo(cell);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, Grid()->visualRect(cell).center());
  }
  std::pair<std::string, std::string> Labels() {
    return {LabelText(window_.get(), "lblTxnCntBox"), LabelText(window_.get(), "lblTotalTransAmtBox")};
  }
  // Answers the Void question with `answer` and checks it was asked;
  // `more_boxes` further boxes are expected (kept in rest_).
  void Void(MessageBox::Button answer = MessageBox::Yes, int more_boxes = 0) {
    Answer(answer);
    for (int i = 0; i < more_boxes; ++i) ExpectBox();
    testing::Click(window_.get(), "cmdVoid");
    auto shown = TakeShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].title, "Database Update");
    EXPECT_EQ(shown[0].text, "Are you sure you want to Void the selected item(s)?");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Question);
    EXPECT_EQ(shown[0].buttons, MessageBox::Yes | MessageBox::No);
    rest_ = {shown.begin() + 1, shown.end()};
  }

  testing::DetailsInstall install_;
  RunState state_;
  std::unique_ptr<frmBatchDetails> window_;
  std::vector<MessageBox::Shown> rest_;  // boxes after the Void question
};

TEST_F(FrmBatchDetailsTest, ShowsTheLiveRecordsOfTheBatch) {
  std::vector<SampleTxn> txns = SevenSales("VISA");
  txns[1].voided = true;
  WriteBatch("VISA3.ENC", "VISA", txns);
  ProductDbBuilder(install_.db_path()).Exec("UPDATE Trans SET Action = NULL WHERE Number = '706'");
  state_.ProductPath = "/elsewhere/";
  Open("VISA3.ENC");

  EXPECT_EQ(window_->windowTitle(), "Batch File Details");
  EXPECT_EQ(RecordNumbers(), (Strings{"1", "3", "4", "5", "7"}));
  EXPECT_EQ(Column(0), (Strings{"701", "703", "704", "705", "707"}));
  EXPECT_EQ(Column(1), Strings(5, "03/15/05"));
  EXPECT_EQ(Column(6), (Strings{"1.00", "3.00", "4.00", "5.00", "7.00"}));
  EXPECT_EQ(Column(7), Strings(5, "Sale"));
  // The count is the file's: the row left out for its Null type still counts.
  EXPECT_EQ(Labels(), std::make_pair(std::string("6"), std::string("26.00")));
  EXPECT_EQ(state_.ProductPath, install_.product_dir());
  EXPECT_EQ(state_.CurrentProcessor, "VISA");
  EXPECT_EQ(state_.CurrentBatchFile, Path("VISA3.ENC"));
  EXPECT_EQ(Grid()->model()->headerData(3, Qt::Horizontal).toString(), " Card Number ");
  // At least the designed width, and wide enough for the header's text.
  EXPECT_GE(Grid()->columnWidth(3), TwipsToPixels(1320));
  EXPECT_GE(Grid()->columnWidth(3), Grid()->horizontalHeader()->sectionSizeHint(3));
}

// More records than one slice: the window takes in other events between
// slices and holds no read transaction meanwhile, so the product can write
// at once; voids wait until every row is in.
TEST_F(FrmBatchDetailsTest, FillsInSlicesWhileOtherEventsRun) {
  WriteBatch("VISA1.ENC", "VISA", ManySales());
  int rows_then = -1;
  bool void_then = true;
  bool written = false;
  QTimer::singleShot(0, [&] {
    rows_then = RowCount();
    void_then = testing::Find<QPushButton>(window_.get(), "cmdVoid")->isEnabled();
    written = ProductDbBuilder(install_.db_path()).Exec("UPDATE Trans SET Status = 'S' WHERE Number = '10001'");
  });
  ASSERT_TRUE(window_->FillBatchData(Path("VISA1.ENC")));
  EXPECT_GT(rows_then, 0);
  EXPECT_LT(rows_then, 1200);
  EXPECT_FALSE(void_then);
  EXPECT_TRUE(written);
  EXPECT_EQ(RowCount(), 1200);
  EXPECT_EQ(Column(0).back(), "11200");
  EXPECT_TRUE(testing::Find<QPushButton>(window_.get(), "cmdVoid")->isEnabled());
  EXPECT_EQ(Labels(), std::make_pair(std::string("1200"), std::string("1200.00")));
}

// The grid holds its rows' texts and a few bytes a row beside them, above
// what reading the batch takes anyway; an item a cell took some 2.5 KiB a row.
TEST_F(FrmBatchDetailsTest, AHundredThousandRowsTakeLittleMemoryBesideTheReader) {
  constexpr int kRows = 100000;
  std::vector<SampleTxn> txns;
  for (int i = 1; i <= kRows; ++i) txns.push_back({"54", "12.34", std::to_string(100000 + i)});
  WriteBatch("VISA1.ENC", "VISA", txns);
  const int64_t reader = testing::PeakGrowthKiB([&] {
    DetailsRowReader rows(Path("VISA1.ENC"), *LayoutForProcessor("VISA"),
                          {&state_.card_data(), install_.product_dir(), 2005});
    std::vector<DetailsRow> slice;
    while (rows.NextSlice(&slice)) slice.clear();
  });
  const int64_t window = testing::PeakGrowthKiB([&] {
    // A child that did not fill every row ends abnormally, and the test fails.
    if (!window_->FillBatchData(Path("VISA1.ENC")) || RowCount() != kRows) std::_Exit(1);
  });
  ASSERT_GE(reader, 0);
  ASSERT_GE(window, 0);
  EXPECT_LT((window - reader) * 1024 / kRows, kGridBytesPerRow) << window << " KiB against " << reader << " KiB";
}

TEST_F(FrmBatchDetailsTest, RefusedFilesShowNoWindow) {
  install_.folder().WriteProductFile("VISA1.ENC", "");
  install_.folder().WriteProductFile("NOVA1.ENC", "short");
  install_.folder().WriteProductFile("visa1.ENC", std::string(512, ' '));
  struct Case {
    const char* name;
    const char* text;
    int32_t error_code;
  };
  for (const Case& c : {Case{"visa1.ENC", "This is not a valid Settlement file.", 0},
                        Case{"1VISA.ENC", "This is not a valid Settlement file.", 0},
                        Case{"ABCDEF1.ENC", "This is not a valid Settlement file.", 0},
                        Case{"NOVA1.ENC", "There are no transactions available", 0},
                        Case{"VISA1.ENC", "There are no transactions available", -100}}) {
    SCOPED_TRACE(c.name);
    ExpectBox();
    EXPECT_FALSE(window_->FillBatchData(Path(c.name)));
    EXPECT_TRUE(testing::OneBox(TakeShown(), "Attention!", c.text, MessageBox::Icon::Critical));
    EXPECT_EQ(window_->GetErrorCode(), c.error_code);
    EXPECT_FALSE(window_->isVisible());
  }
  EXPECT_EQ(window_->GetErrorDesc(), "No Transactions");
}

// Rows 2, 5 and 6 (counting from 1) marked with row 5 current: after the
// void the current row is the one that was row 4.
TEST_F(FrmBatchDetailsTest, VoidsTheMarkedRowsFromTheBottomUp) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  Open("VISA1.ENC");
  ClickRow(1);
  ClickRow(5, Qt::ControlModifier);
  ClickRow(4, Qt::ControlModifier);
  ASSERT_EQ(MarkedRows(), (std::set<int>{1, 4, 5}));
  ASSERT_EQ(Grid()->currentIndex().row(), 4);

  Void();
  EXPECT_TRUE(rest_.empty());
  EXPECT_EQ(Column(0), (Strings{"701", "703", "704", "707"}));
  EXPECT_EQ(RecordNumbers(), (Strings{"1", "3", "4", "7"}));
  EXPECT_EQ(Grid()->currentIndex().row(), 2);
  EXPECT_TRUE(MarkedRows().empty());
  EXPECT_EQ(Labels(), std::make_pair(std::string("4"), std::string("15.00")));

  std::vector<SampleTxn> expected = SevenSales("VISA");
  for (int i : {1, 4, 5}) expected[static_cast<size_t>(i)].voided = true;
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), testing::BuildSampleBatch("VISA", expected));
  for (const SampleTxn& txn : expected) {
    EXPECT_EQ(install_.Status(txn.number), std::vector<DbCell>{txn.voided ? kVoided : kNull}) << txn.number;
  }
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(FrmBatchDetailsTest, NoAnswerOrNoMarkVoidsNothing) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  const std::string before = install_.folder().ReadProductFile("VISA1.ENC");
  Open("VISA1.ENC");
  Void();  // nothing marked: only the recount runs
  ClickRow(2);
  Void(MessageBox::No);
  EXPECT_EQ(RowCount(), 7);
  EXPECT_EQ(MarkedRows(), std::set<int>{2});
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), before);
  EXPECT_EQ(install_.Status("703"), std::vector<DbCell>{kNull});
}

// An FDC batch counts its voided records too, so it never runs empty.
TEST_F(FrmBatchDetailsTest, VoidingTheLastItemDeletesTheBatchButNeverFdc) {
  struct Case {
    const char* processor;
    bool deleted;
    std::pair<std::string, std::string> labels;
  };
  for (const Case& c : {Case{"VISA", true, {"", ""}}, Case{"AMEX", true, {"", ""}},
                        Case{"FDC", false, {"1", "0.00"}}}) {
    SCOPED_TRACE(c.processor);
    const std::string name = std::string(c.processor) + (c.processor == std::string("AMEX") ? "1.AMX" : "1.ENC");
    std::vector<SampleTxn> txns = SevenSales(c.processor);
    txns.resize(1);
    WriteBatch(name, c.processor, txns);
    Open(name);
    ClickRow(0);
    Void();
    EXPECT_TRUE(rest_.empty());
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(install_.folder().ProductFileExists(name), !c.deleted);
    EXPECT_EQ(install_.Status("701"), std::vector<DbCell>{kVoided});
    ProductDbBuilder(install_.db_path()).Exec("DELETE FROM Trans");
  }
}

TEST_F(FrmBatchDetailsTest, AmexStaysEncipheredWhileTheWindowIsOpen) {
  WriteBatch("AMEX1.AMX", "AMEX", SevenSales("AMEX"));
  Open("AMEX1.AMX");
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
  EXPECT_EQ(Column(6)[0], "1.00");
  ClickRow(2);
  Void();
  EXPECT_TRUE(rest_.empty());
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
  EXPECT_EQ(install_.Status("703"), std::vector<DbCell>{kVoided});
  EXPECT_EQ(Labels(), std::make_pair(std::string("6"), std::string("25.00")));

  // The file turns undecipherable under the window: the void is refused,
  // the recount fails, and a failed recount deletes nothing.
  install_.folder().WriteProductFile("AMEX1.AMX", "#E00001ZZ\r\n");
  ClickRow(0);
  Void(MessageBox::Yes, 1);
  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].title, "Amex Void Error");
  EXPECT_EQ(rest_[0].text, "Unable to Decrypt file and void selected transaction(s).");
  EXPECT_EQ(Labels(), std::make_pair(std::string(), std::string()));
  EXPECT_TRUE(install_.folder().ProductFileExists("AMEX1.AMX"));
  EXPECT_EQ(install_.Status("701"), std::vector<DbCell>{kNull});

  // Closing puts a file left plain meanwhile back to rest enciphered.
  install_.folder().WriteProductFile("AMEX1.AMX", testing::BuildSampleBatch("AMEX", SevenSales("AMEX")));
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
}

// Closing puts the file to rest, but never as lines that would not read
// back as the records it holds: Amex records that lost their line ends (one
// plain line that enciphered would be longer than any reader takes), or a
// record holding a line end, plain or appended plain to an enciphered batch.
// Such a file is left as it lies, and closing says so.
TEST_F(FrmBatchDetailsTest, ClosingOnAFileThatCannotLieEncipheredSaysSo) {
  WriteBatch("AMEX1.AMX", "AMEX", SevenSales("AMEX"));
  std::vector<SampleTxn> sixty;
  for (int i = 1; i <= 60; ++i) sixty.push_back({"05", "100", std::to_string(900 + i)});
  std::string one_line = testing::BuildSampleBatch("AMEX", sixty);
  std::erase(one_line, '\r');
  std::erase(one_line, '\n');
  ASSERT_GT(one_line.size(), 12000u);
  ASSERT_NE(one_line.size() % 200, 0u);
  const std::string plain = testing::BuildSampleBatch("AMEX", SevenSales("AMEX"));
  std::string stray = plain;
  stray[2 * 200 + 144] = '\n';
  const std::string at_rest = install_.folder().ReadProductFile("AMEX1.AMX");
  const std::pair<const char*, std::string> cases[] = {
      {"records without line ends", one_line},
      {"a line end inside a record", stray},
      {"appended to an enciphered batch", at_rest + stray.substr(2 * 200, 200)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    install_.folder().WriteProductFile("AMEX1.AMX", at_rest);
    window_ = std::make_unique<frmBatchDetails>(state_);
    Open("AMEX1.AMX");
    install_.folder().WriteProductFile("AMEX1.AMX", bytes);
    ExpectBox();
    window_->close();
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Encryption Error");
    EXPECT_EQ(shown[0].text, "Unable to encrypt settlement file.");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_EQ(install_.folder().ReadProductFile("AMEX1.AMX"), bytes);
  }
}

TEST_F(FrmBatchDetailsTest, FailuresOnEitherSideAreReported) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  const std::string before = install_.folder().ReadProductFile("VISA1.ENC");
  Open("VISA1.ENC");

  // The database cannot be opened: nothing is voided anywhere, and the
  // user is told why.
  install_.folder().WriteProductFile("tlrw.mdb", "not a database");
  ClickRow(6);
  Void(MessageBox::Yes, 1);
  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].title, "Database Update Error");
  EXPECT_EQ(rest_[0].text.toStdString().rfind(
                "Unable to void the selected transaction(s): the database could not be updated, so the batch file "
                "was left as it was.\n", 0),
            0u);
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), before);
  EXPECT_EQ(install_.folder().ReadProductFile("tlrw.mdb"), "not a database");
  ASSERT_EQ(DeleteFile(install_.db_path()), 0);

  // The batch file went away: the grid is cleared, its rows stay, nothing
  // is created and nothing deleted.
  install_.WriteDatabase({"701"});
  ASSERT_EQ(DeleteFile(Path("VISA1.ENC")), 0);
  ClickRow(0);
  ClickRow(1, Qt::ControlModifier);
  Void(MessageBox::Yes, 1);
  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].title, "Void Error");
  EXPECT_EQ(rest_[0].text.toStdString(), "Unable to void the selected transaction(s) in the batch file.\n" + Path("VISA1.ENC") +
                               ": File not found.");
  EXPECT_EQ(RowCount(), 5);  // row 2 removed; row 1 no longer marked
  EXPECT_EQ(Column(0), Strings(5, ""));
  EXPECT_TRUE(MarkedRows().empty());
  EXPECT_EQ(Labels(), std::make_pair(std::string(), std::string()));
  EXPECT_FALSE(install_.folder().ProductFileExists("VISA1.ENC"));
}

// An archived Amex batch, shown from the archive: its folder holds no
// database at all, so the void marks the file alone and says so.
TEST_F(FrmBatchDetailsTest, ABatchWhoseFolderHoldsNoDatabaseIsVoidedInTheFileAlone) {
  const std::string bytes = testing::BuildSampleBatch("AMEX", SevenSales("AMEX"));
  install_.folder().WriteProductFile("AMEXARCH/051201ab.AMX", "");
  const std::string path = Path("AMEXARCH/051201ab.AMX");
  ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(path, bytes));
  ASSERT_TRUE(window_->FillBatchData(path));
  ClickRow(2);
  Void(MessageBox::Yes, 1);
  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].icon, MessageBox::Icon::Information);
  EXPECT_EQ(rest_[0].text.toStdString(),
            "The transaction(s) were voided in the batch file only: its folder holds no database, so no database "
            "was updated.");
  EXPECT_EQ(RowCount(), 6);
  std::string plain;
  ASSERT_TRUE(state_.card_data().ReadBatchFileDeciphered(path, &plain, nullptr, 200));
  std::string expected = bytes;
  expected.replace(4 * 200, 200, testing::MarkVoided("AMEX", expected.substr(4 * 200, 200)));
  EXPECT_EQ(plain, expected);
  EXPECT_FALSE(FileExists(install_.product_dir() + "AMEXARCH/tlrw.mdb"));
}

// A batch file the void cannot work on is named in the box, with the reason.
TEST_F(FrmBatchDetailsTest, AFileThatCannotBeVoidedIsNamedWithTheReason) {
  struct Case {
    const char* name;
    const char* processor;
    const char* reason;
    std::function<void(const std::string& path)> spoil;
  };
  FileLock other;
  const Case cases[] = {
      {"VISA1.ENC", "VISA", "File already open by another program; try again in a moment",
       [&](const std::string& path) { ASSERT_EQ(other.Acquire(path), 0); }},
      {"VISA2.ENC", "VISA", "File is read-only", [](const std::string& path) { ::chmod(path.c_str(), 0444); }},
      {"AMEX1.AMX", "AMEX", "Disk full", [](const std::string&) { SetWriteFailureForTesting(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBatch(c.name, c.processor, SevenSales(c.processor));
    Open(c.name);
    const std::string before = install_.folder().ReadProductFile(c.name);
    c.spoil(Path(c.name));
    ClickRow(2);
    Void(MessageBox::Yes, 1);
    SetWriteFailureForTesting(false);
    other.Release();
    ASSERT_EQ(rest_.size(), 1u);
    EXPECT_EQ(rest_[0].title, "Void Error");
    EXPECT_EQ(rest_[0].text.toStdString(), "Unable to void the selected transaction(s) in the batch file.\n" + Path(c.name) + ": " +
                                 c.reason + ".");
    EXPECT_EQ(install_.folder().ReadProductFile(c.name), before);
    EXPECT_EQ(install_.Status("703"), std::vector<DbCell>{kNull});
    window_->close();
    DeleteFile(install_.db_path());
  }
}

// The file's marks go out in several writes; when a later one fails, the
// records already written are put back and the database keeps nothing.
TEST_F(FrmBatchDetailsTest, AWriteThatFailsPartWayPutsBackWhatWasWritten) {
  std::vector<SampleTxn> txns;
  for (int k = 1; k <= 200; ++k) txns.push_back({"54", "1.00", std::to_string(k)});
  WriteBatch("VISA1.ENC", "VISA", txns);
  const std::string before = install_.folder().ReadProductFile("VISA1.ENC");
  Open("VISA1.ENC");
  ClickRow(0);
  ClickRow(149, Qt::ControlModifier);

  // A file size limit below record 150, which the database's files stay under.
  {
    testing::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    Void(MessageBox::Yes, 1);
  }

  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].title, "Void Error");
  EXPECT_EQ(rest_[0].text.toStdString(),
            "Unable to void the selected transaction(s) in the batch file.\n" + Path("VISA1.ENC") + ": Device I/O error.");
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), before);
  EXPECT_EQ(install_.Status("1"), std::vector<DbCell>{kNull});
  EXPECT_EQ(install_.Status("150"), std::vector<DbCell>{kNull});
  EXPECT_EQ(Labels(), std::make_pair(std::string("200"), std::string("200.00")));
}

// A Number the database refuses, or whose row its update leaves unchanged,
// fails alone: its record stays live in the file, the others are voided in
// both, and the box names it.
TEST_F(FrmBatchDetailsTest, ANumberTheDatabaseRefusesFailsAlone) {
  struct Case {
    const char* processor;
    const char* refusal;
  };
  for (const Case& c : {Case{"VISA", "SELECT RAISE(ABORT, 'refused')"}, Case{"VISA", "SELECT RAISE(IGNORE)"},
                        Case{"AMEX", "SELECT RAISE(ABORT, 'refused')"}, Case{"AMEX", "SELECT RAISE(IGNORE)"}}) {
    const std::string processor = c.processor;
    SCOPED_TRACE(processor + " " + c.refusal);
    const std::string name = processor == "AMEX" ? "AMEX1.AMX" : "VISA1.ENC";
    WriteBatch(name, processor, SevenSales(processor));
    ASSERT_TRUE(ProductDbBuilder(install_.db_path())
                    .Exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON Trans WHEN OLD.Number = '705' BEGIN ") +
                          c.refusal + "; END"));
    Open(name);
    ClickRow(1);
    ClickRow(4, Qt::ControlModifier);
    ClickRow(6, Qt::ControlModifier);
    Void(MessageBox::Yes, 1);
    ASSERT_EQ(rest_.size(), 1u);
    EXPECT_EQ(rest_[0].title, "Database Update Error");
    EXPECT_EQ(rest_[0].text,
              "The database refused transaction(s) 705; they were not voided in the batch file or the database.");
    EXPECT_EQ(install_.Status("702"), std::vector<DbCell>{kVoided});
    EXPECT_EQ(install_.Status("705"), std::vector<DbCell>{kNull});
    EXPECT_EQ(install_.Status("707"), std::vector<DbCell>{kVoided});
    EXPECT_EQ(Column(0), (Strings{"701", "703", "704", "705", "706"}));
    // The two records marked, every other byte (the Amex trailers too) kept.
    std::string expected = testing::BuildSampleBatch(processor, SevenSales(processor));
    const size_t length = processor == "AMEX" ? 200 : 512;
    const size_t first = processor == "AMEX" ? 2 : 0;  // the Amex headers
    for (size_t k : {first + 1, first + 6}) {
      expected.replace(k * length, length, testing::MarkVoided(processor, expected.substr(k * length, length)));
    }
    std::string on_disk;
    if (processor == "AMEX") {
      ASSERT_TRUE(state_.card_data().ReadBatchFileDeciphered(Path(name), &on_disk));
    } else {
      on_disk = install_.folder().ReadProductFile(name);
    }
    EXPECT_EQ(on_disk, expected);
    window_->close();
    DeleteFile(install_.db_path());
  }
}

// A transaction table that is a view: the update finds the rows and changes
// none of them, so nothing is voided anywhere.
TEST_F(FrmBatchDetailsTest, AnUpdateThatChangesNoRowVoidsNothing) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  const std::string before = install_.folder().ReadProductFile("VISA1.ENC");
  ASSERT_TRUE(ProductDbBuilder(install_.db_path())
                  .Exec("ALTER TABLE Trans RENAME TO Rows; CREATE VIEW Trans AS SELECT * FROM Rows; "
                        "CREATE TRIGGER keep INSTEAD OF UPDATE ON Trans BEGIN SELECT 1; END"));
  Open("VISA1.ENC");
  ClickRow(1);
  ClickRow(4, Qt::ControlModifier);
  Void(MessageBox::Yes, 1);
  ASSERT_EQ(rest_.size(), 1u);
  EXPECT_EQ(rest_[0].text,
            "The database refused transaction(s) 705, 702; they were not voided in the batch file or the database.");
  EXPECT_EQ(install_.folder().ReadProductFile("VISA1.ENC"), before);
  EXPECT_EQ(ProductDbBuilder::ReadValues(install_.db_path(), "Rows", "Status", "702"), std::vector<DbCell>{kNull});
  EXPECT_EQ(RowCount(), 7);
}

// The payment product holds the database longer than the void waits: the
// file is not touched.
TEST_F(FrmBatchDetailsTest, ADatabaseLockedLongerThanTheWaitLeavesTheFileAlone) {
  for (const std::string processor : {"VISA", "AMEX"}) {
    SCOPED_TRACE(processor);
    const std::string name = processor == "AMEX" ? "AMEX1.AMX" : "VISA1.ENC";
    WriteBatch(name, processor, SevenSales(processor));
    const std::string before = install_.folder().ReadProductFile(name);
    Open(name);
    ClickRow(2);
    {
      testing::DbLockHolder product(install_.db_path(), 0);
      ASSERT_TRUE(product.locked()) << product.error();
      Void(MessageBox::Yes, 1);
    }
    ASSERT_EQ(rest_.size(), 1u);
    EXPECT_EQ(rest_[0].title, "Database Update Error");
    EXPECT_EQ(rest_[0].text,
              "Unable to void the selected transaction(s): the database could not be updated, so the batch file "
              "was left as it was.\nCould not update; currently locked.");
    EXPECT_EQ(install_.folder().ReadProductFile(name), before);
    EXPECT_EQ(install_.Status("703"), std::vector<DbCell>{kNull});
    window_->close();
    DeleteFile(install_.db_path());
  }
}

class DisplayTest : public FrmBatchDetailsTest {
 protected:
  void StartMain() {
    main_ = std::make_unique<frmFile>(state_);
    main_->Form_Load();
    main_->show();
  }
  std::unique_ptr<frmFile> main_;
};

TEST_F(DisplayTest, OpensTheSelectedBatchModally) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  StartMain();
  std::string title;
  int rows = -1;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle().toStdString();
    rows = testing::Find<QTableView>(modal, "BatchGrid")->model()->rowCount();
    modal->close();
  });
  testing::Click(main_.get(), "cmdDisplay");
  EXPECT_EQ(title, "Batch File Details");
  EXPECT_EQ(rows, 7);
}

// The window shows the rows as they come in; closing it meanwhile ends the
// fill, and the call returns without waiting for another close.
TEST_F(DisplayTest, ClosingTheWindowWhileItFillsEndsTheFill) {
  WriteBatch("VISA1.ENC", "VISA", ManySales());
  StartMain();
  int rows_then = -1;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    rows_then = testing::Find<QTableView>(modal, "BatchGrid")->model()->rowCount();
    modal->close();
  });
  // Would the call wait for a second close, this one ends it, and the test fails.
  bool second_close = false;
  QTimer::singleShot(3000, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      second_close = true;
      modal->close();
    }
  });
  testing::Click(main_.get(), "cmdDisplay");
  EXPECT_GT(rows_then, 0);
  EXPECT_LT(rows_then, 1200);
  EXPECT_FALSE(second_close);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DisplayTest, VanishedFileIsReported) {
  WriteBatch("VISA1.ENC", "VISA", SevenSales("VISA"));
  StartMain();
  ASSERT_EQ(DeleteFile(Path("VISA1.ENC")), 0);
  Answer(MessageBox::Cancel);
  testing::Click(main_.get(), "cmdDisplay");
  // The clerk learns which file, and where it was looked for.
  EXPECT_TRUE(testing::OneBox(TakeShown(), "File Does Not Exist Error",
                              QString::fromStdString("This file no longer exists.\n" + Path("VISA1.ENC")), MessageBox::Icon::Critical,
                              MessageBox::Ok | MessageBox::Cancel));
  EXPECT_EQ(state_.CurrentBatchFile, Path("VISA1.ENC"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace pellmark
