// Window tests of Skelmet: a program folder with a freshly issued key store
// and a product database, the export engine, and the real main window on the
// offscreen platform. Modal dialogs are answered by a callback that runs once
// the dialog is up.
#ifndef PELLMARK_EXPORTER_TESTS_SKELMET_WINDOW_FIXTURE_H_
#define PELLMARK_EXPORTER_TESTS_SKELMET_WINDOW_FIXTURE_H_

#include <QApplication>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "exporter/frm_main.h"
#include "testing/gui/gui_test.h"
#include "testing/key_store_builder.h"
#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"
#include "ui/file_dialog.h"

namespace pellmark::testing {

inline constexpr CalendarDate kTestToday{2026, 12, 15};

// Runs `handle` on the next modal dialog once it is shown (checked again on
// every turn of the event loop, up to `tries` turns).
inline void OnNextModal(std::function<void(QWidget*)> handle, int tries = 200) {
  QTimer::singleShot(0, [handle = std::move(handle), tries] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      handle(modal);
    } else if (tries > 0) {
      OnNextModal(handle, tries - 1);
    } else {
      ADD_FAILURE() << "no modal dialog came up";
    }
  });
}

// The Windows folder, the program folder and the working folder all live in
// temporary folders and are put back afterwards.
class SkelmetEnvironment : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    saved_cwd_ = std::filesystem::current_path();
    const char* windir = std::getenv("WINDIR");
    had_windir_ = windir != nullptr;
    if (had_windir_) saved_windir_ = windir;
    ::setenv("WINDIR", windows_.path().c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    if (had_windir_) {
      ::setenv("WINDIR", saved_windir_.c_str(), 1);
    } else {
      ::unsetenv("WINDIR");
    }
    GuiTest::TearDown();
  }

  std::string AppFolder() const { return app_.path() + "/"; }

  TempDir windows_;
  TempDir app_;

 private:
  std::filesystem::path saved_cwd_;
  bool had_windir_ = false;
  std::string saved_windir_;
};

// The main window over an engine, with a key store (key 3 current) and a
// product database whose System table holds KeyNum 3.
class SkelmetWindowTest : public SkelmetEnvironment {
 protected:
  void SetUp() override {
    SkelmetEnvironment::SetUp();
    ASSERT_TRUE(IssueKeyStore(windows_.path(), 3));
    card_ = std::make_unique<CardData>(ReadCardDataConfig(CardDataConfigPath(windows_.path())));
    card_->gKeyManager().setKeyPath(windows_.path() + "/system32");
    db_path_ = app_.File("tlrw.mdb");
    {
      ProductDbBuilder db(db_path_);
      ASSERT_TRUE(db.Insert("System", {{"KeyNum", int64_t{3}}})) << db.error();
    }
    system_ = std::make_unique<clsSystem>(*card_, AppFolder(), [] { return kTestToday; });
    system_->LoadSettings();
    system_->setStartDate("12/01/26");
    system_->setEndDate("12/31/26");
    window_ = std::make_unique<frmMain>(*system_);
  }
  void TearDown() override {
    window_.reset();
    system_.reset();
    SkelmetEnvironment::TearDown();
  }

  std::string Encipher(const std::string& plain) { return card_->EncryptData(plain, 3); }

  void AddRow(const DbCells& cells, const std::string& table = "Trans") {
    ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Insert(table, cells)) << db.error();
  }
  // A Trans row dated inside the test's date range.
  void AddTrans(const std::string& number, const std::string& processor, int64_t action,
                const std::string& result = "A", const std::string& txnid = "100") {
    AddRow({{"Number", number}, {"TxnID", txnid}, {"Date", std::string("2026-12-10")},
            {"Action", action}, {"Processor", processor}, {"Result", result}, {"Amount", 12.5}});
  }

  // Opens the test database through File > Open Database.
  void OpenDatabase() {
    FileDialog::setNextAnswer(QString::fromStdString(db_path_));
    window_->mnuOpen_Click();
    ASSERT_FALSE(FileDialog::hasPendingAnswer());
  }

  QTreeView* Tree() { return Find<QTreeView>(window_.get(), "tvList"); }
  // The table node, and the row nodes below it, as the tree view has them.
  QModelIndex TableNode() { return Tree()->model()->index(0, 0); }
  QModelIndex RowNode(int row) { return Tree()->model()->index(row, 0, TableNode()); }
  // Ticks or unticks a node as its check box does.
  void Tick(const QModelIndex& node, bool checked) {
    ASSERT_TRUE(Tree()->model()->setData(node, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
  }
  // Texts of the tree's nodes, depth first.
  std::vector<std::string> TreeTexts() {
    std::vector<std::string> texts;
    for (const TreeNode& node : window_->TreeNodes().Nodes()) texts.push_back(node.text);
    return texts;
  }

  std::unique_ptr<CardData> card_;
  std::string db_path_;
  std::unique_ptr<clsSystem> system_;
  std::unique_ptr<frmMain> window_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_EXPORTER_TESTS_SKELMET_WINDOW_FIXTURE_H_
