/*
 * Tests the Amex archive window: which files in AMEXARCH it lists, what its details panel reads
 * from an archive, that archives lie enciphered again after being read, that Display and Batch
 * Report go to the injected viewers, and how a send by dial-up and FTP ends. The fixture installs
 * a keyed product folder for terminal 1, names two terminals and a processor for each, drives
 * every pause from a fake clock, and opens each window with the year fixed at 2004 and a fake
 * dial-up backend. Expected message boxes are answered ahead with Answer and checked afterwards
 * with TakeShown. The last test covers frmInet's starting state.
 */
#include "amex/frm_amex_archive.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>

#include <gtest/gtest.h>

#include "amex/frm_inet.h"
#include "amex/frm_status.h"
#include "amex/core/tests/fake_dialup.h"
#include "amex/core/win_inet.h"
#include "platform/file_ops.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/ftp_server.h"
#include "testing/gui/gui_test.h"
#include "testing/memory_scan.h"
#include "testing/keyed_install.h"
#include "testing/product_folder.h"
#include "testing/test_peers.h"
#include "ui/shared_procedures.h"

namespace pellmark {
namespace {

using testing::LabelText;
using testing::ListLines;
using testing::SampleTxn;

// A plain archive of `txns`, created on `yymmdd` (record 1, characters 10-15).
std::string Archive(const std::vector<SampleTxn>& txns, std::string_view yymmdd = "041103") {
  std::string bytes = testing::BuildSampleBatch("AMEX", txns);
  bytes.replace(9, 6, yymmdd);
  return bytes;
}

// True only when the text has at least one non-empty line and every such line, split at CRLF,
// starts with "#E"; an empty file counts as not enciphered, and "#Ea\r\n#Eb\r\n" passes with two
// lines.
bool EncipheredAtRest(const std::string& bytes) {
  size_t start = 0;
  int lines = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) {
      if (bytes.compare(start, 2, "#E") != 0) return false;
      ++lines;
    }
    // Steps past the two-byte CRLF; after the last piece end equals the size, so start passes it
    // and the loop ends.
    start = end + 2;
  }
  return lines > 0;
}

class AmexArchiveWindowTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(testing::InstallKeyed(folder_, state_, 1, testing::KeyedStart::kCardData));
    // Index 0 is unused in both tables; terminal 1 is VISA with 4445550001 and terminal 2 AMEX
    // with 9100, which the list lines below echo.
    state_.ProcessorIDs = {"", "VISA", "AMEX"};
    state_.MerchantNumbers = {"", "4445550001", "9100"};
    state_.TerminalCount = 2;
    // Each pause reads this clock and finds five seconds gone, so the window's timed pauses run on
    // fake time instead of the wall clock.
    SetPauseClockForTesting([this] { return now_ += std::chrono::seconds(5); });
  }
  void TearDown() override {
    // Later tests get the real pause clock back.
    SetPauseClockForTesting(nullptr);
    window_.reset();
    GuiTest::TearDown();
  }
  std::string WriteArchive(const std::string& name, const std::string& bytes) {
    return folder_.WriteProductFile("AMEXARCH/" + name, bytes);
  }
  std::string ArchiveBytes(const std::string& name) { return folder_.ReadProductFile("AMEXARCH/" + name); }
  void Open(QWidget* parent = nullptr) {
    // Each call replaces the previous window, so the loops below start every pass from a freshly
    // loaded one.
    window_ = std::make_unique<frmAmexArchive>(state_, viewers_, parent);
    window_->setYearClockForTesting([] { return 2004; });
    window_->setDialupBackendForTesting(&dialup_);
    window_->Form_Load();
    window_->show();
  }
  // Order: date created, settled date, transaction count, total amount.
  std::vector<std::string> Values() {
    return {LabelText(window_.get(), "lblDateCreatedBox"), LabelText(window_.get(), "lblSettledDateBox"),
            LabelText(window_.get(), "lblTxnCntBox"), LabelText(window_.get(), "lblTotalTransAmtBox")};
  }
  // Enabled state of Display, Batch Report and Send, in that order.
  std::vector<bool> Commands() {
    return {testing::IsEnabled(window_.get(), "cmdDisplay"), testing::IsEnabled(window_.get(), "cmdBatchReport"),
            testing::IsEnabled(window_.get(), "cmdSend")};
  }

  testing::ProductFolder folder_;
  RunState state_;
  AmexArchiveViewers viewers_;
  testing::FakeDialup dialup_;
  std::chrono::steady_clock::time_point now_;
  std::unique_ptr<frmAmexArchive> window_;
};

