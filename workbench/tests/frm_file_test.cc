/*
 * Drives the main file window and its folder dialog the way a user would, checking what each one
 * shows and what it stores. Each test first prepares a product folder, with or without installed
 * settings and a key store, and writes the batch files. It then starts the window with Start,
 * which constructs it, runs Form_Load and shows it. After that it clicks named controls and reads
 * back list lines, labels, the enabled state of buttons, the stored Path setting and the message
 * boxes. A modal dialog is reached from a zero-delay timer, which fires inside the dialog's own
 * event loop. Boxes are answered in advance with Answer or ExpectBox and collected in the order
 * shown with TakeShown.
 */
#include "workbench/frm_file.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "settlement/settings.h"
#include "settlement/setup_config.h"
#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "testing/setup_files_builder.h"
#include "ui/file_dialog.h"
#include "ui/web_page.h"
#include "workbench/frm_directory.h"

namespace pellmark {
namespace {

using testing::Click;
using testing::IsEnabled;
using testing::LabelText;
using testing::ListLines;

// Enabled state of Display, Update Database, Batch Report and Send to Amex.
struct Commands {
  // The fields are in the order BatchCommands reads the buttons; the defaulted == lets EXPECT_EQ
  // compare all four at once.
  bool display, update, report, send;
  bool operator==(const Commands&) const = default;
};

// Lets gtest print a failing Commands value field by field.
std::ostream& operator<<(std::ostream& os, const Commands& c) {
  return os << "{display " << c.display << ", update " << c.update << ", report " << c.report << ", send "
            << c.send << "}";
}

class FrmFileTest : public testing::GuiTest {
 protected:
  Commands BatchCommands() {
    return {IsEnabled(window_.get(), "cmdDisplay"), IsEnabled(window_.get(), "cmdUpdate"),
            IsEnabled(window_.get(), "cmdReport"), IsEnabled(window_.get(), "cmdSend")};
  }
  // The count label first, then the total label.
  std::pair<std::string, std::string> Labels() {
    return {LabelText(window_.get(), "lblTxnCntBox"), LabelText(window_.get(), "lblTotalTransAmtBox")};
  }
  // Installs settings and a key store, then starts the window.
  void StartInstalled() {
    ASSERT_TRUE(folder_.Install());
    Start();
  }
  // The folder is listed during Form_Load, so a test must write its files before calling Start, or
  // else use one of the list commands afterwards.
  void Start() {
    window_ = std::make_unique<frmFile>(state_);
    window_->Form_Load();
    window_->show();
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmFile> window_;
};

TEST_F(FrmFileTest, NewUserStartsOnTheProgramFolder) {
  // Without Install there is no key store, so loading raises the key-failure box; answering it in
  // advance keeps Start from blocking.
  Answer(MessageBox::Ok);  // no key store yet
  Start();
  EXPECT_TRUE(testing::OneBox(TakeShown(), "Encryption Error", "Key Load Failed.", MessageBox::Icon::Critical));

  // With no stored Path, the product path falls back to the program folder plus one "/", and that
  // value is written to the settings as well.
  const std::string expected = ProgramFolder() + "/";
  EXPECT_EQ(state_.ProductPath, expected);
  EXPECT_EQ(GetIniSetting("Path"), expected);
  EXPECT_EQ(window_->windowTitle(), "Pellmark Utility");
  EXPECT_TRUE(ListLines(window_.get(), "lstFiles").empty());
  EXPECT_EQ(Labels(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(BatchCommands(), (Commands{false, false, false, false}));
  EXPECT_EQ(state_.TerminalCount, 0);
  // Even with no terminals the processor list holds one entry: slot 0 stays blank and terminals
  // start at 1.
  EXPECT_EQ(state_.ProcessorIDs.size(), 1u);
  EXPECT_EQ(state_.SelectedTerminal, 0);
  // These five commands stay enabled even when there is nothing to list.
  for (const char* always : {"cmdENC", "cmdIndeterminate", "cmdAmex", "cmdArchive", "cmdBatchHistory"}) {
    EXPECT_TRUE(IsEnabled(window_.get(), always)) << always;
  }
}

TEST_F(FrmFileTest, StartUpListsNamesWithADigitAndSelectsTheFirst) {
  ASSERT_TRUE(folder_.Install());
  // At start-up only .ENC names that contain a digit are listed, sorted: AB.ENC has no digit and
  // NB12.TLQ has another extension.
  for (const char* name : {"VISA1.ENC", "AB.ENC", "1VISA.ENC", "NB12.TLQ"}) folder_.WriteProductFile(name, "");
  Start();
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), (std::vector<std::string>{"1VISA.ENC", "VISA1.ENC"}));
  EXPECT_EQ(window_->SelectedFileName(), "1VISA.ENC");
  // The processor is taken from the text before the first digit, so a name that begins with a
  // digit gives an empty one.
  EXPECT_EQ(window_->SelectedProcessor(), "");
  EXPECT_EQ(state_.CurrentBatchFile, folder_.product_dir() + "1VISA.ENC");
  EXPECT_TRUE(folder_.ProductFileExists("1VISA.ENC"));
}

TEST_F(FrmFileTest, StartUpLoadsTheTerminalTablesAndTheSetupObjects) {
  const SetupConfig setup;
  ASSERT_TRUE(folder_.Install());
  // The terminal file is built with the key and alphabet from SetupConfig, so the window can read
  // it back; the AMEX merchant is padded to show trimming.
  folder_.WriteProductFile("TID.TLR", testing::BuildTidFile({{"VISA", "4445550001"}, {"AMEX", " 91 00 "}},
                                                             setup.TerminalFileKey, setup.ScrambleAlphabet));
  // Start-up must reset a terminal selection left over in the run state.
  state_.SelectedTerminal = 3;
  Start();
  EXPECT_EQ(state_.TerminalCount, 2);
  EXPECT_EQ(state_.ProcessorIDs, (std::vector<std::string>{"", "VISA", "AMEX"}));
  // Outer blanks are trimmed from " 91 00 " but the inner one is kept; index 0 stays blank, so
  // each list is TerminalCount + 1 long.
  EXPECT_EQ(state_.MerchantNumbers, (std::vector<std::string>{"", "4445550001", "91 00"}));
  EXPECT_EQ(state_.SelectedTerminal, 0);
  // With no batch to select, CurrentBatchFile is left naming the terminal file that was read.
  EXPECT_EQ(state_.CurrentBatchFile, folder_.product_dir() + "TID.TLR");

  ASSERT_NE(state_.gCreditSetup, nullptr);
  ASSERT_NE(window_->LocalCreditSetup(), nullptr);
  // The window keeps a setup object of its own, separate from the shared one.
  EXPECT_NE(window_->LocalCreditSetup(), state_.gCreditSetup);
  // The shared setup object sees a terminal as the terminal file has it.
  state_.gCreditSetup->setIndex(2);
  // Index 2 is the second terminal, AMEX, because index 0 is the blank slot.
  ASSERT_TRUE(state_.gCreditSetup->Load());
  EXPECT_EQ(state_.gCreditSetup->Processor(), "AMEX");
  EXPECT_EQ(state_.gCreditSetup->MerchantNumber(), "91 00");
}

TEST_F(FrmFileTest, ListCommandsListEveryMarkedName) {
  StartInstalled();
  EXPECT_EQ(BatchCommands(), (Commands{false, false, false, false}));
  // Written after start-up, so only the list commands below can find these files.
  for (const char* name : {"AB.ENC", "visa2.enc", "NB12.TLQ"}) folder_.WriteProductFile(name, "");

  // cmdENC lists every .ENC name whether or not it has a digit, matching the extension in either
  // case, as visa2.enc shows.
  Click(window_.get(), "cmdENC");
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), (std::vector<std::string>{"AB.ENC", "visa2.enc"}));
  // With no digit in AB.ENC, the processor comes out as "AB.EN"; the first line is selected and
  // copied into the run state.
  EXPECT_EQ(window_->SelectedProcessor(), "AB.EN");
  EXPECT_EQ(state_.CurrentProcessor, "AB.EN");

