// The main window's Amex commands: AMEX Files, Send to Amex, AMEX Archive.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

#include "amex/frm_amex_archive.h"
#include "amex/frm_status.h"
#include "amex/slist.h"
#include "platform/file_ops.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/setup_config.h"
#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "testing/setup_files_builder.h"
#include "ui/shared_procedures.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::Click;
using testing::IsEnabled;
using testing::ListLines;

// Installs a product folder per test; Start builds frmFile on state_ the way the application does,
// and the helpers write terminal and settlement files before Start reads them.
class FrmFileAmexTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(folder_.Install());
  }
  // Clears the pause-clock hook and deletes any frmStatus windows left by a send, since the status
  // window outlives the command that opened it.
  void TearDown() override {
    SetPauseClockForTesting(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<frmStatus*>(w) != nullptr) delete w;
    }
    window_.reset();
    GuiTest::TearDown();
  }
  // VISA is the first terminal and AMEX the second, so chooser row 1 selects terminal index 2, as
  // the tests check.
  void WriteTerminals() {
    const SetupConfig setup;
    folder_.WriteProductFile("TID.TLR", testing::BuildTidFile({{"VISA", "4445550001"}, {"AMEX", "9100"}},
                                                               setup.TerminalFileKey, setup.ScrambleAlphabet));
  }
  // Terminal `index`'s live Amex batch is `name`.
  void WriteSettlementRecord(int16_t index, const std::string& name) {
    // A separate RunState pointing at the same folder saves the record without touching the
    // fixture's state_.
    RunState state;
    state.ProductPath = folder_.product_dir();
    TlrAmexSettleSetup settle(state);
    settle.setIndex(index);
    settle.setSettlementFileName(name);
    ASSERT_TRUE(settle.Save());
  }
  void Start() {
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
  }
  // Answers the chooser that the next command opens: picks `row`, or
  // cancels when it is -1.
  void AnswerChooser(int row) {
    // Queued with zero delay so it runs inside the chooser's modal loop, which the next command
    // starts; chooser_shown_ records that the chooser appeared at all.
    QTimer::singleShot(0, [this, row] {
      auto* chooser = qobject_cast<Slist*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      chooser_shown_ = true;
      if (row < 0) {
        Click(chooser, "ListCancel");
        return;
      }
      testing::Find<QListWidget>(chooser, "TIDList")->setCurrentRow(row);
      Click(chooser, "ListOk");
    });
  }
  // Truncates a one-sale Amex batch; the cases show that 200 bytes gets listed and 199 does not.
  std::string Batch(int bytes) { return testing::BuildSampleBatch("AMEX", {{"05", "1250", "1"}}).substr(0, bytes); }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
  bool chooser_shown_ = false;
};

// Without TID.TLR there are no terminals and no chooser; the record at index 1 is used, and its
// one sale of "1250" totals 12.50.
TEST_F(FrmFileAmexTest, WithoutTerminalsTheFirstSettlementRecordsFileIsListed) {
  WriteSettlementRecord(1, "AMEX1.AMX");
  folder_.WriteProductFile("AMEX1.AMX", testing::BuildSampleBatch("AMEX", {{"05", "1250", "1"}}));
  Start();
  Click(window_.get(), "cmdAmex");
  EXPECT_EQ(state_.TerminalCount, 0);
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"AMEX1.AMX"});
  EXPECT_EQ(testing::Find<QListWidget>(window_.get(), "lstFiles")->currentRow(), 0);
  EXPECT_EQ(window_->SelectedFileName(), "AMEX1.AMX");
  EXPECT_EQ(state_.CurrentProcessor, "AMEX");
  EXPECT_TRUE(IsEnabled(window_.get(), "cmdSend"));
  EXPECT_EQ(testing::LabelText(window_.get(), "lblTotalTransAmtBox"), "12.50");
}

TEST_F(FrmFileAmexTest, NoTransactionsLeaveTheListAsItWas) {
  struct Case {
    const char* record_name;
    int bytes;  // of the file on disk; -1 for none
    bool listed;
  };
  // A blank record name, a missing file, a 199-byte file and a 200-byte file; only the last is
  // listed.
  const Case cases[] = {
      {"   ", 400, false},
      {"AMEX2.AMX", -1, false},
      {"AMEX2.AMX", 199, false},
      {"AMEX2.AMX", 200, true},
  };
  WriteTerminals();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record_name) + " " + std::to_string(c.bytes));
    // Start-up lists and selects it (and drops it again, as it holds no record).
    folder_.WriteProductFile("VISA2.ENC", "");
    WriteSettlementRecord(2, c.record_name);
    // Removes the previous pass's file, so only this case's file, if any, exists.
    DeleteFile(folder_.product_dir() + "AMEX2.AMX");
    if (c.bytes >= 0) folder_.WriteProductFile("AMEX2.AMX", Batch(c.bytes));
    Start();
    const std::vector<std::string> before = ListLines(window_.get(), "lstFiles");
    // Only the unlisted cases show a box that needs an answer.
    if (!c.listed) Answer(MessageBox::Ok);
    AnswerChooser(1);
    Click(window_.get(), "cmdAmex");
    EXPECT_EQ(state_.SelectedTerminal, 2);
    if (c.listed) {
      EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"AMEX2.AMX"});
      continue;
    }
    EXPECT_TRUE(testing::OneBox(TakeShown(), "Problem", "No Transactions Available!", MessageBox::Icon::None));
    EXPECT_EQ(ListLines(window_.get(), "lstFiles"), before);
    EXPECT_EQ(window_->SelectedFileName(), "VISA2.ENC");
  }
}

