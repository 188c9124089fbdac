/*
 * Tests clsKeyManager as reached through CardData. Each load first has a KeyStoreIssuer write a
 * store folder: a key store, a library, and a .dat file holding the library's signature. A test
 * hook may then tamper with it before LoadKey runs. LoadKey checks the library against the
 * configured public key, fetches the block for a key number (0 means the store's current key), and
 * splits it into pass phrase, signature and key number. It then checks that signature before
 * filling Key, KeyIndex, KeySignature and PublicKey. Every failure empties those four but keeps
 * the key path and active key index, and successful loads are kept for the run.
 */
#include "cardprotect/cls_key_manager.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>
#include <map>
#include <memory>

#include "cardprotect/card_data.h"
#include "keystore/key_store_issuer.h"
#include "platform/file_ops.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

// Reads a file whole for tampering hooks; a read failure is a non-fatal expectation and returns
// whatever was read.
std::string Slurp(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
  return bytes;
}

// Public: the tables of cases below arrange the fixture.
class ClsKeyManagerTest : public ::testing::Test {
 public:
  // Two keys, 1 and 2, whose pass phrases are kept for comparison; Load(0) gives key 2 as the
  // current one.
  void SetUp() override {
    ASSERT_TRUE(issuer_.ok());
    pass_one_ = issuer_.AddKey(1);
    pass_two_ = issuer_.AddKey(2);
  }
  std::string SystemDir() const { return dir_.path() + "/system32"; }
  // Writes the store and loads `key_number` under the configured public key.
  int32_t Load(int key_number, const std::string& public_key) {
    // The store is written anew on every Load, so issuer changes and the hook apply each time.
    EXPECT_TRUE(issuer_.WriteTo(SystemDir()));
    // Runs between writing and loading, so a case can damage the written files.
    if (after_write_) after_write_();
    // A new CardData on every Load, so no kept key or earlier state carries from one case to the
    // next.
    card_ = std::make_unique<CardData>(CardDataConfig{kDefaultIVPassPhrase, public_key});
    card_->gKeyManager().setKeyPath(SystemDir());
    // An active index that no load sets, so tests can see loads and failures leave it alone.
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

  // A numbered load on the same manager replaces the current-key result.
  ASSERT_EQ(keys().LoadKey(1), clsKeyManager::kOk);
  EXPECT_EQ(keys().KeyIndex(), "00001");
  EXPECT_EQ(keys().Key(), pass_one_);

  // ClearKey empties the loaded key and public key, but not the active index set by the caller.
  keys().ClearKey();
  EXPECT_EQ(keys().Key(), "");
  EXPECT_EQ(keys().KeyIndex(), "");
  EXPECT_EQ(keys().PublicKey(), "");
  EXPECT_EQ(keys().ActiveKeyIndex(), "00009");
}

int PublicKeyBits(const std::string& public_key_hex) {
  // Hex to DER, then parsed as a public key; a text that does not parse gives 0 bits.
  const std::string der = clsEncrypt::HexToBytes(public_key_hex);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  const int bits = key == nullptr ? 0 : EVP_PKEY_get_bits(key);
  // Freeing is done on both paths; EVP_PKEY_free does nothing on a null key.
  EVP_PKEY_free(key);
  return bits;
}

// New stores get keys strong enough for card data; stores issued with the
// shorter keys of before still load, their blocks fitting the same buffer.
TEST(ClsKeyManagerKeySizeTest, NewStoresHaveStrongKeysAndOldOnesStillLoad) {
  // 0 stands for the issuer's default size, and 1536 for a store issued with the shorter keys.
  for (int bits : {0, 1536}) {
    testing::TempDir dir;
    std::unique_ptr<KeyStoreIssuer> issuer =
        bits == 0 ? std::make_unique<KeyStoreIssuer>() : std::make_unique<KeyStoreIssuer>(kDefaultIVPassPhrase, bits);
    ASSERT_TRUE(issuer->ok());
    EXPECT_GE(PublicKeyBits(issuer->PublicKeyHex()), bits == 0 ? 2048 : 1536);
    const std::string pass = issuer->AddKey(7);
    ASSERT_TRUE(issuer->WriteTo(dir.path()));
    // No active key index is set: loading does not need one.
    CardData card(CardDataConfig{kDefaultIVPassPhrase, issuer->PublicKeyHex()});
    card.gKeyManager().setKeyPath(dir.path());
    ASSERT_EQ(card.gKeyManager().LoadKey(0), clsKeyManager::kOk) << bits;
    EXPECT_EQ(card.gKeyManager().Key(), pass);
  }
}

struct AcceptedBlock {
  const char* name;
  std::function<std::string(const std::string& signature)> block;
  const char* key;
};

TEST_F(ClsKeyManagerTest, AcceptsBlocksOfEveryValidShape) {
  const std::string pass = "Card Key 7";
  // A block starts with two hex digits giving the character code of the delimiter that follows (7C
  // for |, 5D for ], 5C for backslash, 5E for ^). Fields are then read from the right: key number,
  // signature, pass phrase, with anything earlier left in the leading field. Blanks around fields
  // are trimmed, and a number above 65535 is still accepted.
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
    // The signature is over the pass phrase alone, not the whole block.
    issuer_.AddPlainBlock(7, c.block(issuer_.Sign(pass)));
    ASSERT_EQ(Load(7), clsKeyManager::kOk);
    EXPECT_EQ(keys().Key(), pass);
    EXPECT_EQ(keys().KeyIndex(), c.key);
  }
}