  // cmdIndeterminate lists the .TLQ files, and NB12.TLQ yields "NB", the text before the digit.
  Click(window_.get(), "cmdIndeterminate");
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"NB12.TLQ"});
  EXPECT_EQ(window_->SelectedProcessor(), "NB");
}

TEST_F(FrmFileTest, EmptyListCommandShowsZerosAndLeavesSendAlone) {
  StartInstalled();
  auto* send = testing::Find<QWidget>(window_.get(), "cmdSend");
  // Runs once with Send on and once with it off: an empty listing turns the other three commands
  // off, leaves Send as it was, and shows 0 and 0.00 where start-up showed blanks.
  for (bool send_before : {true, false}) {
    send->setEnabled(send_before);
    Click(window_.get(), "cmdIndeterminate");
    EXPECT_EQ(Labels(), std::make_pair(std::string("0"), std::string("0.00")));
    EXPECT_EQ(BatchCommands(), (Commands{false, false, false, send_before}));
  }
}

TEST_F(FrmFileTest, SelectingAVanishedFileSwitchesCommandsOff) {
  ASSERT_TRUE(folder_.Install());
  folder_.WriteProductFile("VISA1.ENC", "");
  folder_.WriteProductFile("VISA2.ENC", "");
  Start();
  ASSERT_EQ(ListLines(window_.get(), "lstFiles").size(), 2u);
  // The file is removed after it has been listed, so selecting row 1 picks a name whose file is
  // gone.
  std::remove((folder_.product_dir() + "VISA2.ENC").c_str());
  testing::Find<QListWidget>(window_.get(), "lstFiles")->setCurrentRow(1);
  // The vanished path still becomes the current batch file, and the totals read as zero.
  EXPECT_EQ(state_.CurrentBatchFile, folder_.product_dir() + "VISA2.ENC");
  EXPECT_EQ(Labels(), std::make_pair(std::string("0"), std::string("0.00")));
  EXPECT_EQ(BatchCommands(), (Commands{false, false, false, false}));
}

