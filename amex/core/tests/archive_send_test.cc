#include "amex/core/archive_send.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "amex/core/submission_file.h"
#include "amex/core/win_inet.h"
#include "amex/core/tests/fake_dialup.h"
#include "platform/file_ops.h"
#include "platform/line_reader.h"
#include "platform/vb.h"
#include "settlement/amex_dial_setup.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/ftp_server.h"
#include "testing/memory_scan.h"
#include "testing/keyed_install.h"
#include "testing/product_folder.h"
#include "testing/test_peers.h"

namespace pellmark {
namespace {

using testing::FakeDialup;
using testing::FtpServer;
using testing::StallingFtpServer;

constexpr char kUser[] = "amexuser";
constexpr char kPassword[] = "pw-7781";
constexpr char kArchive[] = "ARCH0001.AMX";
constexpr int16_t kTerminal = 2;

// A sale of 12.34, a voided sale and a credit of 2.00, as the product writes them.
std::string PlainArchive() {
  return testing::BuildSampleBatch(
      "AMEX", {{"05", "00001234", "000000001"}, {"05", "00000700", "000000002", true}, {"06", "00000200", "000000003"}});
}

// Records every request of the send, in order, as one line each.
class RecordingView : public ArchiveSendView {
 public:
  void SetCommandsEnabled(bool enabled) override { log.push_back(enabled ? "enable" : "disable"); }
  void ShowStatus(const std::string& text) override {
    log.push_back("status:" + text);
    if (on_status) on_status(text);
  }
  void UnloadStatus() override { log.push_back("unload"); }
  void Pause(float seconds) override { log.push_back("pause:" + std::to_string(static_cast<int>(seconds))); }
  void ShowMessage(const UserMessage& message) override {
    boxes.push_back(message);
    log.push_back("box:" + message.title);
  }
  uintptr_t DialParentWindow() override { return 4711; }

  std::vector<std::string> log;
  std::vector<UserMessage> boxes;
  std::function<void(const std::string&)> on_status;
};

class AmexArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::InstallKeyed(folder_, state_, 3));
    state_.ProductPath = folder_.product_dir();
    archive_path_ = folder_.WriteProductFile(std::string("AMEXARCH/") + kArchive, "");
    ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(archive_path_, PlainArchive()));
    archive_at_rest_ = folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive);
    SaveSetups("127.0.0.1:1", "0");
  }

  // The terminal's Amex settlement and dial-up records, written by a
  // separate run state so the one under test loads them itself.
  void SaveSetups(const std::string& host, const std::string& btype) {
    RunState other;
    other.ProductPath = folder_.product_dir();
    TlrAmexSettleSetup settle(other);
    settle.setIndex(kTerminal);
    settle.setHostURL(host);
    settle.setUsername(kUser);
    settle.setPassWord(kPassword);
    ASSERT_TRUE(settle.Save());
    TlrAmexDialSetup dial(other);
    dial.setIndex(kTerminal);
    dial.setBType(btype);
    ASSERT_TRUE(dial.Save());
  }

  std::string WorkPath() const { return AmexWorkFilePath(folder_.product_dir()); }

  // No plain card data and no temporary file anywhere in the product folder;
  // the archive byte for byte as it was.
  void ExpectAtRest() {
    for (const std::string& folder : {folder_.product_dir(), folder_.product_dir() + "AMEXARCH/"}) {
      for (const std::string& name : ListFolder(folder)) {
        std::string contents;
        if (!ReadWholeFile(folder + name, &contents)) continue;
        EXPECT_EQ(contents.find("TAB"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      }
    }
    EXPECT_EQ(folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive), archive_at_rest_);
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::string archive_path_;
  std::string archive_at_rest_;
};

// A record holding a stray line end is still one record: no detail record
// is dropped from the copy. Such an archive cannot lie enciphered as it
// reads, so it stays as found and no copy is built or sent.
TEST_F(AmexArchiveTest, ArchiveWithALineEndInsideARecordIsNotSent) {
  std::string plain = PlainArchive();
  plain[2 * 200 + 144] = '\n';  // inside the first detail record
  folder_.WriteProductFile(std::string("AMEXARCH/") + kArchive, plain);
  EXPECT_FALSE(CloseAmexArchiveFile(state_, kArchive, kTerminal));
  EXPECT_FALSE(FileExists(WorkPath()));
  EXPECT_EQ(folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive), plain);

  RecordingView view;
  FakeDialup dialup;
  EXPECT_EQ(SendArchiveToAmex(state_, kArchive, kTerminal, view, dialup), ArchiveSendOutcome::kCopyNotBuilt);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, "Unable to close Amex file for submission.");
}

