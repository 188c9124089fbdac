/*
 * Exercises clsEncrypt end to end. Symmetric use needs an IV pass phrase and a pass phrase set
 * before InitCipher. EncryptString and DecryptString then leave uppercase hex or plain text in
 * ResultString, which empties once read, and the Append forms add to a caller's string instead.
 * The tests also cover how cipher and hash types are chosen, HashString, the static hex
 * converters, and signing and checking text or files with keys from a shared KeyStoreIssuer. Every
 * failure is expected as a status code with no text left behind.
 */
#include "cardprotect/cls_encrypt.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <string>

#include "keystore/key_store_issuer.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

// A cipher keyed symmetrically under `pass_phrase` and the default IV.
struct KeyedCipher : clsEncrypt {
  // Keys in the order every test uses: both phrases first, then InitCipher; a failed keying is
  // recorded as a non-fatal expectation inside the constructor.
  explicit KeyedCipher(std::string_view pass_phrase) {
    setIVPassPhrase("KLOVBASERNUPDY7QX812695");
    setPassPhrase(pass_phrase);
    EXPECT_EQ(InitCipher(), kOk);
  }
};

TEST(ClsEncryptTest, RoundTripsEveryLength) {
  clsEncrypt cipher;
  cipher.setIVPassPhrase("KLOVBASERNUPDY7QX812695");
  cipher.setPassPhrase("  Card Key 1  ");
  ASSERT_EQ(cipher.InitCipher(), clsEncrypt::kOk);
  std::string high;
  // All 128 bytes with the high bit set, so no step may treat text as signed chars or as valid
  // characters.
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  for (const std::string& plain :
       {std::string(), std::string("4"), std::string(15, 'a'), std::string(16, 'b'),
        std::string(17, 'c'), std::string(198, 'Z'), high, std::string("A\0B\r\nC", 6)}) {
    SCOPED_TRACE(plain.size());
    ASSERT_EQ(cipher.EncryptString(plain), clsEncrypt::kOk);
    std::string hex = cipher.ResultString();
    // Padding always adds at least one byte, so the ciphertext is the next multiple of 16 above
    // the length. For example, 0 or 15 bytes give 16 (32 hex), 16 or 17 give 32 (64 hex), and 198
    // gives 208 (416 hex).
    EXPECT_EQ(hex.size(), 2 * ((plain.size() / 16 + 1) * 16));
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ASSERT_EQ(cipher.DecryptString(hex), clsEncrypt::kOk);
    EXPECT_EQ(cipher.ResultString(), plain);
  }
}

// OpenSSL takes lengths as int: a text past that range fails as a cipher
// failure instead of being cut short. Untouched anonymous pages cost no memory.
TEST(ClsEncryptTest, TextBeyondTheCiphersRangeFails) {
  KeyedCipher cipher("Card Key 1");
  // 2^31 bytes, one more than the largest int.
  const size_t size = size_t{1} << 31;
  // Read-only, unreserved and never written, so the view is 2 GiB of zero bytes without using
  // memory.
  void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  EXPECT_EQ(cipher.EncryptString(std::string_view(static_cast<const char*>(pages), size)), clsEncrypt::kCipherFailed);
  // The failed call leaves no partial hex behind.
  EXPECT_EQ(cipher.ResultString(), "");
  ::munmap(pages, size);
  // The oversized text did not disturb the keying: the same object still round-trips.
  ASSERT_EQ(cipher.EncryptString("still keyed"), clsEncrypt::kOk);
  ASSERT_EQ(cipher.DecryptString(cipher.ResultString()), clsEncrypt::kOk);
  EXPECT_EQ(cipher.ResultString(), "still keyed");
}