TEST_F(AmexArchiveWindowTest, ListsArchivesAndShowsTheFirst) {
  const std::string first = WriteArchive("051201ab.AMX", Archive({{"05", "1000", "1"}}));
  WriteArchive("123002cd.amx", Archive({{"06", "500", "2"}}, "041229"));
  // Not archives: a submission copy left behind, a note, a folder.
  WriteArchive("TEMP.AMX", Archive({}));
  WriteArchive("notes.txt", "x");
  WriteArchive("010101xx.AMX/inner", "x");
  Open();

  EXPECT_EQ(window_->windowTitle(), "Amex Batch Archive");
  // The date comes from the file name's first four digits as month and day with the fixed year, so
  // "051201ab.AMX" reads "05/12/04 ab"; the lower-case ".amx" name is listed too.
  EXPECT_EQ(ListLines(window_.get(), "lstBatchArchive"),
            (std::vector<std::string>{"Amex for VISA 05/12/04 ab", "Amex for AMEX 12/30/04 cd"}));
  // Slot 0 is empty, so list row r maps to ArchiveFiles()[r + 1].
  EXPECT_EQ(window_->ArchiveFiles(), (std::vector<std::string>{"", "051201ab.AMX", "123002cd.amx"}));
  EXPECT_EQ(testing::Find<QListWidget>(window_.get(), "lstBatchArchive")->currentRow(), 0);
  // The created date is record 1's "041103" shown as month/day/year; the first row is selected and
  // shown at load.
  EXPECT_EQ(Values(), (std::vector<std::string>{"11/03/04", "05/12/04", "1", "10.00"}));
  EXPECT_EQ(window_->TerminalIndex(), "1");
  EXPECT_EQ(window_->ArchiveFilePath(), first);
  EXPECT_EQ(state_.CurrentBatchFile, first);
  EXPECT_EQ(Commands(), (std::vector<bool>{true, true, true}));

  testing::Find<QListWidget>(window_.get(), "lstBatchArchive")->setCurrentRow(1);
  // A credit subtracts: 0 − 500 cents gives "-5.00", and CurrentBatchFile follows the selection.
  EXPECT_EQ(Values(), (std::vector<std::string>{"12/29/04", "12/30/04", "1", "-5.00"}));
  EXPECT_EQ(window_->TerminalIndex(), "2");
  EXPECT_EQ(state_.CurrentBatchFile, folder_.product_dir() + "AMEXARCH/123002cd.amx");
  // Both archives lie enciphered again, plain as the product left them or not.
  EXPECT_TRUE(EncipheredAtRest(ArchiveBytes("051201ab.AMX")));
  EXPECT_TRUE(EncipheredAtRest(ArchiveBytes("123002cd.amx")));
}

TEST_F(AmexArchiveWindowTest, DetailsCountSalesAndCreditsVoidedOrNot) {
  struct Case {
    std::vector<SampleTxn> txns;
    bool enciphered_before;
    const char* count;
    const char* total;
  };
  // Sales ("05") add and credits ("06") subtract, voided or not, while other codes are left out:
  // the third case takes the voided 1000 less 250 for "7.50" over two rows and ignores the "07"
  // row.
  const Case cases[] = {
      {{{"05", "1000", "1"}, {"05", "250", "2"}, {"06", "500", "3"}}, false, "3", "7.50"},
      {{{"05", "100", "1"}, {"06", "500", "2"}}, true, "2", "-4.00"},
      {{{"05", "1000", "1", true}, {"06", "250", "2"}, {"07", "900", "3"}}, false, "2", "7.50"},
      {{}, true, "0", "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count + std::string(" ") + c.total);
    // The same name is rewritten each pass, plain or enciphered first, and must read the same
    // either way.
    const std::string path = WriteArchive("061502zz.AMX", Archive(c.txns));
    if (c.enciphered_before) {
      ASSERT_TRUE(state_.card_data().EncryptBatchFile(path));
    }
    Open();
    EXPECT_EQ(Values(), (std::vector<std::string>{"11/03/04", "06/15/04", c.count, c.total}));
    EXPECT_TRUE(EncipheredAtRest(ArchiveBytes("061502zz.AMX")));
  }
}

TEST_F(AmexArchiveWindowTest, ShortOrMissingArchivesShowUnknown) {
  // One 200-byte record, the header alone, is too short for details, like an empty file.
  const std::string one_record = Archive({}).substr(0, 200);
  for (const std::string& bytes : {one_record, std::string()}) {
    WriteArchive("070101aa.AMX", bytes);
    Open();
    EXPECT_EQ(Values(), std::vector<std::string>(4, "Unknown"));
  }
}

TEST_F(AmexArchiveWindowTest, EmptyOrMissingFolderListsNothing) {
  // First pass: no AMEXARCH folder at all; second: a folder holding only TEMP.AMX, which is not
  // listed.
  for (bool make_folder : {false, true}) {
    if (make_folder) WriteArchive("TEMP.AMX", "");
    Open();
    EXPECT_TRUE(ListLines(window_.get(), "lstBatchArchive").empty());
    EXPECT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "0");
    EXPECT_EQ(LabelText(window_.get(), "lblTotalTransAmtBox"), "0.00");
    EXPECT_EQ(Commands(), (std::vector<bool>{false, false, false}));
  }
}

