/*
 * Tests WinInet, which dials a phonebook entry through a DialupBackend and reports failures to a
 * MessageSink. StartDUN returns the backend's code, fires ConnectionMade on success and sends one
 * critical message on failure. HangUp releases a held connection once and returns -1 when none is
 * held, and ending the object hangs up only after setDisconnectOnTerminate(true). FakeDialup
 * scripts backend results and records calls, and Recorder collects the messages.
 */
#include "amex/core/win_inet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amex/core/tests/fake_dialup.h"

namespace pellmark {
namespace {

using testing::FakeDialup;

struct Recorder {
  std::vector<UserMessage> boxes;
  // The sink captures this, so each Recorder is declared before its WinInet and outlives it.
  MessageSink sink() {
    return [this](const UserMessage& m) { boxes.push_back(m); };
  }
};

TEST(WinInetTest, FailedDialsExplainTheirCode) {
  const UserMessage cases[] = {
      {"Error #631\r\n\r\nConnection Cancelled by user", "Connection Cancelled", UserMessage::kCritical},
      {"Error #666\r\n\r\nModem not functioning\r\nPlease check modem settings and try again.",
       "Modem Function Error", UserMessage::kCritical},
      {"Error #668\r\n\r\nConnection Dropped\r\nPlease check modem settings and try again.", "Connection Error",
       UserMessage::kCritical},
      {"Error #676\r\n\r\nThe line is busy\r\nPlease try again later.", "Line Busy Error", UserMessage::kCritical},
      {"Error #678\r\n\r\nThere is no answer\r\nPlease try again later.", "No Answer Error",
       UserMessage::kCritical},
      {"Error #680\r\n\r\nNo Dialtone\r\nPlease check modem settings and try again.", "No Dialtone Error",
       UserMessage::kCritical},
      {"Error #691\r\n\r\nPlease make sure Username and Passowrd\r\nare correct and try again.",
       "Invalid Login Error", UserMessage::kCritical},
      {"Error #720\r\n\r\nPlease check phone number, username, and password\r\nand try again.", "Dial-up Amex",
       UserMessage::kCritical},
      {"Error #-5\r\n\r\nPlease check phone number, username, and password\r\nand try again.", "Dial-up Amex",
       UserMessage::kCritical},
  };
  for (const UserMessage& expected : cases) {
    // Each text starts with "Error #", seven characters, so stoi reads the expected dial code, -5
    // included, and stops at the CR.
    const int32_t code = std::stoi(expected.text.substr(7));
    FakeDialup backend;
    backend.dial_results = {code};
    Recorder recorder;
    WinInet dial(backend, recorder.sink());
    int made = 0;
    dial.ConnectionMade = [&] { ++made; };
    EXPECT_EQ(dial.StartDUN(42, "AMEX"), code);
    ASSERT_EQ(recorder.boxes.size(), 1u) << code;
    EXPECT_EQ(recorder.boxes[0], expected);
    EXPECT_EQ(made, 0);
    // The failed dial holds nothing to hang up.
    EXPECT_EQ(dial.HangUp(), -1);
  }
}

TEST(WinInetTest, DialAndHangUpOnce) {
  FakeDialup backend;
  Recorder recorder;
  WinInet dial(backend, recorder.sink());
  int made = 0, closed = 0;
  dial.ConnectionMade = [&] { ++made; };
  dial.ConnectionClosed = [&] { ++closed; };
  // A nonzero hang-up result shows that HangUp passes the backend's code through.
  backend.hang_up_result = 7;
  EXPECT_EQ(dial.StartDUN(42, "AMEX"), 0);
  EXPECT_EQ(backend.dialled, std::vector<std::string>{"AMEX"});
  EXPECT_EQ(backend.parents, std::vector<uintptr_t>{42});
  EXPECT_EQ(made, 1);
  EXPECT_EQ(dial.HangUp(), 7);
  EXPECT_EQ(dial.HangUp(), -1);
  EXPECT_EQ(closed, 1);
  // 101 is the fake's first connection number, and only one hang-up reached the backend.
  EXPECT_EQ(backend.hung_up, std::vector<uint32_t>{101});
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST(WinInetTest, HeldConnectionWithRemoteAccessActiveIsNotDialledAgain) {
  FakeDialup backend;
  WinInet dial(backend, nullptr);
  ASSERT_EQ(dial.StartDUN(1, "AMEX"), 0);
  // Remote access is reported active only after the first dial, so that dial ran normally.
  backend.remote_active = true;
  EXPECT_TRUE(dial.Connected());
  EXPECT_EQ(dial.StartDUN(1, "AMEX"), -1);
  EXPECT_EQ(backend.dialled.size(), 1u);
  // Without a held connection the active state alone does not stop a dial.
  WinInet other(backend, nullptr);
  EXPECT_EQ(other.StartDUN(1, "AMEX"), 0);
  EXPECT_EQ(backend.dialled.size(), 2u);
}

TEST(WinInetTest, ReleaseHangsUpOnlyWhenAsked) {
  for (bool disconnect : {false, true}) {
    FakeDialup backend;
    {
      WinInet dial(backend, nullptr);
      dial.setDisconnectOnTerminate(disconnect);
      ASSERT_EQ(dial.StartDUN(1, "AMEX"), 0);
    }
    // The inner block ended the WinInet before hung_up is counted.
    EXPECT_EQ(backend.hung_up.size(), disconnect ? 1u : 0u);
  }
}

TEST(WinInetTest, ListDUNsReplacesTheCallersList) {
  FakeDialup backend;
  WinInet dial(backend, nullptr);
  std::vector<std::string> names = {"stale"};
  backend.phonebook = {"AMEX", "Office", "Backup"};
  // ListDUNs replaces the list's contents instead of adding to them, and an empty phonebook
  // empties it.
  dial.ListDUNs(names);
  EXPECT_EQ(names, backend.phonebook);
  backend.phonebook.clear();
  dial.ListDUNs(names);
  EXPECT_TRUE(names.empty());
}

TEST(WinInetTest, DefaultBackendTreatsTheEntryAsPresent) {
  // The sink fails the test if any message arrives. Connected() reads false, yet HangUp returns 0,
  // not -1, so the dial still left a connection to release.
  WinInet dial(DefaultDialupBackend(), [](const UserMessage&) { ADD_FAILURE() << "no box expected"; });
  EXPECT_EQ(dial.StartDUN(0, "AMEX"), 0);
  EXPECT_FALSE(dial.Connected());
  EXPECT_EQ(dial.HangUp(), 0);
  std::vector<std::string> names = {"x"};
  dial.ListDUNs(names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace pellmark
