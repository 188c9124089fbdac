/*
 * Checks InitEncryption against key stores issued into a temporary folder that WINDIR points at. A
 * good store yields no message, the key path under system32 and a working card number round trip,
 * even in a process hardened before loading. For a removed store, a missing public key config or
 * an unsigned current key, it yields the matching message, no active key and empty decryption. It
 * still creates the shared credit setup in every case.
 */
#include "settlement/init_encryption.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "keystore/key_store_issuer.h"
#include "platform/process_hardening.h"
#include "testing/key_store_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

// Points the Windows folder at a test folder for as long as it lives.
class ScopedWindowsDirectory {
 public:
  // The earlier WINDIR is saved so the destructor can restore it, or unset it if there was none.
  explicit ScopedWindowsDirectory(const std::string& dir) {
    const char* old = getenv("WINDIR");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("WINDIR", dir.c_str(), 1);
  }
  ~ScopedWindowsDirectory() {
    if (had_old_) {
      setenv("WINDIR", old_.c_str(), 1);
    } else {
      unsetenv("WINDIR");
    }
  }

 private:
  bool had_old_ = false;
  std::string old_;
};

TEST(InitEncryptionTest, AFreshKeyStoreStartsWithoutAMessage) {
  testing::TempDir windows;
  ScopedWindowsDirectory scoped(windows.path());
  // Issuing with 3 makes key 3 current, so the active index reads "00003".
  ASSERT_TRUE(testing::IssueKeyStore(windows.path(), 3));
  RunState state;
  CardData& card = state.card_data();
  EXPECT_EQ(InitEncryption(state), "");
  EXPECT_NE(state.gCreditSetup, nullptr);
  EXPECT_EQ(card.gKeyManager().KeyPath(), windows.path() + "/system32/");
  EXPECT_EQ(card.gKeyManager().ActiveKeyIndex(), "00003");
  EXPECT_EQ(card.gEncrypt().CipherType(), 1);
  EXPECT_EQ(card.gEncrypt().PassPhrase(), card.gKeyManager().Key());
  std::string cipher = card.EncryptData("4111111111111111", 0);
  EXPECT_EQ(card.DecryptCardNumber(cipher), "4111111111111111");
}

// The programs harden their process before the first key is loaded; the
// key store library is still loaded from the bytes it was checked in.
TEST(InitEncryptionTest, AHardenedProcessStillLoadsItsKey) {
  testing::TempDir windows;
  ScopedWindowsDirectory scoped(windows.path());
  ASSERT_TRUE(testing::IssueKeyStore(windows.path(), 3));
  // Hardening runs in a child so the test process itself is not hardened. Exit codes 1, 2 and 3
  // tell which step failed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!HardenProcess()) _exit(1);
    RunState state;
    if (InitEncryption(state) != "") _exit(2);
    const std::string cipher = state.card_data().EncryptData("4111111111111111", 0);
    // _exit ends the child without running the parent's gtest teardown a second time.
    _exit(state.card_data().DecryptCardNumber(cipher) == "4111111111111111" ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct StartCase {
  const char* name;
  std::function<void(const std::string& windows)> arrange;
  const char* message;
};

// Each case first issues a valid store with key 2, then breaks one part before InitEncryption
// runs.
TEST(InitEncryptionTest, KeyFailuresGiveTheirMessageAndLeaveNoActiveKey) {
  const StartCase cases[] = {
      {"key store removed",
       [](const std::string& w) { std::filesystem::remove_all(w + "/system32"); },
       "Key Store Validation Failed."},
      {"no public key configured",
       [](const std::string& w) { std::filesystem::remove(w + "/CardData.ini"); },
       "Key Load Failed."},
      {"current key not signed",
       [](const std::string& w) {
         // Key 4 is signed over different text, and the config names this issuer's public key, so
         // the store loads but the key's signature does not match.
         KeyStoreIssuer issuer;
         issuer.AddPlainBlock(4, KeyStoreIssuer::PlainBlock("pass", issuer.Sign("other"), "00004"));
         ASSERT_TRUE(issuer.WriteTo(w + "/system32"));
         ASSERT_TRUE(WriteCardDataConfig({kDefaultIVPassPhrase, issuer.PublicKeyHex()},
                                         CardDataConfigPath(w)));
       },
       "Key Validation Failed."},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir windows;
    ScopedWindowsDirectory scoped(windows.path());
    ASSERT_TRUE(testing::IssueKeyStore(windows.path(), 2));
    c.arrange(windows.path());
    RunState state;
    CardData& card = state.card_data();
    EXPECT_EQ(InitEncryption(state), c.message);
    // The shared processor setup object comes into being whatever the keys do.
    ASSERT_NE(state.gCreditSetup, nullptr);
    EXPECT_EQ(state.gCreditSetup->Index(), 0);
    EXPECT_EQ(card.gKeyManager().ActiveKeyIndex(), "");
    EXPECT_EQ(card.gKeyManager().Key(), "");
    // With no active key, decryption gives an empty string rather than plaintext.
    EXPECT_EQ(card.DecryptCardNumber("00FF00FF00FF00FF00FF00FF00FF00FF"), "");
  }
}

}  // namespace
}  // namespace pellmark
