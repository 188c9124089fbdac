// The demo's sample installation walked through as a new user would: the
// indeterminate batches have rows in the settlement history that Update
// Database turns to "Settled".
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

#include "platform/dao.h"
#include "settlement/init_encryption.h"
#include "testing/demo/demo_installation.h"
#include "testing/gui/gui_test.h"
#include "testing/keyed_install.h"
#include "testing/product_folder.h"
#include "workbench/frm_batch_history.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::Click;

class DemoWalkTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The keyed install comes first, because the demo files are written through its card data.
    ASSERT_TRUE(testing::InstallKeyed(folder_, state_, 3));
    ASSERT_TRUE(testing::WriteDemoInstallation(folder_.product_dir(), state_.card_data()));
    state_.ProductPath = folder_.product_dir();
  }
  void TearDown() override {
    // The window is destroyed before idle database connections are closed, so any connection it
    // was using is idle by then.
    window_.reset();
    Database::CloseIdleConnections();
    GuiTest::TearDown();
  }

  // The Status the history grid shows for the batch file `name`, "<no row>"
  // when none of its rows names the file.
  std::string HistoryStatus(const std::string& name) {
    // A fresh history window each call reads the database as it stands now. Columns are found by
    // header text, and the row by the full path in SettleFileName.
    frmBatchHistory history(state_);
    history.Form_Load();
    const QAbstractItemModel* grid = testing::Find<QTableView>(&history, "flxSettle")->model();
    int status = -1;
    int file = -1;
    for (int col = 0; col < grid->columnCount(); ++col) {
      if (grid->headerData(col, Qt::Horizontal).toString() == "Status") status = col;
      if (grid->headerData(col, Qt::Horizontal).toString() == "SettleFileName") file = col;
    }
    // "<no column>" keeps a missing column apart from a missing row.
    if (status < 0 || file < 0) return "<no column>";
    for (int row = 0; row < grid->rowCount(); ++row) {
      if (grid->index(row, file).data().toString().toStdString() == folder_.product_dir() + name) {
        return grid->index(row, status).data().toString().toStdString();
      }
    }
    return "<no row>";
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
};

TEST_F(DemoWalkTest, UpdateDatabaseSettlesEachIndeterminateBatchInTheHistory) {
  for (const std::string name : {"CES4.TLQ", "NVUS5.TLQ"}) {
    SCOPED_TRACE(name);
    const std::string before = HistoryStatus(name);
    EXPECT_NE(before, "<no row>");
    EXPECT_NE(before, "Settled");

    // A fresh window for each batch makes Form_Load list the folder again after the previous
    // batch's file was deleted.
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
    Click(window_.get(), "cmdIndeterminate");
    auto* files = testing::Find<QListWidget>(window_.get(), "lstFiles");
    const QList<QListWidgetItem*> found = files->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    files->setCurrentItem(found.front());
    // The answers are queued before the click: Yes confirms the update, Ok closes the done
    // message. On failure the last box's text is printed.
    Answer(MessageBox::Yes);
    Answer(MessageBox::Ok);
    Click(window_.get(), "cmdUpdate");
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 2u) << shown.back().text.toStdString();
    EXPECT_EQ(shown[1].text, "Batch transactions have been updated as 'Settled' in the database.");

    EXPECT_EQ(HistoryStatus(name), "Settled");
  }
}

}  // namespace
}  // namespace pellmark
