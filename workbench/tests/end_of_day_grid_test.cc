/*
 * Tests TlrTransEndOfDay against a bare widget that holds the three caption labels and the
 * "flxResult" grid, which the class finds by object name. It covers caption switching by totals
 * type and the grid's headers, widths and clearing. It also covers the error codes returned when
 * the controls or the calling window are missing. Finally it covers InitSettle, which creates the
 * terminal's batch file and removes SYS.TLR, and its error numbers for bad terminals, unwritable
 * or missing paths, links and fifos.
 */
#include "workbench/end_of_day_grid.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "testing/fifo.h"
#include "testing/gui/gui_test.h"
#include "testing/temp_dir.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

// A window with the controls the class drives, and a product folder.
class EndOfDayTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_unique<QWidget>();
    for (const char* name : {"BCloseCSLabel2", "BCloseLabel1", "BCloseLabel2"}) {
      auto* label = new QLabel("unset", window_.get());
      label->setObjectName(name);
    }
    grid_ = new QTableWidget(3, 2, window_.get());
    grid_->setObjectName("flxResult");
    state_.ProductPath = dir_.File("Prod") + "/";
    std::filesystem::create_directories(state_.ProductPath);
    // Index 0 is empty, so terminals 1 to 3 name VISA, FDC and NOVA; terminal 3 gives "NOVA3.TLR".
    state_.ProcessorIDs = {"", "VISA", "FDC", "NOVA"};
    state_.SelectedTerminal = 3;
    eod_.setFrmCaller(window_.get());
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (const char* name : {"BCloseCSLabel2", "BCloseLabel1", "BCloseLabel2"}) {
      out.push_back(testing::LabelText(window_.get(), name));
    }
    return out;
  }

  testing::TempDir dir_;
  RunState state_;
  std::unique_ptr<QWidget> window_;
  QTableWidget* grid_ = nullptr;
  // Declared after state_, so state_ is already built when eod_ takes it, since members start in
  // declaration order.
  TlrTransEndOfDay eod_{state_};
};

TEST_F(EndOfDayTest, CaptionsFollowTheTotalsType) {
  const struct {
    int16_t index;
    std::vector<std::string> captions;
  } cases[] = {
      {0, {"Balance:", "Debit Balance:", "Debit Count:"}},
      {1, {"FS Balance:", "EBT Balance:", "EBT Count:"}},
      {2, {"unset", "unset", "unset"}},
      {-1, {"unset", "unset", "unset"}},
  };
  // Types 2 and -1 leave every caption as it was, yet still return 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Captions are reset before each case, so no case passes on text left by the one before.
    for (auto* label : window_->findChildren<QLabel*>()) label->setText("unset");
    EXPECT_EQ(eod_.BoptTotalsType_Click(c.index), 0);
    EXPECT_EQ(Captions(), c.captions);
  }
}

