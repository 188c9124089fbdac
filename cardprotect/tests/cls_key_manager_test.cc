#include "cardprotect/cls_key_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cardprotect/card_data.h"
#include "keystore/key_store_issuer.h"
#include "platform/file_ops.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

std::string Slurp(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
  return bytes;
}

// Public: the tables of cases below arrange the fixture.
class ClsKeyManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(issuer_.ok());
    pass_one_ = issuer_.AddKey(1);
    pass_two_ = issuer_.AddKey(2);
  }
  std::string SystemDir() const { return dir_.path() + "/system32"; }
  // Writes the store and loads `key_number` under the configured public key.
  int32_t Load(int key_number, const std::string& public_key) {
    EXPECT_TRUE(issuer_.WriteTo(SystemDir()));
    if (after_write_) after_write_();
    card_ = std::make_unique<CardData>(CardDataConfig{kDefaultIVPassPhrase, public_key});
    card_->gKeyManager().setKeyPath(SystemDir());
    card_->gKeyManager().setActiveKeyIndex("00009");
    return card_->gKeyManager().LoadKey(key_number);
  }
  int32_t Load(int key_number) { return Load(key_number, issuer_.PublicKeyHex()); }
  clsKeyManager& keys() { return card_->gKeyManager(); }

  testing::TempDir dir_;
  KeyStoreIssuer issuer_;
  std::string pass_one_, pass_two_;
  std::function<void()> after_write_;
  std::unique_ptr<CardData> card_;
};

TEST_F(ClsKeyManagerTest, LoadsTheCurrentAndANumberedKey) {
  ASSERT_EQ(Load(0), clsKeyManager::kOk);
  EXPECT_EQ(keys().KeyIndex(), "00002");
  EXPECT_EQ(keys().Key(), pass_two_);
  EXPECT_EQ(keys().KeySignature(), issuer_.Sign(pass_two_));
  EXPECT_EQ(keys().PublicKey(), issuer_.PublicKeyHex());
  EXPECT_EQ(keys().ActiveKeyIndex(), "00009");  // a load never sets it
  EXPECT_EQ(card_->gEncrypt().CipherType(), 3);  // left in public-key mode

  ASSERT_EQ(keys().LoadKey(1), clsKeyManager::kOk);
  EXPECT_EQ(keys().KeyIndex(), "00001");
  EXPECT_EQ(keys().Key(), pass_one_);

  keys().ClearKey();
  EXPECT_EQ(keys().Key(), "");
  EXPECT_EQ(keys().KeyIndex(), "");
  EXPECT_EQ(keys().PublicKey(), "");
  EXPECT_EQ(keys().ActiveKeyIndex(), "00009");
}

struct AcceptedBlock {
  const char* name;
  std::function<std::string(const std::string& signature)> block;
  const char* key;
};

TEST_F(ClsKeyManagerTest, AcceptsBlocksOfEveryValidShape) {
  const std::string pass = "Card Key 7";
  const AcceptedBlock cases[] = {
      {"blanks around fields",
       [&](const std::string& sig) { return "7C|  " + pass + " | " + sig + " | 00007 "; },
       "00007"},
      {"extra delimiters stay in field 1",
       [&](const std::string& sig) { return "7C|x|y|" + pass + "|" + sig + "|00007"; },
       "00007"},
      {"closing bracket", [&](const std::string& sig) { return "5D]" + pass + "]" + sig + "]00007"; },
       "00007"},
      {"backslash", [&](const std::string& sig) { return "5C\\" + pass + "\\" + sig + "\\00007"; },
       "00007"},
      {"caret", [&](const std::string& sig) { return "5E^" + pass + "^" + sig + "^00007"; },
       "00007"},
      {"five-digit number above 16 bits",
       [&](const std::string& sig) { return "7C|" + pass + "|" + sig + "|99999"; }, "99999"},
  };
  for (const AcceptedBlock& c : cases) {
    SCOPED_TRACE(c.name);
    issuer_.AddPlainBlock(7, c.block(issuer_.Sign(pass)));
    ASSERT_EQ(Load(7), clsKeyManager::kOk);
    EXPECT_EQ(keys().Key(), pass);
    EXPECT_EQ(keys().KeyIndex(), c.key);
  }
}

TEST_F(ClsKeyManagerTest, BlanksAroundTheStoreSignatureStillValidate) {
  after_write_ = [&] {
    std::string dat = Slurp(SystemDir() + "/Vantorel.dat");
    std::string signature = dat.substr(0, dat.find('\r'));
    ASSERT_TRUE(ReplaceFileAtomically(SystemDir() + "/Vantorel.dat",
                                      "   " + signature + "  \r\nnot read\r\n"));
  };
  EXPECT_EQ(Load(0), clsKeyManager::kOk);
}