// Only the .dat file's first line is the signature, and blanks around it are trimmed; later lines
// are ignored.
TEST_F(ClsKeyManagerTest, BlanksAroundTheStoreSignatureStillValidate) {
  after_write_ = [&] {
    std::string dat = Slurp(SystemDir() + "/Vantorel.dat");
    // The signature is the text up to the first CR.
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
  // Store-level damage gives kKeyStoreInvalid, an unreadable or absent block gives kLoadFailed,
  // and a block whose signature does not match its pass phrase gives kKeyInvalid.
  const FailureCase cases[] = {
      {"no Vantorel.dat", [&](ClsKeyManagerTest& t) { t.after_write_ = [&t, dat] { DeleteFile(dat(t)); }; }, 0,
       clsKeyManager::kKeyStoreInvalid},
      {"empty Vantorel.dat",
       [&](ClsKeyManagerTest& t) { t.after_write_ = [&t, dat] { ReplaceFileAtomically(dat(t), ""); }; }, 0,
       clsKeyManager::kKeyStoreInvalid},
      {"library changed by one byte",
       [&](ClsKeyManagerTest& t) {
         // One flipped bit in the middle of the library, so the .dat signature no longer matches
         // it.
         t.after_write_ = [&t, dll] {
           std::string bytes = Slurp(dll(t));
           bytes[bytes.size() / 2] ^= 0x01;
           ReplaceFileAtomically(dll(t), bytes);
         };
       },
       0, clsKeyManager::kKeyStoreInvalid},
      {"library signed by another key",
       [&](ClsKeyManagerTest& t) {
         // A valid signature over the same library, but by a key other than the configured public
         // key.
         t.after_write_ = [&t, dat, dll] {
           KeyStoreIssuer other;
           ReplaceFileAtomically(dat(t), other.Sign(Slurp(dll(t))) + "\r\n");
         };
       },
       0, clsKeyManager::kKeyStoreInvalid},
      {"blocks under another store pass phrase",
       [&](ClsKeyManagerTest& t) {
         // The library and .dat are untouched, so the store check passes, but the key store comes
         // from another issuer and its blocks do not read under this store's pass phrase.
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
      {"key number beyond 99999",
       [](ClsKeyManagerTest& t) {
         // Eleven digits, beyond the five-digit range.
         t.issuer_.AddPlainBlock(5, KeyStoreIssuer::PlainBlock("pass", t.issuer_.Sign("pass"), "99999999999"));
       },
       5, clsKeyManager::kLoadFailed},
      {"key number 0",
       [](ClsKeyManagerTest& t) {
         // Key number 0 is not a valid stored number, since 0 asks for the current key.
         t.issuer_.AddPlainBlock(5, KeyStoreIssuer::PlainBlock("pass", t.issuer_.Sign("pass"), "00000"));
       },
       5, clsKeyManager::kLoadFailed},
      {"key number not a number",
       [](ClsKeyManagerTest& t) {
         t.issuer_.AddPlainBlock(5, KeyStoreIssuer::PlainBlock("pass", t.issuer_.Sign("pass"), "abcde"));
       },
       5, clsKeyManager::kLoadFailed},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's hook so its damage does not reach this case.
    after_write_ = nullptr;
    c.arrange(*this);
    EXPECT_EQ(Load(c.key_number), c.status);
    EXPECT_EQ(keys().Key(), "");
    EXPECT_EQ(keys().KeyIndex(), "");
    EXPECT_EQ(keys().KeySignature(), "");
    EXPECT_EQ(keys().PublicKey(), "");
    EXPECT_EQ(keys().ActiveKeyIndex(), "00009");
    // The path keeps the trailing slash that setKeyPath added.
    EXPECT_EQ(keys().KeyPath(), SystemDir() + "/");
  }
}

// Asks the real library and counts how often each key number is fetched.
class FetchCounter : public KeyBlockSource {
 public:
  // Counts each request by key number, then passes it to the real library, so loads behave exactly
  // as without the counter.
  bool GetBlock(std::string_view library, const std::string& folder, int key_number,
                char* buffer) override {
    ++fetches[key_number];
    return real_.GetBlock(library, folder, key_number, buffer);
  }
  std::map<int, int> fetches;

 private:
  KeyStoreLibrary real_;
};

TEST_F(ClsKeyManagerTest, KeysLoadedOnceAreKeptForTheRun) {
  FetchCounter counter;
  // The counter is installed after this load, so the load of key 2 as current is not counted.
  ASSERT_EQ(Load(0), clsKeyManager::kOk);  // the current key, number 2
  keys().SetKeyBlockSourceForTesting(&counter);
  for (int round = 0; round < 3; ++round) {
    for (int number : {1, 2}) {
      keys().ClearKey();  // as the card-data procedures do before each load
      ASSERT_EQ(keys().LoadKey(number), clsKeyManager::kOk);
      EXPECT_EQ(keys().Key(), number == 1 ? pass_one_ : pass_two_);
      EXPECT_EQ(keys().KeyIndex(), KeyStoreIssuer::KeyField(number));
      EXPECT_EQ(keys().KeySignature(), issuer_.Sign(keys().Key()));
      EXPECT_EQ(keys().PublicKey(), issuer_.PublicKeyHex());
    }
  }
  // Key 1 was fetched once in three rounds and key 2 never, because the load of 0 already kept key
  // 2 under its number.
  EXPECT_EQ(counter.fetches, (std::map<int, int>{{1, 1}}));
  // The store's current key may change during the run: 0 always asks it.
  ASSERT_EQ(keys().LoadKey(0), clsKeyManager::kOk);
  ASSERT_EQ(keys().LoadKey(0), clsKeyManager::kOk);
  EXPECT_EQ(counter.fetches, (std::map<int, int>{{0, 2}, {1, 1}}));
  // A failed load is not kept: it is asked again and clears the key.
  EXPECT_EQ(keys().LoadKey(6), clsKeyManager::kLoadFailed);
  EXPECT_EQ(keys().LoadKey(6), clsKeyManager::kLoadFailed);
  EXPECT_EQ(keys().Key(), "");
  EXPECT_EQ(counter.fetches[6], 2);
}

TEST_F(ClsKeyManagerTest, AMalformedStoreIsALoadFailure) {
  // Each case rewrites the key store's first line, the CURRENT line, and optionally appends the
  // key lines saved from a good store.
  const std::string kst = SystemDir() + "/Vantorel.kst";
  std::string keys_only;
  after_write_ = [&] {
    std::string store = Slurp(kst);
    // Keeps the key lines only, for appending after each broken CURRENT line.
    keys_only = store.substr(store.find('\n') + 1);  // without its CURRENT line
  };
  ASSERT_EQ(Load(0), clsKeyManager::kOk);
  const char* const stores[] = {
      "CURRENT=00000\r\n",        // what an issuer without keys writes
      "CURRENT=\r\n",
      "CURRENT=none\r\n",
      "CURRENT=-2\r\n",
      "CURRENT=99999999999999999999\r\n",
      "CURRENT=00007\r\n",        // no such key
      "CURRENT=00002",            // no key lines at all
      "",
      "=\r\n=\r\n",
  };
  for (const char* store : stores) {
    SCOPED_TRACE(store);
    // Only cases ending in a newline get the key lines, so unterminated or empty stores stay as
    // written.
    bool with_keys = std::string_view(store).ends_with("\n");
    // The case text and flag are captured by value; the hook runs later, inside Load.
    after_write_ = [&, store, with_keys] {
      ASSERT_TRUE(ReplaceFileAtomically(kst, store + (with_keys ? keys_only : "")));
    };
    EXPECT_EQ(Load(0), clsKeyManager::kLoadFailed);
    EXPECT_EQ(keys().Key(), "");
  }
}

TEST_F(ClsKeyManagerTest, WithoutAConfiguredPublicKeyNothingLoads) {
  // With no public key configured, nothing loads. With another issuer's key, the library signature
  // fails, so the store is invalid.
  EXPECT_EQ(Load(0, ""), clsKeyManager::kLoadFailed);
  KeyStoreIssuer other;
  EXPECT_EQ(Load(0, other.PublicKeyHex()), clsKeyManager::kKeyStoreInvalid);
}

TEST(ClsKeyManagerPathTest, KeyPathEndsInOneSlash) {
  clsEncrypt cipher;
  clsKeyManager keys(cipher, "");
  // Blanks are trimmed and one slash appended only when missing. The active index is trimmed the
  // same way.
  keys.setKeyPath("  /win/system32  ");
  EXPECT_EQ(keys.KeyPath(), "/win/system32/");
  keys.setKeyPath("/win/system32/");
  EXPECT_EQ(keys.KeyPath(), "/win/system32/");
  keys.setActiveKeyIndex(" 00003 ");
  EXPECT_EQ(keys.ActiveKeyIndex(), "00003");
}

}  // namespace
}  // namespace pellmark