TEST(ClsEncryptTest, KnownAnswerOfOurFormat) {
  // AES-128-CBC, key = SHA-256("Card Key 1")[0..16), IV = SHA-256 of the
  // default IV pass phrase [0..16), PKCS#7; computed with the openssl tool.
  KeyedCipher cipher("Card Key 1");
  ASSERT_EQ(cipher.EncryptString("4111111111111111"), clsEncrypt::kOk);
  EXPECT_EQ(cipher.ResultString(),
            "F99CB717F92C2E9F2BBD8A47DA30FA06129699A2741F8CBDBA93B12EB5C3077A");
  // Another IV pass phrase gives other ciphertext.
  clsEncrypt other;
  other.setIVPassPhrase("OTHERPASSPHRASE00000000");
  other.setPassPhrase("Card Key 1");
  ASSERT_EQ(other.InitCipher(), clsEncrypt::kOk);
  other.EncryptString("4111111111111111");
  EXPECT_NE(other.ResultString(),
            "F99CB717F92C2E9F2BBD8A47DA30FA06129699A2741F8CBDBA93B12EB5C3077A");
}

TEST(ClsEncryptTest, EveryCallRunsUnderTheCurrentKeyingWhateverCameBefore) {
  // Calls in both directions, failures between them, then new keyings: each
  // result is what a freshly keyed cipher gives.
  const std::string plain = "4111111111111111";
  // The known answer from KnownAnswerOfOurFormat; 64 hex digits are the 16 digits plus one full
  // padding block.
  const std::string known = "F99CB717F92C2E9F2BBD8A47DA30FA06129699A2741F8CBDBA93B12EB5C3077A";
  KeyedCipher cipher("Card Key 1");
  // Two rounds, so the failing decryption in round one is shown to leave nothing that changes
  // round two.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(cipher.EncryptString(plain), clsEncrypt::kOk);
    EXPECT_EQ(cipher.ResultString(), known);
    // The first 32 hex digits are the first block alone; in CBC it decrypts to the 16 card digits,
    // whose last byte is not a valid padding count.
    EXPECT_EQ(cipher.DecryptString(known.substr(0, 32)), clsEncrypt::kCipherFailed);  // no padding
    ASSERT_EQ(cipher.DecryptString(known), clsEncrypt::kOk);
    EXPECT_EQ(cipher.ResultString(), plain);
  }
  // Rekeying the same object must give exactly what a new object keyed the same way gives.
  cipher.setPassPhrase("Card Key 2");
  ASSERT_EQ(cipher.InitCipher(), clsEncrypt::kOk);
  KeyedCipher fresh("Card Key 2");
  ASSERT_EQ(cipher.EncryptString(plain), clsEncrypt::kOk);
  ASSERT_EQ(fresh.EncryptString(plain), clsEncrypt::kOk);
  const std::string under_key_2 = cipher.ResultString();
  EXPECT_EQ(under_key_2, fresh.ResultString());
  EXPECT_NE(under_key_2, known);
  // Old ciphertext under the new key must not come back as the plain text, whatever status it
  // returns.
  cipher.DecryptString(known);
  EXPECT_NE(cipher.ResultString(), plain);

  // Only the IV phrase changes here; the pass phrase is still Card Key 2.
  cipher.setIVPassPhrase("OTHERPASSPHRASE00000000");
  ASSERT_EQ(cipher.InitCipher(), clsEncrypt::kOk);
  ASSERT_EQ(cipher.EncryptString(plain), clsEncrypt::kOk);
  EXPECT_NE(cipher.ResultString(), under_key_2);
  cipher.DecryptString(under_key_2);
  EXPECT_NE(cipher.ResultString(), plain);
}

TEST(ClsEncryptTest, ResultStringReadsOnce) {
  KeyedCipher cipher("k");
  cipher.EncryptString("x");
  EXPECT_FALSE(cipher.ResultString().empty());
  // The second read is empty: ResultString hands the text over once.
  EXPECT_EQ(cipher.ResultString(), "");
}