struct FailureCase {
  const char* name;
  std::function<void(ClsKeyManagerTest&)> arrange;
  int key_number;
  int32_t status;
};

TEST_F(ClsKeyManagerTest, EveryFailureClearsTheKeyAndKeepsPathAndActiveKey) {
  auto dat = [](ClsKeyManagerTest& t) { return t.SystemDir() + "/Vantorel.dat"; };
  auto dll = [](ClsKeyManagerTest& t) { return t.SystemDir() + "/Vantorel.dll"; };
  const FailureCase cases[] = {
      {"no Vantorel.dat", [&](ClsKeyManagerTest& t) { t.after_write_ = [&t, dat] { DeleteFile(dat(t)); }; }, 0,
       clsKeyManager::kKeyStoreInvalid},
      {"empty Vantorel.dat",
       [&](ClsKeyManagerTest& t) { t.after_write_ = [&t, dat] { ReplaceFileAtomically(dat(t), ""); }; }, 0,
       clsKeyManager::kKeyStoreInvalid},
      {"library changed by one byte",
       [&](ClsKeyManagerTest& t) {
         t.after_write_ = [&t, dll] {
           std::string bytes = Slurp(dll(t));
           bytes[bytes.size() / 2] ^= 0x01;
           ReplaceFileAtomically(dll(t), bytes);
         };
       },
       0, clsKeyManager::kKeyStoreInvalid},
      {"library signed by another key",
       [&](ClsKeyManagerTest& t) {
         t.after_write_ = [&t, dat, dll] {
           KeyStoreIssuer other;
           ReplaceFileAtomically(dat(t), other.Sign(Slurp(dll(t))) + "\r\n");
         };
       },
       0, clsKeyManager::kKeyStoreInvalid},
      {"blocks under another store pass phrase",
       [&](ClsKeyManagerTest& t) {
         t.after_write_ = [&t] {
           KeyStoreIssuer other;
           other.AddKey(2);
           ASSERT_TRUE(other.WriteTo(t.dir_.path() + "/other"));
           ReplaceFileAtomically(t.SystemDir() + "/Vantorel.kst",
                                 t.dir_.Read("other/Vantorel.kst"));
         };
       },
       0, clsKeyManager::kLoadFailed},
      {"block with two delimiters",
       [](ClsKeyManagerTest& t) { t.issuer_.AddPlainBlock(5, "7C|pass|" + t.issuer_.Sign("pass")); }, 5,
       clsKeyManager::kLoadFailed},
      {"key signed over other text",
       [](ClsKeyManagerTest& t) {
         t.issuer_.AddPlainBlock(5, KeyStoreIssuer::PlainBlock("pass", t.issuer_.Sign("other"), "00005"));
       },
       5, clsKeyManager::kKeyInvalid},
      {"empty signature field",
       [](ClsKeyManagerTest& t) { t.issuer_.AddPlainBlock(5, "7C|pass||00005"); }, 5,
       clsKeyManager::kKeyInvalid},
      {"no such key number", [](ClsKeyManagerTest&) {}, 6, clsKeyManager::kLoadFailed},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    after_write_ = nullptr;
    c.arrange(*this);
    EXPECT_EQ(Load(c.key_number), c.status);
    EXPECT_EQ(keys().Key(), "");
    EXPECT_EQ(keys().KeyIndex(), "");
    EXPECT_EQ(keys().KeySignature(), "");
    EXPECT_EQ(keys().PublicKey(), "");
    EXPECT_EQ(keys().ActiveKeyIndex(), "00009");
    EXPECT_EQ(keys().KeyPath(), SystemDir() + "/");
  }
}

TEST_F(ClsKeyManagerTest, WithoutAConfiguredPublicKeyNothingLoads) {
  EXPECT_EQ(Load(0, ""), clsKeyManager::kLoadFailed);
  KeyStoreIssuer other;
  EXPECT_EQ(Load(0, other.PublicKeyHex()), clsKeyManager::kKeyStoreInvalid);
}

TEST(ClsKeyManagerPathTest, KeyPathEndsInOneSlash) {
  clsEncrypt cipher;
  clsKeyManager keys(cipher, "");
  keys.setKeyPath("  /win/system32  ");
  EXPECT_EQ(keys.KeyPath(), "/win/system32/");
  keys.setKeyPath("/win/system32/");
  EXPECT_EQ(keys.KeyPath(), "/win/system32/");
  keys.setActiveKeyIndex(" 00003 ");
  EXPECT_EQ(keys.ActiveKeyIndex(), "00003");
}

}  // namespace
}  // namespace pellmark