TEST_F(AmexArchiveWindowTest, ArchiveThatCannotBePutBackEncipheredIsReported) {
  const std::string plain = Archive({{"05", "1000", "1"}});
  WriteArchive("051201ab.AMX", plain);
  // Putting the archive back enciphered needs a rename; when it fails the error box shows, yet the
  // details still load and the plain file stays byte for byte.
  SetRenameFailureForTesting(true);
  Answer(MessageBox::Ok);
  Open();
  SetRenameFailureForTesting(false);
  EXPECT_TRUE(testing::OneBox(TakeShown(), "Encryption Error", "Unable to encrypt settlement file.",
                              MessageBox::Icon::Critical));
  EXPECT_EQ(LabelText(window_.get(), "lblTxnCntBox"), "1");
  EXPECT_EQ(ArchiveBytes("051201ab.AMX"), plain);
}

// The product lays its archives out by length: a CR or LF inside a record is
// part of that record. Such an archive cannot be put to rest enciphered (a
// line per record would not read back as it lay), so it is left as found.
TEST_F(AmexArchiveWindowTest, ArchivesAreReadByTheirRecordsEvenWithAStrayLineEnd) {
  for (const char stray : {'\n', '\r'}) {
    SCOPED_TRACE(static_cast<int>(stray));
    std::string plain = Archive({{"05", "1000", "1"}, {"05", "250", "2"}});
    // Byte 544, offset 144 of the third 200-byte record.
    plain[2 * 200 + 144] = stray;  // inside the first detail record
    WriteArchive("051201ab.AMX", plain);
    Answer(MessageBox::Ok);
    Open();
    auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unable to encrypt settlement file.");
    // Read by length, both sales count: 1000 + 250 cents gives "12.50".
    EXPECT_EQ(Values(), (std::vector<std::string>{"11/03/04", "05/12/04", "2", "12.50"}));
    EXPECT_EQ(ArchiveBytes("051201ab.AMX"), plain);
  }
}

// Whether the archive lies enciphered, or plain as the product left it (in
// whole records or not), the details panel reads it without leaving a copy
// of a card number behind.
TEST_F(AmexArchiveWindowTest, ShowingAnArchiveLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "371449635398431";
  enum Form { kEnciphered, kPlain, kPlainWithLfOnly };
  for (const Form form : {kEnciphered, kPlain, kPlainWithLfOnly}) {
    SCOPED_TRACE(form);
    // Written by a child, the archive's plain text never lies in this process.
    ASSERT_TRUE(testing::RunInChild([this, form] {
      std::string plain = Archive({{"05", "1000", "1"}, {"06", "250", "2"}});
      for (size_t at = 0; at < plain.size(); at += 200) {
        // Each record that starts "TAB" gets the card number in its 15 characters from offset 11.
        if (plain.compare(at, 3, "TAB") == 0) plain.replace(at + 11, 15, kCard);
      }
      if (form == kEnciphered) {
        return state_.card_data().WriteBatchFileEnciphered(WriteArchive("051201ab.AMX", ""), plain, 200);
      }
      if (form == kPlainWithLfOnly) {
        // Each CRLF loses its CR, leaving LF-only line ends.
        for (size_t at = plain.find("\r\n"); at != std::string::npos; at = plain.find("\r\n", at)) plain.erase(at, 1);
      }
      WriteArchive("051201ab.AMX", plain);
      return true;
    }));
    testing::MemoryNeedle card(kCard);
    // Zero copies before opening means any copy found afterwards came from reading the archive.
    ASSERT_EQ(card.CountCopies(), 0u);
    if (form == kPlainWithLfOnly) Answer(MessageBox::Ok);  // not whole records: it cannot be put to rest
    Open();
    TakeShown();
    EXPECT_EQ(card.CountCopies(), 0u);
  }
}

