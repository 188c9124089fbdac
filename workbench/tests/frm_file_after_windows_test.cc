// What the main window shows and uses once the windows it opened have
// closed: the selected batch's totals after a void, and the stored product
// folder and the selected batch after an archived batch was displayed.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "amex/frm_amex_archive.h"
#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "testing/product_db_builder.h"
#include "ui/report_preview.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_batch_history.h"
#include "workbench/frm_directory.h"
#include "workbench/frm_file.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

using testing::Click;
using testing::IsEnabled;
using testing::LabelText;

const std::vector<testing::SampleTxn> kThreeSales = {
    {"54", "1.00", "701"}, {"54", "2.00", "702"}, {"54", "3.00", "703"}};

// Runs `step` on the modal window of type T as soon as it takes events.
template <typename T>
void OnModal(std::function<void(T*)> step) {
  QTimer::singleShot(0, [step] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    step(modal);
  });
}

class FrmFileAfterWindowsTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    install_.Install();
    install_.folder().WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", kThreeSales));
    install_.WriteDatabase({"701", "702", "703"});
    main_ = std::make_unique<frmFile>(state_);
    main_->Form_Load();
    main_->show();
  }
  void TearDown() override {
    main_.reset();
    GuiTest::TearDown();
  }
  std::pair<std::string, std::string> Totals() {
    return {LabelText(main_.get(), "lblTxnCntBox"), LabelText(main_.get(), "lblTotalTransAmtBox")};
  }
  // Marks `rows` of the details window's grid and voids them.
  void VoidRows(frmBatchDetails* details, const std::vector<int>& rows) {
    auto* grid = testing::Find<QTableView>(details, "BatchGrid");
    for (int row : rows) {
      const QModelIndex cell = grid->model()->index(row, 1);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->visualRect(cell).center());
    }
    Answer(MessageBox::Yes);
    Click(details, "cmdVoid");
  }

  testing::DetailsInstall install_;
  RunState state_;
  std::unique_ptr<frmFile> main_;
};

TEST_F(FrmFileAfterWindowsTest, AVoidInTheDetailsWindowShowsInTheMainWindowsTotals) {
  struct Case {
    std::vector<int> rows;
    std::pair<std::string, std::string> totals;
    bool display;  // the batch is still there
  };
  const Case cases[] = {
      {{0}, {"2", "5.00"}, true},
      {{0, 1, 2}, {"0", "0.00"}, false},  // the last item voided: the batch file is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    install_.folder().WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", kThreeSales));
    ASSERT_EQ(DeleteFile(install_.db_path()), 0);
    install_.WriteDatabase({"701", "702", "703"});
    Click(main_.get(), "cmdENC");
    ASSERT_EQ(Totals(), (std::pair<std::string, std::string>{"3", "6.00"}));
    OnModal<frmBatchDetails>([&](frmBatchDetails* details) {
      VoidRows(details, c.rows);
      details->close();
    });
    Click(main_.get(), "cmdDisplay");
    TakeShown();
    EXPECT_EQ(Totals(), c.totals);
    EXPECT_EQ(IsEnabled(main_.get(), "cmdDisplay"), c.display);
    EXPECT_EQ(IsEnabled(main_.get(), "cmdReport"), c.display);
  }
}

// The details window looks an archived batch's transactions up in the
// archive folder; once it has closed, every command of the main window works
// on the stored folder and the selected batch again.
TEST_F(FrmFileAfterWindowsTest, AnArchivedBatchsDetailsLeaveTheMainWindowAsItWas) {
  install_.folder().WriteProductFile("AMEXARCH/051201ab.AMX", testing::BuildSampleBatch("AMEX", {{"05", "1250", "7"}}));
  const std::string archive_path = install_.product_dir() + "AMEXARCH/051201ab.AMX";
  std::string folder_while_open;
  QWindow* details_above = nullptr;
  QWindow* archive_window = nullptr;
  OnModal<frmAmexArchive>([&](frmAmexArchive* archive) {
    archive_window = archive->windowHandle();
    OnModal<frmBatchDetails>([&](frmBatchDetails* details) {
      folder_while_open = state_.ProductPath;
      details_above = details->windowHandle()->transientParent();
      details->close();
    });
    Click(archive, "cmdDisplay");
    Click(archive, "cmdCancel");
  });
  Click(main_.get(), "cmdArchive");
  EXPECT_EQ(folder_while_open, install_.product_dir() + "AMEXARCH/");
  EXPECT_EQ(details_above, archive_window);
  EXPECT_EQ(state_.ProductPath, install_.product_dir());
  EXPECT_EQ(state_.CurrentBatchFile, install_.product_dir() + "VISA1.ENC");
  EXPECT_EQ(state_.CurrentProcessor, "VISA");
  EXPECT_TRUE(install_.EncipheredAtRest("AMEXARCH/051201ab.AMX"));

  // Batch History reads the stored folder's database.
  {
    testing::ProductDbBuilder db(install_.db_path());
    db.Insert("SettleManager", {{"Number", std::string("1")}, {"SettleFileName", install_.product_dir() + "VISA1.ENC"}});
    ASSERT_TRUE(db.ok()) << db.error();
  }
  int history_rows = -1;
  OnModal<frmBatchHistory>([&](frmBatchHistory* history) {
    history_rows = testing::Find<QTableView>(history, "flxSettle")->model()->rowCount();
    history->close();
  });
  Click(main_.get(), "cmdBatchHistory");
  EXPECT_EQ(history_rows, 1);

  // Change Directory offers the stored folder, and Enter keeps it.
  std::string offered;
  OnModal<frmDirectory>([&](frmDirectory* dialog) {
    offered = testing::Find<QLineEdit>(dialog, "txtDirectory")->text().toStdString();
    dialog->reject();
  });
  main_->MnChange_Click();
  EXPECT_EQ(offered, install_.product_dir());
  EXPECT_EQ(testing::ListLines(main_.get(), "lstFiles"), std::vector<std::string>{"VISA1.ENC"});

  // Batch Report prints the selected batch, not the archive.
  Click(main_.get(), "cmdReport");
  ReportPreview* report = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* preview = qobject_cast<ReportPreview*>(widget); preview != nullptr && preview->isVisible()) {
      report = preview;
    }
  }
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->pages().front().TextsOf("lblReportHeader"), QStringList{"VISA Batch Report"});
  EXPECT_EQ(report->pages().front().TextsOf("fldAction").size(), 3);
  report->close();
}

}  // namespace
}  // namespace pellmark