TEST_F(FrmFileTest, ChangeFolderListsTheNewFolderAtOnce) {
  StartInstalled();
  testing::TempDir other;
  other.Write("MPS3.ENC", "");
  Answer(MessageBox::Ok);  // the restart notice
  // MnChange_Click opens the folder dialog modally; the timer types a path padded with blanks and
  // clicks OK from inside that dialog's loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmDirectory*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    testing::Find<QLineEdit>(dialog, "txtDirectory")->setText(QString::fromStdString("  " + other.path() + "  "));
    Click(dialog, "cmdOK");
  });
  window_->MnChange_Click();
  // The blanks are trimmed and one "/" is added before the path is stored.
  EXPECT_EQ(GetIniSetting("Path"), other.path() + "/");
  // The new folder is listed as soon as the dialog closes, despite the restart notice.
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{"MPS3.ENC"});
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Encryption Status");
  EXPECT_EQ(shown[0].text, "You must restart the Pellmark Utility in order for changes to take effect.");
}

TEST_F(FrmFileTest, ChangeFolderToOneThatDoesNotExistStoresItAndSaysSoFirst) {
  StartInstalled();
  testing::TempDir other;
  // A path under the temporary folder that is never created; it is stored exactly as typed,
  // trailing "/" included.
  const std::string missing = other.path() + "/not here/";
  ExpectBox();  // the missing folder
  ExpectBox();  // the restart notice
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmDirectory*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    testing::Find<QLineEdit>(dialog, "txtDirectory")->setText(QString::fromStdString(missing));
    Click(dialog, "cmdOK");
  });
  window_->MnChange_Click();
  EXPECT_EQ(GetIniSetting("Path"), missing);
  EXPECT_EQ(ListLines(window_.get(), "lstFiles"), std::vector<std::string>{});
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  // The missing-folder warning comes before the restart notice.
  EXPECT_EQ(shown[0].title, "Attention!");
  EXPECT_EQ(shown[0].icon, MessageBox::Icon::Exclamation);
  EXPECT_EQ(shown[0].text.toStdString(), "The folder " + missing +
                                             " does not exist. No batch files or settlement history can be found "
                                             "there until it is created.");
  EXPECT_EQ(shown[1].title, "Encryption Status");
}

