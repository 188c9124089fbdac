/*
 * Tests AmexFTP against a local test FTP server with one user and password. The tests cover login,
 * uploads in both transfer types, disconnect, refused and dropped logins, prompts for a missing
 * host or user, and changes while connected. Every box the client shows is collected through its
 * sink, and TearDown checks that none holds the password. One test counts copies of a card number
 * in process memory around a file upload.
 */
#include "amex/core/amex_ftp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/ftp_server.h"
#include "testing/memory_scan.h"
#include "testing/temp_dir.h"
#include "testing/test_peers.h"

namespace pellmark {
namespace {

using testing::FtpServer;
using testing::StallingFtpServer;

constexpr char kUser[] = "amexuser";
constexpr char kPassword[] = "pw-7781";

class AmexFtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a test FTP server the fixture returns before creating server_ or ftp_.
    if (!testing::PeerPresent(FtpServer::Unavailable())) return;
    server_ = std::make_unique<FtpServer>(kUser, kPassword);
    ASSERT_TRUE(server_->running());
    ftp_ = AmexFTP::Create([this](const UserMessage& m) { boxes_.push_back(m); });
    ASSERT_NE(ftp_, nullptr);
  }
  // No box may carry the password.
  void TearDown() override {
    for (const UserMessage& m : boxes_) EXPECT_EQ(m.text.find(kPassword), std::string::npos) << m.text;
  }

  std::unique_ptr<FtpServer> server_;
  std::unique_ptr<AmexFTP> ftp_;
  std::vector<UserMessage> boxes_;
};

TEST_F(AmexFtpTest, LoginUploadAndDisconnect) {
  // Not logged in yet: the upload fails and, as checked further down, no file reaches the server.
  EXPECT_FALSE(ftp_->PutData("early", "early.txt", 2));
  ASSERT_TRUE(ftp_->Connect(server_->host(), kUser, kPassword));
  EXPECT_TRUE(ftp_->Connected());
  // A second login while connected: refused at once, silently.
  EXPECT_FALSE(ftp_->Connect(server_->host(), kUser, kPassword));
  EXPECT_TRUE(boxes_.empty());

  // Type 2 is binary: the bytes are stored as sent, CR LF kept.
  EXPECT_TRUE(ftp_->PutData("line one\r\nline two\r\n", "upload.txt", 2));
  EXPECT_EQ(server_->ReadFile("upload.txt"), "line one\r\nline two\r\n");
  EXPECT_FALSE(server_->HasFile("early.txt"));

  testing::TempDir local;
  // Type 1 is ASCII: the server stores the CR LF line end as its own LF.
  EXPECT_TRUE(ftp_->PutFile(local.Write("local.txt", "from disk\r\n"), "disk.txt", 1));
  EXPECT_EQ(server_->ReadFile("disk.txt"), "from disk\n");
  EXPECT_FALSE(ftp_->PutFile(local.File("missing.txt"), "missing.txt", 1));

  // Disconnect returns false even after a held login ended; it also empties all three stored
  // fields.
  EXPECT_FALSE(ftp_->Disconnect());
  EXPECT_FALSE(ftp_->Connected());
  EXPECT_EQ(ftp_->Host(), "");
  EXPECT_EQ(ftp_->User(), "");
  EXPECT_EQ(ftp_->PassWord(), "");
  EXPECT_FALSE(ftp_->PutData("late", "late.txt", 2));
}

// A file uploaded from disk may be a plain submission copy: once the upload
// has returned, no copy of a card number is left in this process.
TEST_F(AmexFtpTest, AFileUploadLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "375987654321001";
  testing::TempDir local;
  // Written by a child, the file's text never lies in this process.
  ASSERT_TRUE(testing::RunInChild([&local] {
    // 11 + 15 + 172 + 2 characters: one whole 200-byte record.
    std::string record = std::string("TAB000003  ") + kCard + std::string(172, ' ') + "\r\n";
    return !local.Write("copy.amx", record).empty();
  }));
  testing::MemoryNeedle card(kCard);
  // Counted before and after, so any copy found after the upload was left by the client's read or
  // upload buffers.
  ASSERT_EQ(card.CountCopies(), 0u);
  ASSERT_TRUE(ftp_->Connect(server_->host(), kUser, kPassword));
  EXPECT_TRUE(ftp_->PutFile(local.File("copy.amx"), "copy.amx", 1));
  ftp_->Disconnect();
  EXPECT_EQ(card.CountCopies(), 0u);
}