// The settlement record names a file in the product folder: a name that
// reaches elsewhere is refused before anything is opened, and the file it
// names stays as it was.
TEST_F(FrmFileAmexTest, ASettlementFileNameWithAFolderIsRefused) {
  // The same batch is placed in AMEXARCH and one level above the product folder, so each refused
  // name points at a real file that must stay unchanged.
  const std::string victim = Batch(400);
  folder_.WriteProductFile("AMEXARCH/V.AMX", victim);
  folder_.WriteProductFile("../V.AMX", victim);
  // Both slash styles, a subfolder, and the bare "." and ".." names.
  for (const char* name : {"../V.AMX", "..\\V.AMX", "AMEXARCH/V.AMX", "..", "."}) {
    SCOPED_TRACE(name);
    WriteSettlementRecord(1, name);
    Start();
    const std::vector<std::string> before = ListLines(window_.get(), "lstFiles");
    Answer(MessageBox::Ok);
    Click(window_.get(), "cmdAmex");
    auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "File Name Error");
    EXPECT_TRUE(shown[0].text.contains(name));
    EXPECT_EQ(ListLines(window_.get(), "lstFiles"), before);
    EXPECT_EQ(folder_.ReadProductFile("AMEXARCH/V.AMX"), victim);
    EXPECT_EQ(folder_.ReadProductFile("../V.AMX"), victim);
  }
}

TEST_F(FrmFileAmexTest, CancelKeepsTheEarlierTerminalAndTheList) {
  WriteTerminals();
  WriteSettlementRecord(1, "AMEX1.AMX");
  folder_.WriteProductFile("AMEX1.AMX", Batch(200));
  Start();
  AnswerChooser(0);
  Click(window_.get(), "cmdAmex");
  ASSERT_TRUE(chooser_shown_);
  ASSERT_EQ(state_.SelectedTerminal, 1);
  ASSERT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"AMEX1.AMX"});
  // Keeps the first command's setup object to compare with the second's.
  const auto* local = window_->LocalCreditSetup().get();

  chooser_shown_ = false;
  AnswerChooser(-1);
  Click(window_.get(), "cmdAmex");
  EXPECT_TRUE(chooser_shown_);
  EXPECT_EQ(state_.SelectedTerminal, 1);
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"AMEX1.AMX"});
  // Each command makes its own processor setup object.
  EXPECT_NE(window_->LocalCreditSetup().get(), local);
}

TEST_F(FrmFileAmexTest, SendToAmexLeavesTheBatchCommandsOff) {
  WriteTerminals();
  WriteSettlementRecord(2, "AMEX2.AMX");
  folder_.WriteProductFile("AMEX2.AMX", Batch(200));
  Start();
  AnswerChooser(1);
  Click(window_.get(), "cmdAmex");
  ASSERT_TRUE(IsEnabled(window_.get(), "cmdSend"));

  // Each pause advances a fake clock by 5 seconds. Once the request User1.inx exists without a
  // reply, the hook writes User1.oux with an AUTH_CODE, so the send completes without real
  // waiting.
  std::chrono::steady_clock::time_point now;
  SetPauseClockForTesting([&] {
    if (folder_.ProductFileExists("User1.inx") && !folder_.ProductFileExists("User1.oux")) {
      folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Batch Settled</AUTH_CODE>");
    }
    return now += std::chrono::seconds(5);
  });
  Click(window_.get(), "cmdSend");
  // The request carries the AMEX processor and the AMEX terminal's merchant number from TID.TLR.
  EXPECT_NE(folder_.ReadProductFile("User1.inx").find("<PROCESSOR_ID>AMEX</PROCESSOR_ID><MERCH_NUM>9100</MERCH_NUM>"),
            std::string::npos);
  EXPECT_FALSE(IsEnabled(window_.get(), "cmdDisplay"));
  EXPECT_FALSE(IsEnabled(window_.get(), "cmdSend"));
  EXPECT_FALSE(IsEnabled(window_.get(), "cmdReport"));
  frmStatus* status = frmStatus::Load(window_.get());
  // The status window shows the reply's AUTH_CODE text and enables Close.
  EXPECT_EQ(status->lblStatus()->text(), "Batch Settled");
  EXPECT_TRUE(status->cmdClose()->isEnabled());
}

TEST_F(FrmFileAmexTest, ArchiveCommandShowsTheArchiveWhoseDisplayOpensTheDetails) {
  folder_.WriteProductFile("AMEXARCH/051201ab.AMX", testing::BuildSampleBatch("AMEX", {{"05", "1250", "7"}}));
  Start();
  bool details_shown = false;
  // The inner timer is queued before Display, so it runs in the details window's modal loop.
  // Cancelling the details window and then the archive returns control to the main window with no
  // modal left.
  QTimer::singleShot(0, [&] {
    auto* archive = qobject_cast<frmAmexArchive*>(QApplication::activeModalWidget());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ListLines(archive, "lstBatchArchive").size(), 1u);
    QTimer::singleShot(0, [&] {
      auto* details = qobject_cast<frmBatchDetails*>(QApplication::activeModalWidget());
      ASSERT_NE(details, nullptr);
      details_shown = true;
      EXPECT_EQ(details->LoadedBatchFile(), folder_.product_dir() + "AMEXARCH/051201ab.AMX");
      details->cmdCancel_Click();
    });
    Click(archive, "cmdDisplay");
    Click(archive, "cmdCancel");
  });
  Click(window_.get(), "cmdArchive");
  EXPECT_TRUE(details_shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace pellmark