TEST(ClsEncryptTest, DecipherFailuresGiveStatus2AndNoText) {
  KeyedCipher cipher("right key");
  cipher.EncryptString("4111111111111111");
  std::string hex = cipher.ResultString();
  KeyedCipher wrong("wrong key");
  // Failing inputs: empty text, a non-hex first pair, 30 digits (15 bytes, not a whole block), and
  // correct ciphertext.
  for (const std::string& bad : {std::string(), std::string("ZZ") + hex.substr(2),
                                 hex.substr(0, 30), hex}) {
    // Only the correct ciphertext goes to the wrong-key cipher, so its failure comes from the key
    // alone.
    clsEncrypt& c = bad == hex ? wrong : cipher;
    EXPECT_EQ(c.DecryptString(bad), clsEncrypt::kCipherFailed) << bad;
    EXPECT_EQ(c.ResultString(), "");
  }
}

// The appending forms give what the ResultString forms give, after the
// text already there, and a failure adds nothing to it.
TEST(ClsEncryptTest, AppendingKeepsWhatCameBeforeAndAFailureAddsNothing) {
  const std::string plain = "4111111111111111";
  const std::string known = "F99CB717F92C2E9F2BBD8A47DA30FA06129699A2741F8CBDBA93B12EB5C3077A";
  KeyedCipher cipher("Card Key 1");
  std::string out = "kept|";
  ASSERT_EQ(cipher.EncryptAppend(plain, &out), clsEncrypt::kOk);
  ASSERT_EQ(cipher.EncryptAppend(plain, &out), clsEncrypt::kOk);
  EXPECT_EQ(out, "kept|" + known + known);

  out = "kept|";
  ASSERT_EQ(cipher.DecryptAppend(known, &out), clsEncrypt::kOk);
  ASSERT_EQ(cipher.DecryptAppend(known, &out), clsEncrypt::kOk);
  EXPECT_EQ(out, "kept|" + plain + plain);

  KeyedCipher wrong("wrong key");
  // Besides the decrypt failures above: 63 digits (odd), 63 digits plus a non-hex G, and a lone
  // first block whose padding does not check.
  for (const std::string& bad : {std::string(), "ZZ" + known.substr(2), known.substr(0, 32),
                                 known.substr(0, 63), known.substr(0, 63) + "G", known}) {
    clsEncrypt& c = bad == known ? wrong : cipher;
    std::string before = "kept|";
    EXPECT_EQ(c.DecryptAppend(bad, &before), clsEncrypt::kCipherFailed) << bad;
    // The caller's text is unchanged, so no partial plain text was appended.
    EXPECT_EQ(before, "kept|");
  }
}

TEST(ClsEncryptTest, InitCipherSettings) {
  // No IV phrase is set here, so this object runs under the class's own default IV.
  clsEncrypt cipher;
  cipher.setPassPhrase("k");
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kOk);  // 0 and 0 read as 1 and 1
  EXPECT_EQ(cipher.CipherType(), 1);
  EXPECT_EQ(cipher.HashType(), 1);
  ASSERT_EQ(cipher.EncryptString("text"), clsEncrypt::kOk);
  std::string before = cipher.ResultString();

  // Type 2 is refused by InitCipher.
  cipher.setCipherType(2);
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kInitFailed);
  cipher.setCipherType(7);  // nothing set up; the symmetric keying stays
  cipher.setPassPhrase("another");
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kOk);
  ASSERT_EQ(cipher.EncryptString("text"), clsEncrypt::kOk);
  // Same ciphertext as under k: with type 7 the new pass phrase was never taken up.
  EXPECT_EQ(cipher.ResultString(), before);

  cipher.setCipherType(1);
  // Hash type 3 is refused, while 2 is accepted and changes the derived keying.
  cipher.setHashType(3);
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kInitFailed);
  cipher.setHashType(2);
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kOk);
  cipher.EncryptString("text");
  // Both the hash type and the pass phrase now differ from the first keying, so the ciphertext
  // must differ.
  EXPECT_NE(cipher.ResultString(), before);
}

