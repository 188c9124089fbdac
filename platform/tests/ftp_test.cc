#include "platform/ftp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/file_ops.h"
#include "testing/ftp_server.h"
#include "testing/temp_dir.h"
#include "testing/test_peers.h"

namespace pellmark {
namespace {

using testing::FtpServer;
using testing::StallingFtpServer;

constexpr char kUser[] = "merchant";
constexpr char kPassword[] = "s3cret-pw";

class FtpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PeerPresent(FtpServer::Unavailable())) return;
    server_ = std::make_unique<FtpServer>(kUser, kPassword);
    ASSERT_TRUE(server_->running());
  }
  std::unique_ptr<FtpServer> server_;
};

TEST_F(FtpSessionTest, UploadsBytesUnchangedUnderEachType) {
  const std::string crlf_lines = std::string(198, 'A') + "\r\n" + std::string(198, 'B') + "\r\n";
  struct Case {
    FtpTransferType type;
    std::string stored;  // the Linux server keeps ASCII lines with LF ends
  } cases[] = {
      {FtpTransferType::kAscii, std::string(198, 'A') + "\n" + std::string(198, 'B') + "\n"},
      {FtpTransferType::kBinary, crlf_lines},
      {FtpTransferType::kDefault, crlf_lines},
  };
  for (const Case& c : cases) {
    FtpSession ftp;
    ASSERT_TRUE(ftp.Login(server_->host(), kUser, kPassword));
    const std::string name = "pw.user." + std::to_string(static_cast<int>(c.type));
    EXPECT_TRUE(ftp.Upload(crlf_lines, name, c.type));
    ftp.Close();
    EXPECT_FALSE(ftp.connected());
    EXPECT_EQ(server_->ReadFile(name), c.stored) << static_cast<int>(c.type);
  }
}

TEST_F(FtpSessionTest, RefusedLoginKeepsTheServerReply) {
  FtpSession ftp;
  EXPECT_FALSE(ftp.Login(server_->host(), kUser, "wrong"));
  EXPECT_FALSE(ftp.connected());
  EXPECT_EQ(ftp.last_reply().substr(0, 3), "530");
  EXPECT_EQ(ftp.last_reply().find("wrong"), std::string::npos);
  EXPECT_FALSE(ftp.Upload("x", "file", FtpTransferType::kBinary));
  EXPECT_FALSE(server_->HasFile("file"));
}

TEST_F(FtpSessionTest, TextsThatWouldStartAnotherCommandAreRefused) {
  const std::string bad[] = {"x\r\nDELE a", "x\nDELE a", std::string("x\0y", 3)};
  for (const std::string& text : bad) {
    FtpSession ftp;
    EXPECT_FALSE(ftp.Login(server_->host(), text, kPassword));
    EXPECT_FALSE(ftp.Login(server_->host(), kUser, text));
    ASSERT_TRUE(ftp.Login(server_->host(), kUser, kPassword));
    EXPECT_FALSE(ftp.Upload("data", text, FtpTransferType::kBinary));
  }
  EXPECT_TRUE(ListFolder(server_->home()).empty());
}

TEST_F(FtpSessionTest, SecondLoginWhileConnectedIsRefused) {
  FtpSession ftp;
  ASSERT_TRUE(ftp.Login(server_->host(), kUser, kPassword));
  EXPECT_FALSE(ftp.Login(server_->host(), kUser, kPassword));
  EXPECT_TRUE(ftp.connected());
}

TEST_F(FtpSessionTest, OnlyARefusalByTheServerCountsAsRefused) {
  FtpSession ftp;
  EXPECT_FALSE(ftp.Login(server_->host(), kUser, "wrong"));
  EXPECT_TRUE(ftp.refused());
  ASSERT_TRUE(ftp.Login(server_->host(), kUser, kPassword));
  EXPECT_FALSE(ftp.refused());
}

// Short limits, so that a stalled peer costs the test seconds; the servers
// themselves hold on for a minute.
constexpr FtpLimits kQuickLimits{std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::seconds(4)};

TEST(FtpSessionStallTest, APeerThatStopsAnsweringOrReadingEndsTheCall) {
  struct Case {
    StallingFtpServer::Stall stall;
    bool logs_in;
    const char* reply;  // the last line the server said
  } cases[] = {
      {StallingFtpServer::Stall::kSilentAfterGreeting, false, "220 ready"},
      {StallingFtpServer::Stall::kHangsUpAfterGreeting, false, "220 ready"},
      {StallingFtpServer::Stall::kNeverReadsData, true, "150 send it"},
  };
  // Far more than the socket buffers take in while nobody reads.
  const std::string big(16 << 20, 'A');
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stall));
    StallingFtpServer server(c.stall);
    ASSERT_TRUE(server.running());
    const auto start = std::chrono::steady_clock::now();
    FtpSession ftp(kQuickLimits);
    EXPECT_EQ(ftp.Login(server.host(), kUser, kPassword), c.logs_in);
    if (c.logs_in) {
      EXPECT_FALSE(ftp.Upload(big, "big", FtpTransferType::kAscii));
    }
    ftp.Close();
    // Well before the server would have let go by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ftp.last_reply(), c.reply);
    EXPECT_FALSE(ftp.refused());
  }
}

// In active mode the client listens for the server's data connection. Only
// the control connection's peer may connect: a third host that comes first
// gets nothing, and the upload fails though the server says it is stored.
TEST(FtpSessionDataPeerTest, ADataConnectionFromAnotherHostFailsTheUpload) {
  testing::TempDir dir;
  const std::string spy_file = dir.File("spy");
  StallingFtpServer server(StallingFtpServer::Stall::kThirdHostTakesData, spy_file);
  ASSERT_TRUE(server.running());
  FtpSession ftp(kQuickLimits);
  ASSERT_TRUE(ftp.Login(server.host(), kUser, kPassword));
  EXPECT_FALSE(ftp.Upload("TAB card data\r\n", "file", FtpTransferType::kAscii));
  ftp.Close();
  // The third host writes down what it got once its connection ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!dir.Exists("spy") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(dir.Exists("spy"));
  EXPECT_EQ(dir.Read("spy"), "");
}

TEST(FtpSessionHostTest, UnreachableOrUnsafeHostsFailWithoutReply) {
  // A host text that would reshape the URL is refused before any traffic.
  for (const char* host : {"127.0.0.1:1", "", "evil/../x", "user@127.0.0.1", "127.0.0.1/x?y"}) {
    FtpSession ftp;
    EXPECT_FALSE(ftp.Login(host, kUser, kPassword)) << host;
    EXPECT_EQ(ftp.last_reply(), "") << host;
  }
}

}  // namespace
}  // namespace pellmark