// An archive is named inside the archive folder: a name that reaches
// elsewhere builds no copy and leaves the file it names as it was.
TEST_F(AmexArchiveTest, AnArchiveNameWithAFolderIsRefused) {
  folder_.WriteProductFile("ELSE.AMX", PlainArchive());
  for (const char* name : {"../ELSE.AMX", "..\\ELSE.AMX", "..", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CloseAmexArchiveFile(state_, name, kTerminal));
    EXPECT_FALSE(FileExists(WorkPath()));
    EXPECT_EQ(folder_.ReadProductFile("ELSE.AMX"), PlainArchive());
  }
}

TEST_F(AmexArchiveTest, CopyIsBuiltEncipheredFromTheTerminalsSetups) {
  for (const char* btype : {"0", "4"}) {
    SaveSetups("127.0.0.1:1", btype);
    ASSERT_TRUE(CloseAmexArchiveFile(state_, std::string("  ") + kArchive + " ", kTerminal)) << btype;
    EXPECT_EQ(state_.gCreditSetup->TlrAmexDialSetup()->BType(), btype);
    EXPECT_EQ(Trim(state_.gCreditSetup->TlrAmexSettleSetup()->Username()), kUser);
    std::string work;
    ASSERT_TRUE(ReadWholeFile(WorkPath(), &work));
    for (const std::string& line : SplitLines(work)) EXPECT_EQ(line.substr(0, 2), "#E");
    std::string copy;
    ASSERT_TRUE(state_.card_data().ReadBatchFileDeciphered(WorkPath(), &copy));
    EXPECT_EQ(copy, BuildSubmissionCopy(PlainArchive(), std::string(btype) == "4"));
    ExpectAtRest();
  }
}

// The same when the product appended the record plain to an archive that
// lies enciphered: the archive is not rewritten with that record split in
// two, and no copy is built from it.
TEST_F(AmexArchiveTest, EncipheredArchiveWithAnAppendedRecordHoldingALineEndIsNotSent) {
  const std::string plain = PlainArchive();
  const size_t last = plain.size() - 200;
  ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(archive_path_, plain.substr(0, last), 200));
  std::string appended = plain.substr(last);
  appended[60] = '\n';
  const std::string bytes = folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive) + appended;
  folder_.WriteProductFile(std::string("AMEXARCH/") + kArchive, bytes);
  EXPECT_FALSE(CloseAmexArchiveFile(state_, kArchive, kTerminal));
  EXPECT_FALSE(FileExists(WorkPath()));
  EXPECT_EQ(folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive), bytes);
}

TEST_F(AmexArchiveTest, PlainArchiveIsPutBackEnciphered) {
  ASSERT_TRUE(ReplaceFileAtomically(archive_path_, PlainArchive()));
  ASSERT_TRUE(CloseAmexArchiveFile(state_, kArchive, kTerminal));
  std::string now;
  ASSERT_TRUE(ReadWholeFile(archive_path_, &now));
  EXPECT_EQ(now.find("TAB"), std::string::npos);
  std::string plain;
  ASSERT_TRUE(state_.card_data().ReadBatchFileDeciphered(archive_path_, &plain));
  EXPECT_EQ(plain, PlainArchive());
}

TEST_F(AmexArchiveTest, FailedBuildLeavesNoCopy) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string archive;
  } cases[] = {
      {"no archive chosen", [] {}, ""},
      {"archive missing", [] {}, "NOSUCH.AMX"},
      {"archive undecipherable", [this] { ASSERT_TRUE(ReplaceFileAtomically(archive_path_, "#E00001ZZZZ\r\n")); },
       kArchive},
      {"plain archive cannot be put back", [this] {
         ASSERT_TRUE(ReplaceFileAtomically(archive_path_, PlainArchive()));
         SetRenameFailureForTesting(true);
       },
       kArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ReplaceFileAtomically(WorkPath(), "stale copy"));
    c.arrange();
    EXPECT_FALSE(CloseAmexArchiveFile(state_, c.archive, kTerminal));
    SetRenameFailureForTesting(false);
    EXPECT_FALSE(FileExists(WorkPath()));
  }
}

TEST_F(AmexArchiveTest, CopyThatCannotBeWrittenIsNotLeftBehind) {
  SetRenameFailureForTesting(true);
  EXPECT_FALSE(CloseAmexArchiveFile(state_, kArchive, kTerminal));
  SetRenameFailureForTesting(false);
  EXPECT_FALSE(FileExists(WorkPath()));
  ExpectAtRest();
}