TEST_F(FrmFileTest, ChangeFolderThatCannotBeSavedSaysSoNotRestart) {
  StartInstalled();
  const std::string before = GetIniSetting("Path");
  ::chmod(SettingsFilePath().c_str(), 0444);
  testing::TempDir other;
  Answer(MessageBox::Ok);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmDirectory*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    testing::Find<QLineEdit>(dialog, "txtDirectory")->setText(QString::fromStdString(other.path()));
    Click(dialog, "cmdOK");
    // Cancel follows OK, so the dialog closes even if OK left it open after the failed save.
    Click(dialog, "cmdCancel");
  });
  window_->MnChange_Click();
  EXPECT_EQ(GetIniSetting("Path"), before);
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Attention!");
  // Only the failure box is shown: a save that fails gives no restart notice.
  EXPECT_EQ(shown[0].text, "The new directory was not saved: Path/File access error.");
}

TEST_F(FrmFileTest, SelectionTotalsAndSetsCommandsByKind) {
  // The count of 2 and total of 7.50 fit with the record flagged true being left out and the CR
  // amount of 2.50 taken off 10.00.
  const std::vector<testing::SampleTxn> visa = {{"54", "10.00", "1"}, {"54", "5.00", "2", true}, {"CR", "2.50", "3"}};
  ASSERT_TRUE(folder_.Install());
  folder_.WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", visa));
  folder_.WriteProductFile("VISA1.TLQ", testing::BuildSampleBatch("VISA", visa));
  folder_.WriteProductFile("MPS2.ENC", std::string(100, ' '));  // no whole record
  folder_.WriteProductFile("ZZZZ3.ENC", std::string(600, ' '));   // no layout
  Start();
  auto* list = testing::Find<QListWidget>(window_.get(), "lstFiles");
  // Only .ENC names are listed at start-up, in sorted order, so the .TLQ twin is absent.
  ASSERT_EQ(ListLines(window_.get(), "lstFiles"), (std::vector<std::string>{"MPS2.ENC", "VISA1.ENC", "ZZZZ3.ENC"}));

  // Line 0 was selected at start-up: it held no whole record and is gone.
  EXPECT_FALSE(folder_.ProductFileExists("MPS2.ENC"));
  EXPECT_EQ(Labels(), std::make_pair(std::string("0"), std::string("0.00")));
  EXPECT_EQ(BatchCommands(), (Commands{false, false, false, false}));

  list->setCurrentRow(1);
  EXPECT_EQ(Labels(), std::make_pair(std::string("2"), std::string("7.50")));
  EXPECT_EQ(BatchCommands(), (Commands{true, false, true, false})) << "Send stays as it was";

  // ZZZZ3.ENC holds 600 bytes but its code has no layout, so every command goes off and the file
  // is kept.
  list->setCurrentRow(2);
  EXPECT_TRUE(folder_.ProductFileExists("ZZZZ3.ENC")) << "a code without a layout keeps its file";
  EXPECT_EQ(BatchCommands(), (Commands{false, false, false, false}));

  // The .TLQ copy gives the same totals, and only an indeterminate listing also enables Update.
  Click(window_.get(), "cmdIndeterminate");
  EXPECT_EQ(Labels(), std::make_pair(std::string("2"), std::string("7.50")));
  EXPECT_EQ(BatchCommands(), (Commands{true, true, true, false}));
}