TEST(ClsEncryptTest, NothingIsEncipheredUnderAnEmptyKey) {
  clsEncrypt cipher;
  // A phrase of blanks counts as empty and is refused. Encryption after a refused InitCipher fails
  // rather than running under some empty key.
  cipher.setPassPhrase("   ");
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kInitFailed);
  EXPECT_EQ(cipher.EncryptString("4111111111111111"), clsEncrypt::kCipherFailed);
  EXPECT_EQ(cipher.ResultString(), "");
  // ClearKeys forgets a working keying too.
  KeyedCipher keyed("k");
  // ClearKeys empties the pass phrase and returns the cipher type to 1, after which encryption
  // fails until the object is keyed again.
  keyed.ClearKeys();
  EXPECT_EQ(keyed.PassPhrase(), "");
  EXPECT_EQ(keyed.CipherType(), 1);
  EXPECT_EQ(keyed.EncryptString("x"), clsEncrypt::kCipherFailed);
}

TEST(ClsEncryptTest, HashStringDigests) {
  clsEncrypt cipher;
  // No setup is needed: hashing works on a fresh object with the default hash type 1.
  ASSERT_EQ(cipher.HashString("abc"), clsEncrypt::kOk);
  EXPECT_EQ(cipher.HashType(), 1);
  // Digests come out as 64 uppercase hex digits, or 32 bytes.
  EXPECT_EQ(cipher.ResultString(),
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  cipher.setHashType(2);
  ASSERT_EQ(cipher.HashString("abc"), clsEncrypt::kOk);
  EXPECT_EQ(cipher.ResultString(),
            "3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532");
  cipher.setHashType(9);
  // An unknown hash type gives some failing status and empties the result.
  EXPECT_NE(cipher.HashString("abc"), clsEncrypt::kOk);
  EXPECT_EQ(cipher.ResultString(), "");
}

TEST(ClsEncryptTest, ConvertersFollowTheirRules) {
  EXPECT_EQ(clsEncrypt::BytesToHex(std::string("\x00\x0A\xFF", 3)), "000AFF");
  // The hex converters write uppercase, two digits per byte.
  EXPECT_EQ(clsEncrypt::StringToHex("Az"), "417A");
  EXPECT_EQ(clsEncrypt::HexToString("417a42"), "AzB");
  // HexToString reads lowercase, reads a trailing lone digit as a byte of its own (4 gives byte
  // 4), and rejects the whole text if any character is not hex.
  EXPECT_EQ(clsEncrypt::HexToString("414"), "A\x04");
  EXPECT_EQ(clsEncrypt::HexToString("41G2"), "");
  EXPECT_EQ(clsEncrypt::HexToString("41G"), "");
  struct Case {
    std::string hex;
    std::string bytes;
  };
  // HexToBytes never rejects the whole text: a pair with a bad digit still yields a byte (1G gives
  // 1, G1 and 0G give 0), and lowercase is accepted.
  for (const Case& c : {Case{"", ""}, Case{"0A1", std::string(1, '\0')},
                        Case{"0G", std::string(1, '\0')}, Case{"1G", "\x01"},
                        Case{"G1", std::string(1, '\0')}, Case{"00FF7f", std::string("\0\xFF\x7F", 3)}}) {
    EXPECT_EQ(clsEncrypt::HexToBytes(c.hex), c.bytes) << c.hex;
  }
}

// One issuer, and so one key pair, serves every test in the suite; each test gets its own
// temporary folder.
class ClsEncryptSignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { issuer_ = new KeyStoreIssuer(); }
  static void TearDownTestSuite() { delete issuer_; }
  static KeyStoreIssuer* issuer_;
  testing::TempDir dir_;
};
KeyStoreIssuer* ClsEncryptSignatureTest::issuer_ = nullptr;