TEST_F(AmexArchiveWindowTest, DisplayAndBatchReportShowTheSelectedArchive) {
  WriteArchive("051201ab.AMX", Archive({{"05", "1000", "1"}}));
  const std::string second = WriteArchive("123002cd.AMX", Archive({{"05", "1000", "1"}}));
  std::vector<std::string> displayed, reported;
  std::vector<QWidget*> owners;
  viewers_.display = [&](const std::string& path, QWidget* owner) {
    displayed.push_back(path);
    owners.push_back(owner);
  };
  viewers_.batch_report = [&](QWidget* owner) {
    reported.push_back(state_.CurrentBatchFile);
    owners.push_back(owner);
  };
  state_.CurrentProcessor = "VISA";
  Open();
  testing::Find<QListWidget>(window_.get(), "lstBatchArchive")->setCurrentRow(1);
  // Both commands act on row 1, the second archive.
  testing::Click(window_.get(), "cmdDisplay");
  testing::Click(window_.get(), "cmdBatchReport");
  EXPECT_EQ(displayed, std::vector<std::string>{second});
  EXPECT_EQ(reported, std::vector<std::string>{second});
  // Both show above the archive window.
  EXPECT_EQ(owners, (std::vector<QWidget*>{window_.get(), window_.get()}));
  // Neither command changes CurrentProcessor.
  EXPECT_EQ(state_.CurrentProcessor, "VISA");
  testing::Click(window_.get(), "cmdCancel");
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(AmexArchiveWindowTest, FailedDialShowsItsMessageAndLeavesNoCopy) {
  const std::string archive = Archive({{"05", "1000", "1"}});
  WriteArchive("051201ab.AMX", archive);
  Open();
  const std::string before = ArchiveBytes("051201ab.AMX");
  // The first dial fails with code 623; the box is checked against DialErrorMessage rather than a
  // fixed text.
  dialup_.dial_results = {623};
  Answer(MessageBox::Ok);
  testing::Click(window_.get(), "cmdSend");

  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  const UserMessage expected = DialErrorMessage(623);
  EXPECT_EQ(shown[0].title.toStdString(), expected.title);
  EXPECT_EQ(shown[0].text.toStdString(), expected.text);
  EXPECT_EQ(dialup_.dialled, std::vector<std::string>{"AMEX"});
  ASSERT_EQ(dialup_.parents.size(), 1u);
  // The dial was given a nonzero parent window handle.
  EXPECT_NE(dialup_.parents[0], 0u);
  EXPECT_FALSE(folder_.ProductFileExists("AMEXARCH/TEMP.AMX"));
  // After the failure no copy is left, the archive is untouched, the commands are enabled again
  // and every status window has been closed.
  EXPECT_EQ(ArchiveBytes("051201ab.AMX"), before);
  EXPECT_EQ(Commands(), (std::vector<bool>{true, true, true}));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* status = qobject_cast<frmStatus*>(w)) {
      EXPECT_TRUE(status->Closed());
    }
  }
}

