// The main window acts on the very file the user selected: the listed name
// as it stands, and the processor code of that name.
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::LabelText;

const std::vector<testing::SampleTxn> kThreeSales = {{"54", "1.00", "1"}, {"54", "2.00", "2"}, {"54", "3.00", "3"}};

class FrmFileSelectionTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(folder_.Install());
  }
  void Start() {
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
  }
  // Selects the list line that reads `name` exactly.
  void Select(const std::string& name) {
    auto* list = testing::Find<QListWidget>(window_.get(), "lstFiles");
    for (int row = 0; row < list->count(); ++row) {
      if (list->item(row)->text().toStdString() == name) {
        list->setCurrentRow(row);
        ASSERT_EQ(window_->SelectedFileName(), name);
        return;
      }
    }
    FAIL() << "not listed: '" << name << "'";
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
};

// Only an Amex live batch name (".AMX") keeps the code of the selection
// before it; every other name sets its own.
TEST_F(FrmFileSelectionTest, EveryNameButAnAmexBatchSetsItsProcessor) {
  struct Case {
    const char* name;
    const char* processor;
  } cases[] = {{"AMEX1.TLQ", "AMEX"}, {"NB12.TLQ", "NB"}, {"AMEX7.AMX.TLQ", "VISA"}, {"1VISA.TLQ", ""}};
  folder_.WriteProductFile("VISA1.TLQ", testing::BuildSampleBatch("VISA", kThreeSales));
  for (const Case& c : cases) folder_.WriteProductFile(c.name, std::string(600, ' '));
  Start();
  testing::Click(window_.get(), "cmdIndeterminate");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select("VISA1.TLQ");
    ASSERT_EQ(window_->SelectedProcessor(), "VISA");
    Select(c.name);
    EXPECT_EQ(window_->SelectedProcessor(), c.processor);
  }
}

// A name may end in a blank here; it names another file than the one
// without the blank, and selecting it must never touch that one.
TEST_F(FrmFileSelectionTest, ANameEndingInABlankIsItsOwnFile) {
  folder_.WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", kThreeSales));
  folder_.WriteProductFile("VISA1.ENC ", "short");  // no whole record: deleted when selected
  Start();
  Select("VISA1.ENC ");
  EXPECT_FALSE(folder_.ProductFileExists("VISA1.ENC "));
  EXPECT_TRUE(folder_.ProductFileExists("VISA1.ENC"));
  Select("VISA1.ENC");
  EXPECT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "3");
}

TEST_F(FrmFileSelectionTest, TheSelectedNameIsTotalledAndDisplayedAsListed) {
  folder_.WriteProductFile("VISA1.ENC ", testing::BuildSampleBatch("VISA", kThreeSales));
  Start();
  Select("VISA1.ENC ");
  EXPECT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "3");
  EXPECT_EQ(LabelText(window_.get(), "lblTotalTransAmtBox"), "6.00");
  ASSERT_TRUE(testing::IsEnabled(window_.get(), "cmdDisplay"));

  int rows = -1;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    rows = testing::Find<QTableView>(modal, "BatchGrid")->model()->rowCount();
    modal->close();
  });
  testing::Click(window_.get(), "cmdDisplay");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(state_.CurrentBatchFile, folder_.product_dir() + "VISA1.ENC ");
}

}  // namespace
}  // namespace pellmark