// The host takes the upload's data connection and then neither reads it nor
// answers. With short limits the send gives up within seconds, as a failed
// upload; the server itself would hold on for a minute.
TEST_F(AmexArchiveTest, StalledUploadEndsAsNotSubmitted) {
  StallingFtpServer server(StallingFtpServer::Stall::kNeverReadsData);
  ASSERT_TRUE(server.running());
  SaveSetups(server.host(), "0");
  FakeDialup backend;
  RecordingView view;
  const FtpLimits quick{std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::seconds(4)};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendArchiveToAmex(state_, kArchive, kTerminal, view, backend, quick), ArchiveSendOutcome::kUploadFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, "Batch file was not submitted to Amex.\r\nPlease try again later.");
  EXPECT_EQ(backend.open_lines, 0);
  EXPECT_EQ(view.log.back(), "enable");
  EXPECT_FALSE(FileExists(WorkPath()));
  ExpectAtRest();
}

class AmexSendTest : public AmexArchiveTest {
 protected:
  void SetUp() override {
    AmexArchiveTest::SetUp();
    if (!testing::PeerPresent(FtpServer::Unavailable())) return;
    server_ = std::make_unique<FtpServer>(kUser, kPassword);
    ASSERT_TRUE(server_->running());
    SaveSetups(server_->host(), "0");
    setups_before_ = folder_.ReadProductFile(kAmexSettleFileName) + folder_.ReadProductFile(kAmexDialFileName);
    settings_before_ = folder_.dir().Read("windows/Pellmark.ini");
  }
  void TearDown() override {
    if (!server_) return;
    for (const UserMessage& m : view_.boxes) EXPECT_EQ(m.text.find(kPassword), std::string::npos);
    EXPECT_EQ(backend_.open_lines, 0);
    EXPECT_FALSE(FileExists(WorkPath()));
    ExpectAtRest();
    EXPECT_EQ(folder_.ReadProductFile(kAmexSettleFileName) + folder_.ReadProductFile(kAmexDialFileName),
              setups_before_);
    EXPECT_EQ(folder_.dir().Read("windows/Pellmark.ini"), settings_before_);
  }

  ArchiveSendOutcome Send() {
    state_.ProductPath = "/nowhere/";  // the send reads the folder setting afresh
    return SendArchiveToAmex(state_, kArchive, kTerminal, view_, backend_);
  }
  std::vector<std::string> ServerFiles() const { return ListFolder(server_->home()); }

  std::unique_ptr<FtpServer> server_;
  FakeDialup backend_;
  RecordingView view_;
  std::string setups_before_, settings_before_;
};

TEST_F(AmexSendTest, SuccessfulSendUploadsThePlainCopyAsAscii) {
  EXPECT_EQ(Send(), ArchiveSendOutcome::kSent);
  const std::string remote = std::string(kPassword) + "." + kUser;
  ASSERT_EQ(ServerFiles(), std::vector<std::string>{remote});
  // The server stores an ASCII upload with its own line ends.
  std::string expected = BuildSubmissionCopy(PlainArchive(), false);
  std::string lf;
  for (const std::string& line : SplitLines(expected)) lf += line + "\n";
  EXPECT_EQ(server_->ReadFile(remote), lf);
  EXPECT_EQ(backend_.dialled, std::vector<std::string>{"AMEX"});
  EXPECT_EQ(backend_.parents, std::vector<uintptr_t>{4711});
  const std::vector<std::string> expected_log = {
      "disable", std::string("status:") + kDialingStatus, "pause:2", std::string("status:") + kLoggingInStatus,
      "pause:2", std::string("status:") + kSendingStatus, "pause:2", "unload", "box:Amex Submission Status",
      "enable"};
  EXPECT_EQ(view_.log, expected_log);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], (UserMessage{"Batch Sent Successfully.\r\nContact American Express to confirm file delivery.",
                                         "Amex Submission Status", UserMessage::kNoIcon}));
}

// Every buffer that held the archive's plain records (its reading, the
// copy's building and enciphering, its deciphering and the upload's own
// buffers) is wiped before it is freed: once the send has returned, no copy
// of a card number is left in this process.
TEST_F(AmexSendTest, AResendLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "378282246310005";
  // Written by a child, the archive's plain text never lies in this process.
  ASSERT_TRUE(testing::RunInChild([this] {
    std::string plain = PlainArchive();
    for (size_t at = 0; at < plain.size(); at += kAmexRecordLength) {
      if (plain.compare(at, 3, "TAB") == 0) plain.replace(at + 11, 15, kCard);
    }
    return state_.card_data().WriteBatchFileEnciphered(archive_path_, plain, kAmexRecordLength);
  }));
  archive_at_rest_ = folder_.ReadProductFile(std::string("AMEXARCH/") + kArchive);
  testing::MemoryNeedle card(kCard);
  ASSERT_EQ(card.CountCopies(), 0u);

  EXPECT_EQ(Send(), ArchiveSendOutcome::kSent);
  EXPECT_EQ(card.CountCopies(), 0u);
  EXPECT_NE(server_->ReadFile(std::string(kPassword) + "." + kUser).find(kCard), std::string::npos);
}

