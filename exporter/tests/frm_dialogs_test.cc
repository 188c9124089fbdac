// The terms dialog, Options, results and About dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <string>
#include <vector>

#include "exporter/date_text.h"
#include "exporter/frm_about.h"
#include "exporter/frm_complete.h"
#include "exporter/frm_eula.h"
#include "exporter/frm_translate.h"
#include "exporter/tests/skelmet_window_fixture.h"
#include "ui/about_box.h"
#include "ui/system_info.h"
#include "ui/twips.h"

namespace pellmark::testing {
namespace {

using EulaTest = GuiTest;

// The terms dialog opens with neither option checked, so the user must choose one. The warning and
// both option labels are checked word for word.
TEST_F(EulaTest, ShowsTheTermsWithNeitherOptionChosen) {
  frmEula eula;
  eula.Form_Load();
  EXPECT_EQ(eula.windowTitle(), "EULA");
  EXPECT_EQ(LabelText(&eula, "lblWarning"),
            "Warning: Skelmet should only be used under the supervision of a qualified\n"
            "Quenvale technical support representative.");
  auto* agree = Find<QRadioButton>(&eula, "optEula(1)");
  auto* decline = Find<QRadioButton>(&eula, "optEula(2)");
  EXPECT_EQ(agree->text(), "I have read, understand and agree to the Quenvale terms of use agreement.");
  EXPECT_EQ(decline->text(), "I do not agree with the Quenvale terms of use agreement.");
  EXPECT_FALSE(agree->isChecked());
  EXPECT_FALSE(decline->isChecked());
}

// Only a click on the first option accepts. The second option and the close box both end the
// dialog rejected, and each case checks both Accepted() and the code that exec() returns.
TEST_F(EulaTest, OnlyTheFirstOptionAccepts) {
  struct Case {
    const char* how;
    std::function<void(frmEula&)> act;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"agree", [](frmEula& e) { Click(&e, "optEula(1)"); }, true},
      {"decline", [](frmEula& e) { Click(&e, "optEula(2)"); }, false},
      {"close box", [](frmEula& e) { e.close(); }, false},
  };
  for (const Case& c : cases) {
    frmEula eula;
    eula.Form_Load();
    // The action is registered before exec() because exec() does not return until the dialog ends.
    OnNextModal([&](QWidget*) { c.act(eula); });
    const int result = eula.exec();
    EXPECT_EQ(eula.Accepted(), c.accepted) << c.how;
    EXPECT_EQ(result == QDialog::Accepted, c.accepted) << c.how;
  }
}

class DialogTest : public SkelmetWindowTest {};

// All three values start as "*" so each button has a known baseline. cmdConfig(2) must leave them
// as "*". cmdConfig(1) stores the typed texts with outer spaces stripped and inner spaces kept, so
// " MC " becomes "MC" and "  T 1" becomes "T 1".
TEST_F(DialogTest, OptionsOkStoresTrimmedValuesAndCancelKeepsThem) {
  system_->setProcessor("*");
  system_->setActionCode("*");
  system_->setTID("*");
  struct Case {
    const char* button;
    std::vector<std::string> expected;  // Processor, ActionCode, TID
  };
  // The cmdConfig(2) case runs first and leaves the values at "*", so the cmdConfig(1) case starts
  // from the same values.
  for (const Case& c : {Case{"cmdConfig(2)", {"*", "*", "*"}}, Case{"cmdConfig(1)", {"MC", "5", "T 1"}}}) {
    frmTranslate dialog(*system_, window_.get());
    dialog.Form_Load();
    EXPECT_EQ(dialog.windowTitle(), "Wexlow Configuration");
    // Box 1 opens with the stored Processor value.
    EXPECT_EQ(dialog.txtInfo(1)->text(), "*");
    dialog.txtInfo(1)->setText(" MC ");
    dialog.txtInfo(2)->setText("5  ");
    // Box 3 is left untouched. Boxes 1, 2 and 4 feed Processor, ActionCode and TID, in the order
    // of `expected`.
    dialog.txtInfo(4)->setText("  T 1");
    Click(&dialog, c.button);
    EXPECT_EQ(system_->Processor(), c.expected[0]) << c.button;
    EXPECT_EQ(system_->ActionCode(), c.expected[1]) << c.button;
    EXPECT_EQ(system_->TID(), c.expected[2]) << c.button;
  }
}

// The texts typed in the test above fit these limits: " MC " is 4 characters, "5  " is 3 and "  T
// 1" is under 30.
TEST_F(DialogTest, OptionsBoxesHoldTheirDesignedLengths) {
  frmTranslate dialog(*system_, window_.get());
  EXPECT_EQ(dialog.txtInfo(1)->maxLength(), 4);
  EXPECT_EQ(dialog.txtInfo(2)->maxLength(), 3);
  EXPECT_EQ(dialog.txtInfo(4)->maxLength(), 30);
}

// The main window is placed at 1200,600 twips and sized 9000 by 6000 twips. The results dialog's
// frame centre must fall within one pixel of the main window's frame centre. The count is shown as
// given, and the total gets a dollar sign in front.
TEST_F(DialogTest, ResultsShowCountAndDollarAmountCentredOverTheMainWindow) {
  window_->move(TwipsToPixels(1200), TwipsToPixels(600));
  window_->resize(TwipsToPixels(9000), TwipsToPixels(6000));
  frmComplete dialog(window_.get());
  dialog.Form_Load("3", "12.50");
  EXPECT_EQ(dialog.windowTitle(), "Export Results");
  EXPECT_EQ(LabelText(&dialog, "lblCount(2)"), "3");
  EXPECT_EQ(LabelText(&dialog, "lblTotal(2)"), "$12.50");
  const QRect parent = window_->frameGeometry();
  const QRect child = dialog.frameGeometry();
  EXPECT_NEAR(child.center().x(), parent.center().x(), 1);
  EXPECT_NEAR(child.center().y(), parent.center().y(), 1);
}

class AboutTest : public DialogTest {
 protected:
  // The registry and program-starter hooks are cleared before the base teardown. The lambdas
  // capture loop cases and locals that end with the test, so they must not reach later tests.
  void TearDown() override {
    SetRegistryForTesting(nullptr);
    SetProgramStarterForTesting(nullptr);
    DialogTest::TearDown();
  }
};

TEST_F(AboutTest, ShowsTitleAndVersion) {
  frmAbout about(window_.get());
  about.Form_Load();
  EXPECT_EQ(about.windowTitle(), "About Tillora Skelmet");
  EXPECT_EQ(LabelText(&about, "lblTitle"), "Skelmet");
  EXPECT_EQ(LabelText(&about, "lblVersion"), "Version " + std::to_string(SkelmetVersion::kMajor) + "." +
                                                 std::to_string(SkelmetVersion::kMinor) + "." +
                                                 std::to_string(SkelmetVersion::kRevision));
  EXPECT_EQ(LabelText(&about, "lblDescription").rfind("Tillora Skelmet\n", 0), 0u);
  EXPECT_EQ(LabelText(&about, "lblDisclaimer"), kAboutLegalNotice);
}

// The System Info button first tries the PATH value as the tool itself. It then tries the folder
// value with MSINFO32.EXE appended, and uses that only if the file exists there. Otherwise nothing
// is started and a single Ok box says the tool is unavailable.
TEST_F(AboutTest, SystemInfoStartsTheRegisteredToolOrSaysItIsUnavailable) {
  const std::string folder = app_.path();
  // The tool file exists only under tools/, so the "tool folder" case finds it. The "folder
  // without the tool" case points at the program folder itself, where it is absent.
  app_.Write("tools/MSINFO32.EXE", "tool");
  struct Case {
    const char* name;
    std::string path_value;    // "" = absent
    std::string folder_value;  // "" = absent
    std::string started;       // "" = the unavailable message
  };
  const std::vector<Case> cases = {
      {"empty registry", "", "", ""},
      {"tool path", "/opt/msinfo", "", "/opt/msinfo"},
      {"tool folder", "", folder + "/tools", folder + "/tools/MSINFO32.EXE"},
      {"folder without the tool", "", folder, ""},
  };
  for (const Case& c : cases) {
    // Only HKEY_LOCAL_MACHINE lookups are answered. Any other root, key or value reads as absent
    // by returning false.
    SetRegistryForTesting([&c](uint32_t root, const std::string& key, const std::string& value, std::string* out) {
      if (root != HKEY_LOCAL_MACHINE) return false;
      // The PATH value comes back with a trailing NUL character, but the expected start path has
      // none. So the code under test must drop it before starting the program.
      if (key == "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO" && value == "PATH" && !c.path_value.empty()) {
        *out = c.path_value + std::string(1, '\0');
        return true;
      }
      if (key == "SOFTWARE\\Microsoft\\Shared Tools Location" && value == "MSINFO" && !c.folder_value.empty()) {
        *out = c.folder_value;
        return true;
      }
      return false;
    });
    std::vector<std::string> started;
    // Each path handed to the starter is recorded instead of run, and the start is reported as a
    // success.
    SetProgramStarterForTesting([&started](const std::string& path) {
      started.push_back(path);
      return true;
    });
    frmAbout about(window_.get());
    about.Form_Load();
    // ExpectBox is called only for the cases where the unavailable message is due, before the
    // click that raises the modal box.
    if (c.started.empty()) ExpectBox();
    Click(&about, "cmdSysInfo");
    const std::vector<MessageBox::Shown> shown = TakeShown();
    if (c.started.empty()) {
      EXPECT_TRUE(started.empty()) << c.name;
      EXPECT_TRUE(testing::OneBox(shown, "Skelmet", "System Information Is Unavailable At This Time",
                                  MessageBox::Icon::None, MessageBox::Ok))
          << c.name;
    } else {
      EXPECT_EQ(started, std::vector<std::string>{c.started}) << c.name;
      EXPECT_TRUE(shown.empty()) << c.name;
    }
  }
}

// Only month/day/year with slashes is read, with surrounding spaces allowed. Two-digit years are
// read as in the cases shown: "26" becomes 2026, "99" becomes 1999 and "00" becomes 2000. An
// impossible day, month 13, dashes, an empty text, a three-digit year and a leading sign all give
// an invalid date.
TEST(DateTextTest, ReadsMonthDayYearTexts) {
  struct Case {
    const char* text;
    QDate expected;  // invalid: not a date
  };
  const std::vector<Case> cases = {
      {"12/15/26", QDate(2026, 12, 15)}, {"1/5/2027", QDate(2027, 1, 5)}, {"06/30/99", QDate(1999, 6, 30)},
      {" 02/01/00 ", QDate(2000, 2, 1)}, {"02/30/26", QDate()},          {"13/01/26", QDate()},
      {"12-15-26", QDate()},             {"", QDate()},                   {"12/15/260", QDate()},
      {"+1/15/26", QDate()},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDateText(c.text), c.expected) << c.text;
  // Picker text always has a two-digit month and day and a four-digit year, as in 1/5/2027
  // becoming "01/05/2027".
  EXPECT_EQ(DatePickerText(QDate(2027, 1, 5)), "01/05/2027");
  EXPECT_EQ(DatePickerText(QDate(1999, 6, 30)), "06/30/1999");
}

}  // namespace
}  // namespace pellmark::testing
