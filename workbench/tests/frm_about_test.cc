/*
 * Tests the About form: the fixed-spacing version line from AboutInformation, the label that shows
 * it, and how the main window opens the form modally. The fixture swaps in hooks for the program
 * starter and registry reads. Each registry case then checks which path the System Info button
 * hands to the starter, and that no message box appears.
 */
#include "workbench/frm_about.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "testing/temp_dir.h"
#include "ui/system_info.h"
#include "workbench/frm_file.h"

namespace pellmark::corvane {
namespace {

// Keys the registry stubs answer under; each test value is stored as key, "|", then the value
// name.
constexpr char kMsinfoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char kLocationKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";

// The version line as shown; the publisher's blanks do not break.
std::string ShownInformation(QWidget* about) {
  // Non-breaking spaces become plain blanks so the label compares equal to AboutInformation's
  // plain string.
  return QString::fromStdString(testing::LabelText(about, "lblInformation")).replace(QChar::Nbsp, ' ').toStdString();
}

TEST(AboutInformationTest, VersionLineHasItsBlanksAndPublisher) {
  EXPECT_EQ(AboutInformation(1, 9, 0), "Pellmark" + std::string(9, ' ') + "Version 1.9.0" + std::string(13, ' ') +
                                           "Quenvale Systems");
  // The gaps stay 9 and 13 blanks when the version grows from 5 to 8 characters, so the spacing
  // does not pad to a column.
  EXPECT_EQ(AboutInformation(12, 0, 345), "Pellmark         Version 12.0.345             Quenvale Systems");
}

class FrmAboutTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Records every path the form asks to start and answers with start_succeeds_, so a test can
    // see attempts even when starting fails.
    SetProgramStarterForTesting([this](const std::string& path) {
      started_.push_back(path);
      return start_succeeds_;
    });
  }
  void TearDown() override {
    // Empty hooks are set here so later tests never reach this fixture's lambdas or its members.
    SetRegistryForTesting({});
    SetProgramStarterForTesting({});
    GuiTest::TearDown();
  }
  // A registry holding `values` under HKEY_LOCAL_MACHINE, keyed "key|value".
  void UseRegistry(std::map<std::string, std::string> values) {
    SetRegistryForTesting([values](uint32_t root, const std::string& key, const std::string& name, std::string* out) {
      const auto it = values.find(key + "|" + name);
      // Any root other than HKEY_LOCAL_MACHINE, or a name not in the map, reads as an absent
      // value.
      if (root != HKEY_LOCAL_MACHINE || it == values.end()) return false;
      *out = it->second;
      return true;
    });
  }

  testing::TempDir dir_;
  std::vector<std::string> started_;
  bool start_succeeds_ = true;
};

TEST_F(FrmAboutTest, ShowsTheVersionLine) {
  frmAbout about;
  about.Form_Load();
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_EQ(ShownInformation(&about),
            AboutInformation(CorvaneVersion::kMajor, CorvaneVersion::kMinor, CorvaneVersion::kRevision));
  EXPECT_FALSE(testing::LabelText(&about, "lblDisclaimer").empty());
}

TEST_F(FrmAboutTest, SystemInfoStartsWhatTheRegistryNamesOrNothingQuietly) {
  const std::string folder = dir_.File("msinfo");
  const std::string tool = dir_.Write("msinfo/MSINFO32.EXE", "");
  const std::string empty_folder = dir_.File("none");
  const struct {
    const char* name;
    std::map<std::string, std::string> registry;
    std::vector<std::string> started;
  } cases[] = {
      {"no registry values", {}, {}},
      {"path value", {{std::string(kMsinfoKey) + "|PATH", "/opt/msinfo32"}}, {"/opt/msinfo32"}},
      {"path value wins", {{std::string(kMsinfoKey) + "|PATH", "/opt/msinfo32"}, {std::string(kLocationKey) + "|MSINFO", folder}},
       {"/opt/msinfo32"}},
      {"folder with the tool", {{std::string(kLocationKey) + "|MSINFO", folder}}, {tool}},
      {"folder without the tool", {{std::string(kLocationKey) + "|MSINFO", empty_folder}}, {}},
  };
  // Each case runs once with a starter that succeeds and once with one that fails. The expected
  // paths are the same both times, and no box is shown either way.
  for (bool succeeds : {true, false}) {
    start_succeeds_ = succeeds;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (succeeds ? "" : ", start fails"));
      UseRegistry(c.registry);
      started_.clear();
      frmAbout about;
      about.Form_Load();
      testing::Click(&about, "cmdSysInfo");
      EXPECT_EQ(started_, c.started);
      EXPECT_TRUE(TakeShown().empty());
    }
  }
}

TEST_F(FrmAboutTest, MainWindowOpensItModally) {
  testing::ProductFolder folder;
  ASSERT_TRUE(folder.Install());
  RunState state;
  frmFile main(state);
  main.Form_Load();
  main.show();
  std::string title, information;
  // A zero-delay timer runs inside the modal loop that trigger() enters below. Clicking OK ends
  // that loop, so trigger() returns only after title and information are filled.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle().toStdString();
    information = ShownInformation(modal);
    testing::Click(modal, "cmdOK");
  });
  QAction* about = main.findChild<QAction*>("MnAbout");
  ASSERT_NE(about, nullptr);
  about->trigger();
  EXPECT_EQ(title, "About");
  EXPECT_EQ(information, AboutInformation(CorvaneVersion::kMajor, CorvaneVersion::kMinor, CorvaneVersion::kRevision));
  // After OK, no modal widget is left open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace pellmark::corvane