TEST_F(FrmFileTest, UnreadableTotalIsPassedOverLikeAFormedOne) {
  // Amounts that overflow the currency range make the count fail midway.
  std::vector<testing::SampleTxn> huge(1000, testing::SampleTxn{"54", "999999999999", "1"});
  ASSERT_TRUE(folder_.Install());
  folder_.WriteProductFile("VISA1.TLQ", testing::BuildSampleBatch("VISA", huge));
  Start();
  Click(window_.get(), "cmdIndeterminate");
  // Both labels are left blank when the total cannot be computed, yet the commands are set as for
  // a readable batch and the file is kept.
  EXPECT_EQ(Labels(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(BatchCommands(), (Commands{true, true, true, false}));
  EXPECT_TRUE(folder_.ProductFileExists("VISA1.TLQ"));
}

TEST_F(FrmFileTest, HelpMenuOpensTheMakersWebPage) {
  StartInstalled();
  std::vector<QUrl> opened;
  // The hook records the URL instead of opening a browser; it is reset to nullptr afterwards so
  // that later tests get the normal opener.
  SetWebPageOpenerForTesting([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  window_->findChild<QAction*>("MnWeb")->trigger();
  SetWebPageOpenerForTesting(nullptr);
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://www.quenvale.com/")});
}

// Builds the folder dialog on its own, with no main window, so OK and Cancel can be checked
// directly.
class FrmDirectoryTest : public testing::GuiTest {
 protected:
  testing::ProductFolder folder_;
  RunState state_;
};

TEST_F(FrmDirectoryTest, BrowseAndOkStoreOneTrailingSeparator) {
  // WriteSettings stores the product folder as Path, which Cancel restores and a blank OK leaves
  // in place.
  folder_.WriteSettings();
  state_.ProductPath = "/current/";
  frmDirectory dialog(state_);
  auto* box = testing::Find<QLineEdit>(&dialog, "txtDirectory");
  EXPECT_EQ(box->text(), "/current/");

  // An empty answer means the browse was dismissed and the text is kept; otherwise exactly one
  // trailing "/" is ensured, so "/" stays "/".
  struct Case { const char* browsed; const char* shown; } cases[] = {
      {"", "/current/"}, {"/srv/a", "/srv/a/"}, {"/srv/b/", "/srv/b/"}, {"/", "/"}};
  for (const Case& c : cases) {
    FileDialog::setNextAnswer(c.browsed);
    dialog.cmdBrowse_Click();
    EXPECT_EQ(box->text(), c.shown) << c.browsed;
  }
  EXPECT_EQ(FileDialog::lastCaption(), "Choose Folder to Browse");
  box->setText("/srv/b/");
  ExpectBox();  // the folder does not exist
  ExpectBox();
  dialog.cmdOK_Click();
  EXPECT_EQ(GetIniSetting("Path"), "/srv/b/");
  EXPECT_EQ(state_.ProductPath, "/current/") << "OK leaves the run state to the re-listing";
  // The two boxes are taken without checking; their text is covered by the main-window tests.
  TakeShown();
}

TEST_F(FrmDirectoryTest, CancelRestoresTheStoredFolderAndWritesNothing) {
  folder_.WriteSettings();
  // The settings file is read byte for byte, to prove that Cancel writes nothing.
  std::string before = folder_.dir().Read("windows/Pellmark.ini");
  state_.ProductPath = "/elsewhere/";
  frmDirectory dialog(state_);
  testing::Find<QLineEdit>(&dialog, "txtDirectory")->setText("/typed/");
  dialog.cmdCancel_Click();
  // Cancel resets ProductPath from the stored setting instead of keeping the run-state value or
  // the typed one.
  EXPECT_EQ(state_.ProductPath, folder_.product_dir());
  EXPECT_EQ(folder_.dir().Read("windows/Pellmark.ini"), before);
}

TEST_F(FrmDirectoryTest, BlankFolderIsRefused) {
  folder_.WriteSettings();
  frmDirectory dialog(state_);
  // Text of blanks only trims to nothing, and OK refuses it without touching the stored Path.
  testing::Find<QLineEdit>(&dialog, "txtDirectory")->setText("   ");
  dialog.cmdOK_Click();
  EXPECT_EQ(GetIniSetting("Path"), folder_.product_dir());
}

}  // namespace
}  // namespace pellmark