TEST_F(AmexFtpTest, RefusedLoginShowsHostAndServerReply) {
  EXPECT_FALSE(ftp_->Connect(server_->host(), kUser, "not-it"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Connect Error");
  EXPECT_EQ(boxes_[0].icon, UserMessage::kCritical);
  // The server's reply follows the first line directly, so the text must continue past its CR LF
  // with the reply's first characters.
  const std::string head = "Cannot Connect to " + server_->host() + " using User and Password Parameters\r\n530";
  EXPECT_EQ(boxes_[0].text.substr(0, head.size()), head);
  // The reply is closed with its own CR LF.
  EXPECT_EQ(boxes_[0].text.substr(boxes_[0].text.size() - 2), "\r\n");
  EXPECT_FALSE(ftp_->Connected());
}

// A server that greets and then drops the line did not refuse anything: its
// greeting is no explanation of the failure.
TEST(AmexFtpDroppedTest, LoginBrokenOffShowsOnlyTheHost) {
  StallingFtpServer server(StallingFtpServer::Stall::kHangsUpAfterGreeting);
  ASSERT_TRUE(server.running());
  std::vector<UserMessage> boxes;
  auto ftp = AmexFTP::Create([&boxes](const UserMessage& m) { boxes.push_back(m); });
  ASSERT_NE(ftp, nullptr);
  EXPECT_FALSE(ftp->Connect(server.host(), kUser, kPassword));
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly the first line, with nothing after it: a dropped line does not count as a refusal.
  EXPECT_EQ(boxes[0].text, "Cannot Connect to " + server.host() + " using User and Password Parameters\r\n");
  EXPECT_EQ(boxes[0].title, "Connect Error");
}

TEST_F(AmexFtpTest, MissingHostOrUserIsAskedForAndTheStoredOneUsed) {
  // A new object has no host: the login then fails naming the empty host.
  EXPECT_FALSE(ftp_->Connect("", kUser, kPassword));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0], (UserMessage{"Please Supply a Host Address", "Corvane", UserMessage::kNoIcon}));
  // The stored host is empty, hence two spaces after "to".
  EXPECT_EQ(boxes_[1].text, "Cannot Connect to  using User and Password Parameters\r\n");
  boxes_.clear();

  // Stored values stand in for empty arguments.
  ftp_->setHost(server_->host());
  ftp_->setPassWord(kPassword);
  // The empty host and password fall back to the stored ones; only the host prompt appears and the
  // login succeeds.
  EXPECT_TRUE(ftp_->Connect("", kUser, ""));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Please Supply a Host Address");
  ftp_->Disconnect();

  boxes_.clear();
  // Disconnect emptied the stored fields, so user and password are set again before the next
  // login.
  ftp_->setUser(kUser);
  ftp_->setPassWord(kPassword);
  EXPECT_TRUE(ftp_->Connect(server_->host(), "", ""));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Please Supply a UserName");
}

TEST_F(AmexFtpTest, PropertiesChangedWhileConnectedReportAnError) {
  EXPECT_EQ(ftp_->setHost("first"), 0);
  ASSERT_TRUE(ftp_->Connect(server_->host(), kUser, kPassword));
  // The change is refused in the result yet stored, as the next check shows.
  EXPECT_EQ(ftp_->setHost("other"), kAmexFtpChangeWhileConnected);
  EXPECT_EQ(ftp_->Host(), "other");
  // The source is "AmexFTP." plus the property's name.
  EXPECT_EQ(ftp_->LastError().source, "AmexFTP.Host");
  EXPECT_EQ(ftp_->LastError().description, "You cannot change this property while connected to an FTP server");
  EXPECT_EQ(ftp_->setPassWord("x"), kAmexFtpChangeWhileConnected);
  EXPECT_EQ(ftp_->LastError().source, "AmexFTP.PassWord");
}

}  // namespace
}  // namespace pellmark
