// Start-up and shutdown: the terms, the placing of the main window, the
// values it starts with, and the settings written when it closes.
#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>

#include <sstream>
#include <string>
#include <vector>

#include "exporter/frm_main.h"
#include "exporter/mod_misc.h"
#include "exporter/tests/skelmet_window_fixture.h"
#include "ui/twips.h"

namespace pellmark::testing {
namespace {

class StartupTest : public SkelmetEnvironment {
 protected:
  void SetUp() override {
    SkelmetEnvironment::SetUp();
    // With this off, closing the main window inside a test does not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // The card data lives in the fixture, because modMisc keeps a reference to it that must stay
    // valid.
    card_ = std::make_unique<CardData>(CardDataConfig{});
  }

  // Runs Main, answering the terms with option `option`.
  std::unique_ptr<modMisc> Start(int option) {
    // The clock always returns kTestToday, so the date defaults come out as 12/15/2026.
    auto program = std::make_unique<modMisc>(*card_, AppFolder(), [] { return kTestToday; });
    const std::string name = "optEula(" + std::to_string(option) + ")";
    // The answer is registered before Main, which shows the terms dialog modally.
    OnNextModal([name](QWidget* eula) { Click(eula, name.c_str()); });
    started_ = program->Main();
    return program;
  }

  // The keys of "Skelform.ini" in file order, and their values.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(app_.Read("Skelform.ini"));
    for (std::string line; std::getline(in, line);) {
      // Carriage returns from CRLF endings and blank lines are dropped, so lines[5] is the sixth
      // line that has text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  std::unique_ptr<CardData> card_;
  bool started_ = false;
};

TEST_F(StartupTest, DecliningTheTermsEndsBeforeAnySettingIsReadOrWritten) {
  // Both without and with a settings file: declining leaves no main window and writes no file. An
  // existing file is left byte for byte.
  for (const bool existing : {false, true}) {
    const std::string before = "[Skelmet]\r\nPosition=1200,900\r\nTxnidMin=5\r\n";
    if (existing) app_.Write("Skelform.ini", before);
    std::unique_ptr<modMisc> program = Start(2);
    EXPECT_FALSE(started_);
    EXPECT_EQ(program->MainForm(), nullptr);
    EXPECT_EQ(app_.Exists("Skelform.ini"), existing);
    if (existing) {
      EXPECT_EQ(app_.Read("Skelform.ini"), before);
    }
  }
}

// With no settings file, the window is centred, both pickers show today, the boxes show 0 and
// 9999999999, and Save, the separator and all five recent entries are hidden. Exit writes every
// key in a fixed order, with dates in two-digit-year form.
TEST_F(StartupTest, FirstStartShowsDefaultsAndExitWritesEveryKeyInOrder) {
  std::unique_ptr<modMisc> program = Start(1);
  ASSERT_TRUE(started_);
  frmMain* window = program->MainForm();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Tillora Skelmet");
  const QRect screen = window->screen()->geometry();
  // Centred while hidden: the frame the window system adds on showing may
  // shift it by its width.
  EXPECT_NEAR(window->frameGeometry().center().x(), screen.center().x(), 2);
  EXPECT_NEAR(window->frameGeometry().center().y(), screen.center().y(), 2);
  EXPECT_EQ(window->dtFilter(1)->date(), QDate(2026, 12, 15));
  EXPECT_EQ(window->dtFilter(2)->date(), QDate(2026, 12, 15));
  EXPECT_EQ(window->txtFilter(1)->text(), "0");
  EXPECT_EQ(window->txtFilter(2)->text(), "9999999999");
  EXPECT_EQ(window->mnuAbout()->text(), "&About Tillora Skelmet");
  EXPECT_FALSE(window->findChild<QAction*>("mnuSave")->isEnabled());
  EXPECT_FALSE(window->findChild<QAction*>("mnuSep(1)")->isVisible());
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(window->mnuRecent(i)->isVisible());
  const QProgressBar* bar = window->pbProgress();
  const int panel = window->StatusPanel(3)->width();
  // The progress bar is 100 twips narrower than status panel 3 and centred in it.
  EXPECT_EQ(bar->width(), TwipsToPixels(PixelsToTwips(panel) - 100));
  EXPECT_NEAR(bar->x() * 2 + bar->width(), panel, 1);

  window->findChild<QAction*>("mnuExit")->trigger();
  EXPECT_FALSE(window->isVisible());
  std::vector<std::string> keys;
  for (const std::string& line : Lines()) keys.push_back(line.substr(0, line.find('=')));
  const std::vector<std::string> expected = {
      "[Skelmet]", "DataBasePath", "WexlowPath", "WexlowFile", "Position", "StartDate", "EndDate", "TxnidMin",
      "TxnidMax", "Processor", "ActionCode", "TID", "Recent1", "Recent2", "Recent3", "Recent4", "Recent5"};
  EXPECT_EQ(keys, expected);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines[5], "StartDate=12/15/26");
  EXPECT_EQ(lines[6], "EndDate=12/15/26");
  EXPECT_EQ(lines[8], "TxnidMax=9999999999");
}

// The stored Position, in twips, places the frame at 1200,900. The stored StartDate and TxnidMin
// fill their controls. Closing by the close box or by Exit writes the same file.
TEST_F(StartupTest, StoredPositionPlacesTheWindowAndEitherWayOfClosingSavesTheSame) {
  std::vector<std::string> saved;
  for (const bool close_box : {true, false}) {
    app_.Write("Skelform.ini", "[Skelmet]\r\nPosition=1200,900\r\nStartDate=11/02/26\r\nTxnidMin=5\r\n");
    std::unique_ptr<modMisc> program = Start(1);
    ASSERT_TRUE(started_);
    frmMain* window = program->MainForm();
    EXPECT_EQ(PixelsToTwips(window->frameGeometry().x()), 1200);
    EXPECT_EQ(PixelsToTwips(window->frameGeometry().y()), 900);
    EXPECT_EQ(window->dtFilter(1)->date(), QDate(2026, 11, 2));
    EXPECT_EQ(window->txtFilter(1)->text(), "5");
    if (close_box) {
      window->close();
    } else {
      window->findChild<QAction*>("mnuExit")->trigger();
    }
    saved.push_back(app_.Read("Skelform.ini"));
    EXPECT_NE(saved.back().find("Position=1200,900\r\n"), std::string::npos);
  }
  EXPECT_EQ(saved[0], saved[1]);
}

// Moving to -10,20 pixels stores -150,300 twips, 15 twips to the pixel. Position is always stored
// as it is, but a stored place left of the screen makes the next start centre the window.
TEST_F(StartupTest, AWindowLeftOfTheScreenStoresItsPlaceAndComesBackCentred) {
  {
    std::unique_ptr<modMisc> program = Start(1);
    program->MainForm()->move(-10, 20);
    program->MainForm()->close();
  }
  EXPECT_NE(app_.Read("Skelform.ini").find("Position=-150,300\r\n"), std::string::npos);
  std::unique_ptr<modMisc> program = Start(1);
  frmMain* window = program->MainForm();
  const QRect screen = window->screen()->geometry();
  EXPECT_NEAR(window->frameGeometry().center().x(), screen.center().x(), 2);
}

// "someday" is not a date, so the start picker and the stored start date both fall back to today.
// The stored end date of 01/01/20 also ends up as today.
TEST_F(StartupTest, AStoredStartDateThatIsNoDateBecomesToday) {
  app_.Write("Skelform.ini", "[Skelmet]\r\nStartDate=someday\r\nEndDate=01/01/20\r\n");
  std::unique_ptr<modMisc> program = Start(1);
  EXPECT_EQ(program->MainForm()->dtFilter(1)->date(), QDate(2026, 12, 15));
  EXPECT_EQ(program->gSystem().StartDate(), "12/15/26");
  // The end date the query uses is the one the picker shows.
  EXPECT_EQ(program->gSystem().EndDate(), "12/15/26");
}

}  // namespace
}  // namespace pellmark::testing