TEST_F(AmexArchiveWindowTest, SuccessfulSendUploadsTheCopyUnderTheTrimmedLogin) {
  // Runs only where a local FTP server is present.
  if (!testing::PeerPresent(testing::FtpServer::Unavailable())) return;
  testing::FtpServer server("NAPUSER", "NAPW01");
  ASSERT_TRUE(server.running());
  state_.ProductPath = folder_.product_dir();
  TlrAmexSettleSetup settle(state_);
  settle.setIndex(1);
  settle.setHostURL(server.host());
  settle.setUsername("NAPUSER");
  settle.setPassWord("NAPW01");
  // Terminal 1's record points at the test server with these credentials.
  ASSERT_TRUE(settle.Save());
  WriteArchive("051201ab.AMX", Archive({{"05", "1000", "1"}, {"05", "200", "2", true}}));
  Open();
  const std::string before = ArchiveBytes("051201ab.AMX");
  Answer(MessageBox::Ok);
  testing::Click(window_.get(), "cmdSend");

  EXPECT_TRUE(testing::OneBox(TakeShown(), "Amex Submission Status",
                              "Batch Sent Successfully.\r\nContact American Express to confirm file delivery.",
                              MessageBox::Icon::None));
  // The upload is named password, dot, user name: "NAPW01.NAPUSER".
  ASSERT_TRUE(server.HasFile("NAPW01.NAPUSER"));
  const std::string sent = server.ReadFile("NAPW01.NAPUSER");
  // The copy goes out plain: its first bytes match an unenciphered batch and its lines do not
  // start "#E".
  EXPECT_EQ(sent.substr(0, 3), Archive({}).substr(0, 3));
  EXPECT_FALSE(EncipheredAtRest(sent));
  EXPECT_FALSE(folder_.ProductFileExists("AMEXARCH/TEMP.AMX"));
  EXPECT_EQ(ArchiveBytes("051201ab.AMX"), before);
  // No dial-up line is left open after the FTP send.
  EXPECT_EQ(dialup_.open_lines, 0);
  EXPECT_EQ(Commands(), (std::vector<bool>{true, true, true}));
}

// The status window of a re-send sits above the archive window, also when
// the main window's Send left it open with its answer.
TEST_F(AmexArchiveWindowTest, StatusWindowSitsAboveTheWindowThatShowsIt) {
  WriteArchive("051201ab.AMX", Archive({{"05", "1000", "1"}}));
  state_.ProductPath = folder_.product_dir();
  QWidget main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QPointer<frmStatus> status;
  // The status window's owner and the window it is kept above, as each pause finds them.
  std::vector<std::pair<QWidget*, QWindow*>> seen;
  // The clock also plays the product: once "User1.inx" exists without an answer it writes
  // "User1.oux" with an AUTH_CODE, and it records, for each visible open status window, its parent
  // and the window it is kept above.
  SetPauseClockForTesting([&] {
    if (folder_.ProductFileExists("User1.inx") && !folder_.ProductFileExists("User1.oux")) {
      folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Batch Settled</AUTH_CODE>");
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* open = qobject_cast<frmStatus*>(w);
      if (open == nullptr || open->Closed() || !open->isVisible()) continue;
      status = open;
      seen.emplace_back(open->parentWidget(), open->windowHandle()->transientParent());
    }
    return now_ += std::chrono::seconds(5);
  });
  // The second pass first leaves a status window open above main with its answer, so the archive
  // window's send must move it above itself.
  for (bool after_send : {false, true}) {
    SCOPED_TRACE(after_send);
    if (after_send) {
      ASSERT_EQ(SendSettlementRequest(state_, &main), SettleRequestOutcome::kAnswered);
      ASSERT_TRUE(status && status->isVisible());
      EXPECT_EQ(status->windowHandle()->transientParent(), main.windowHandle());
    }
    Open(&main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    seen.clear();
    dialup_.dial_results = {623};
    Answer(MessageBox::Ok);
    testing::Click(window_.get(), "cmdSend");
    TakeShown();
    ASSERT_FALSE(seen.empty());
    for (const auto& [owner, above] : seen) {
      EXPECT_EQ(owner, window_.get());
      EXPECT_EQ(above, window_->windowHandle());
    }
    window_.reset();
  }
}

// frmInet starts with its timer stopped at a zero interval, no time-out, both flags clear, a
// window handle but hidden; setTimeOut keeps values of zero or more and turns -5 into 0.
TEST(FrmInetTest, LoadsQuietAndKeepsTimeOutAtZeroOrAbove) {
  testing::EnsureApplication();
  frmInet inet;
  EXPECT_FALSE(inet.Timer1()->isActive());
  EXPECT_EQ(inet.Timer1()->interval(), 0);
  EXPECT_EQ(inet.TimeOut(), 0);
  EXPECT_FALSE(inet.InvalidResponse());
  EXPECT_FALSE(inet.RequestSent());
  EXPECT_NE(inet.Handle(), 0u);
  EXPECT_FALSE(inet.isVisible());
  for (auto [given, kept] : {std::pair{0, 0}, {-5, 0}, {30, 30}}) {
    inet.setTimeOut(given);
    EXPECT_EQ(inet.TimeOut(), kept);
  }
}

}  // namespace
}  // namespace pellmark