TEST_F(EndOfDayTest, InitGridSetsHeadersAndWidthsAndClearGridEmptiesEveryCell) {
  // Sorting is switched on first, so the test sees InitGrid switch it off.
  grid_->setSortingEnabled(true);
  ASSERT_EQ(eod_.InitGrid(), 0);
  const struct {
    const char* header;
    int twips;
  } columns[] = {{"Batch #", 1080}, {"Result", 1980}, {"Response", 2100}, {"Error Record", 1260}, {"Batch Amt", 1280}};
  ASSERT_EQ(grid_->columnCount(), 5);
  for (int col = 0; col < 5; ++col) {
    SCOPED_TRACE(col);
    ASSERT_NE(grid_->horizontalHeaderItem(col), nullptr);
    EXPECT_EQ(grid_->horizontalHeaderItem(col)->text().toStdString(), columns[col].header);
    // Widths are set in twips and compared after the same conversion to pixels.
    EXPECT_EQ(grid_->columnWidth(col), TwipsToPixels(columns[col].twips));
  }
  EXPECT_FALSE(grid_->isSortingEnabled());
  EXPECT_EQ(grid_->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_FALSE(grid_->horizontalHeader()->sectionsClickable());

  grid_->setItem(2, 4, new QTableWidgetItem("123.45"));
  ASSERT_EQ(eod_.ClearGrid(), 0);
  // ClearGrid removes cell and header items but keeps the 3 rows and 5 columns.
  EXPECT_EQ(grid_->item(2, 4), nullptr);
  EXPECT_EQ(grid_->horizontalHeaderItem(0), nullptr);
  EXPECT_EQ(grid_->rowCount(), 3);
  EXPECT_EQ(grid_->columnCount(), 5);
}

TEST_F(EndOfDayTest, AWindowWithoutTheControlsIsAnErrorAndStaysUntouched) {
  QWidget bare;
  eod_.setFrmCaller(&bare);
  EXPECT_EQ(eod_.BoptTotalsType_Click(0), kEodNoSuchControl);
  EXPECT_EQ(eod_.InitGrid(), kEodNoSuchControl);
  EXPECT_EQ(eod_.ClearGrid(), kEodNoSuchControl);

  // One label missing: the other two keep their captions.
  delete window_->findChild<QLabel*>("BCloseLabel2");
  eod_.setFrmCaller(window_.get());
  EXPECT_EQ(eod_.BoptTotalsType_Click(1), kEodNoSuchControl);
  EXPECT_EQ(testing::LabelText(window_.get(), "BCloseLabel1"), "unset");

  {
    QWidget gone;
    eod_.setFrmCaller(&gone);
  }
  EXPECT_EQ(eod_.frmCaller(), nullptr);
  EXPECT_EQ(eod_.InitGrid(), kEodNoCaller);
}

TEST_F(EndOfDayTest, InitSettleCreatesTheTerminalBatchAndLeavesNoSignal) {
  std::string path;
  ASSERT_EQ(eod_.TerminalBatchFile(&path), 0);
  EXPECT_EQ(path, state_.ProductPath + "NOVA3.TLR");

  // A signal file is put in place beforehand; InitSettle must remove it.
  dir_.Write("Prod/SYS.TLR", "0\r\n");
  ASSERT_EQ(eod_.InitSettle(), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_FALSE(std::filesystem::exists(state_.ProductPath + "SYS.TLR"));

  // An existing batch keeps its records.
  state_.SelectedTerminal = 2;
  // An existing batch of 192 bytes must come back unchanged.
  dir_.Write("Prod/FDC2.TLR", std::string(192, 'R'));
  ASSERT_EQ(eod_.InitSettle(), 0);
  EXPECT_EQ(dir_.Read("Prod/FDC2.TLR"), std::string(192, 'R'));
}

TEST_F(EndOfDayTest, InitSettleReportsWhatStopsIt) {
  // Terminal 4 is past the last index (3) of ProcessorIDs, and -1 is below the first.
  state_.SelectedTerminal = 4;
  EXPECT_EQ(eod_.InitSettle(), kEodSubscriptOutOfRange);
  state_.SelectedTerminal = -1;
  EXPECT_EQ(eod_.InitSettle(), kEodSubscriptOutOfRange);

  // A signal file that cannot be written is reported, not passed over.
  state_.SelectedTerminal = 1;
  // A folder in SYS.TLR's place cannot be written. VISA1.TLR still exists afterwards, so the batch
  // file is made before the signal file is handled.
  std::filesystem::create_directories(state_.ProductPath + "SYS.TLR");
  EXPECT_EQ(eod_.InitSettle(), 75);
  EXPECT_TRUE(std::filesystem::exists(state_.ProductPath + "VISA1.TLR"));

  state_.ProductPath = dir_.File("missing") + "/";
  EXPECT_EQ(eod_.InitSettle(), 76);
}

TEST_F(EndOfDayTest, InitSettleWritesNoFileThroughALink) {
  testing::TempDir outside;
  const std::string victim = outside.Write("victim", "keep");
  for (const char* name : {"NOVA3.TLR", "SYS.TLR"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(state_.ProductPath);
    std::filesystem::create_directories(state_.ProductPath);
    // A link at either name points at a file outside the folder; InitSettle must refuse it and
    // leave the file's text "keep".
    std::filesystem::create_symlink(victim, state_.ProductPath + name);
    EXPECT_EQ(eod_.InitSettle(), 70);
    EXPECT_EQ(outside.Read("victim"), "keep");
  }
}

TEST_F(EndOfDayTest, InitSettleRefusesAFifoInAFilesPlaceWithoutWaiting) {
  for (const char* name : {"NOVA3.TLR", "SYS.TLR"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(state_.ProductPath);
    std::filesystem::create_directories(state_.ProductPath);
    const std::string fifo = state_.ProductPath + name;
    ASSERT_TRUE(testing::MakeFifo(fifo));
    int result = 0;
    // Opening a fifo with no reader can block, so the call must return by itself, refuse the name
    // and leave the fifo in place.
    EXPECT_TRUE(testing::ReturnsWithoutBlocking(fifo, [&] { result = eod_.InitSettle(); }));
    EXPECT_EQ(result, 75);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  }
}

}  // namespace
}  // namespace pellmark