TEST_F(ClsEncryptSignatureTest, SignsAndChecksTextAndFiles) {
  ASSERT_TRUE(issuer_->ok());
  // 14 bytes with a NUL and 0xFF inside, given an explicit length so the NUL does not end the
  // string.
  std::string content = std::string("library\0bytes\xFF", 14);
  std::string path = dir_.Write("lib.bin", content);
  clsEncrypt signer;
  signer.setPrivateKey(issuer_->PrivateKeyHex());
  ASSERT_EQ(signer.SignString(content, clsEncrypt::kDataText), clsEncrypt::kOk);
  std::string text_signature = signer.ResultString();
  // With kDataFile the first argument is a path and the file's bytes are signed. Matching the text
  // signature shows the whole file is read unchanged.
  ASSERT_EQ(signer.SignString(path, clsEncrypt::kDataFile), clsEncrypt::kOk);
  EXPECT_EQ(signer.ResultString(), text_signature);  // same bytes, same signature

  clsEncrypt checker;
  checker.setPublicKey(issuer_->PublicKeyHex());
  // Blanks around the signature hex are accepted.
  checker.setSignature(" " + text_signature + " ");
  EXPECT_EQ(checker.VerifySignature(content, clsEncrypt::kDataText), clsEncrypt::kOk);
  EXPECT_EQ(checker.VerifySignature(path, clsEncrypt::kDataFile), clsEncrypt::kOk);

  std::string flipped = content;
  // One flipped bit, written to the file as well, so both the text and file checks see changed
  // bytes.
  flipped[3] ^= 0x01;
  dir_.Write("lib.bin", flipped);
  EXPECT_EQ(checker.VerifySignature(flipped, clsEncrypt::kDataText), clsEncrypt::kVerifyFailed);
  EXPECT_EQ(checker.VerifySignature(path, clsEncrypt::kDataFile), clsEncrypt::kVerifyFailed);
  EXPECT_EQ(checker.VerifySignature(dir_.File("missing"), clsEncrypt::kDataFile),
            clsEncrypt::kVerifyFailed);
  // Not a readable regular file: a status, never an exception.
  for (const std::string& not_a_file : {dir_.path(), std::string("/proc/self/mem")}) {
    SCOPED_TRACE(not_a_file);
    EXPECT_EQ(checker.VerifySignature(not_a_file, clsEncrypt::kDataFile), clsEncrypt::kVerifyFailed);
    EXPECT_EQ(signer.SignString(not_a_file, clsEncrypt::kDataFile), clsEncrypt::kSignFailed);
  }
  // With no public key, nothing verifies.
  checker.setPublicKey("");
  EXPECT_EQ(checker.VerifySignature(content, clsEncrypt::kDataText), clsEncrypt::kVerifyFailed);
}

TEST_F(ClsEncryptSignatureTest, SigningWithoutAKeyFails) {
  clsEncrypt signer;
  EXPECT_EQ(signer.SignString("x", clsEncrypt::kDataText), clsEncrypt::kSignFailed);
  // A hex text too short to be a private key fails to sign, just as having no key does.
  signer.setPrivateKey("3082");
  EXPECT_EQ(signer.SignString("x", clsEncrypt::kDataText), clsEncrypt::kSignFailed);
  EXPECT_EQ(signer.ResultString(), "");
}

TEST_F(ClsEncryptSignatureTest, PublicKeyModeKeysOnlyForChecks) {
  clsEncrypt cipher;
  // Type 3 is the public-key mode: InitCipher checks only the public key, and the symmetric calls
  // then fail.
  cipher.setCipherType(3);
  cipher.setPublicKey("0011");
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kInitFailed);
  cipher.setPublicKey(issuer_->PublicKeyHex());
  EXPECT_EQ(cipher.InitCipher(), clsEncrypt::kOk);  // an empty private key is fine
  EXPECT_EQ(cipher.EncryptString("x"), clsEncrypt::kCipherFailed);
}

}  // namespace
}  // namespace pellmark