// The FTP password is wiped wherever a send copies it (the setup record's
// reading, the trimmed login, the client, the remote file name and the
// upload's address): sends add no copy of it that outlives the setup
// objects holding it.
TEST_F(AmexSendTest, ResendsLeaveNoCopyOfThePasswordInMemory) {
  testing::MemoryNeedle password(kPassword, testing::MemoryNeedle::Match::kWhole);
  const size_t before = password.CountCopies();
  EXPECT_EQ(Send(), ArchiveSendOutcome::kSent);
  const size_t after_one = password.CountCopies();
  EXPECT_EQ(Send(), ArchiveSendOutcome::kSent);
  const size_t after_two = password.CountCopies();
  state_.gCreditSetup.reset();
  const size_t dropped = password.CountCopies();
  std::printf("password copies: before %zu, one send %zu, two sends %zu, setups dropped %zu\n", before, after_one,
              after_two, dropped);
  EXPECT_LE(after_one, before + 1) << "only the loaded setup holds it";
  EXPECT_EQ(after_two, after_one);
  EXPECT_EQ(dropped, before);
}

TEST_F(AmexSendTest, FailedDialShowsItsBoxAndGoesNoFurther) {
  backend_.dial_results = {678};
  EXPECT_EQ(Send(), ArchiveSendOutcome::kDialFailed);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], DialErrorMessage(678));
  EXPECT_TRUE(backend_.hung_up.empty());
  EXPECT_TRUE(ServerFiles().empty());
  const std::vector<std::string> tail = {"box:No Answer Error", "unload", "enable"};
  EXPECT_EQ(std::vector<std::string>(view_.log.end() - 3, view_.log.end()), tail);
}

TEST_F(AmexSendTest, RefusedLoginHangsUp) {
  RunState other;
  other.ProductPath = folder_.product_dir();
  TlrAmexSettleSetup settle(other);
  settle.setIndex(kTerminal);
  ASSERT_TRUE(settle.Load());
  settle.setPassWord("wrongpw");
  ASSERT_TRUE(settle.Save());
  setups_before_ = folder_.ReadProductFile(kAmexSettleFileName) + folder_.ReadProductFile(kAmexDialFileName);

  EXPECT_EQ(Send(), ArchiveSendOutcome::kLoginFailed);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].title, "Connect Error");
  EXPECT_EQ(backend_.hung_up.size(), 1u);
  EXPECT_TRUE(ServerFiles().empty());
  EXPECT_EQ(view_.log.back(), "enable");
}

TEST_F(AmexSendTest, CopyThatCannotBeDecipheredIsNotSent) {
  // The copy is spoiled while the send waits before its upload.
  view_.on_status = [this](const std::string& text) {
    if (text == kSendingStatus) {
      ASSERT_TRUE(ReplaceFileAtomically(WorkPath(), "#E00001ZZZZ\r\n"));
    }
  };
  EXPECT_EQ(Send(), ArchiveSendOutcome::kDecipherFailed);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0],
            (UserMessage{"Decryption failed. Please make sure you have the correct Encryption keys installed.",
                         "Decryption Error", UserMessage::kCritical}));
  EXPECT_EQ(backend_.hung_up.size(), 1u);
  EXPECT_TRUE(ServerFiles().empty());
}

TEST_F(AmexSendTest, RefusedUploadIsReported) {
  // A folder already has the remote name, so the store is refused after the login.
  const std::string remote = server_->home() + "/" + kPassword + "." + kUser;
  ASSERT_EQ(mkdir(remote.c_str(), 0700), 0);
  EXPECT_EQ(Send(), ArchiveSendOutcome::kUploadFailed);
  EXPECT_EQ(ListFolder(remote), std::vector<std::string>{});
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], (UserMessage{"Batch file was not submitted to Amex.\r\nPlease try again later.",
                                         "Amex Submission Status", UserMessage::kCritical}));
  EXPECT_EQ(backend_.hung_up.size(), 1u);
}

TEST_F(AmexSendTest, ArchiveThatCannotBeCopiedKeepsTheCommandsOff) {
  ASSERT_EQ(DeleteFile(archive_path_), 0);
  archive_at_rest_.clear();
  EXPECT_EQ(SendArchiveToAmex(state_, kArchive, kTerminal, view_, backend_), ArchiveSendOutcome::kCopyNotBuilt);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"disable", "box:Amex File Error"}));
  EXPECT_EQ(view_.boxes[0].text, "Unable to close Amex file for submission.");
  EXPECT_TRUE(backend_.dialled.empty());
}

}  // namespace
}  // namespace pellmark
