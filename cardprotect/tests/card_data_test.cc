#include "cardprotect/card_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "keystore/key_store_issuer.h"
#include "platform/file_ops.h"
#include "testing/memory_scan.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hands out the real library's blocks and notes each key number asked for.
class CountingKeyStore : public KeyBlockSource {
 public:
  bool GetBlock(std::string_view library, const std::string& folder, int key_number,
                char* buffer) override {
    calls.push_back(key_number);
    return real_.GetBlock(library, folder, key_number, buffer);
  }
  std::vector<int> calls;

 private:
  KeyStoreLibrary real_;
};

// Public: the tables of cases below arrange the fixture.
class CardDataTest : public ::testing::Test {
 public:
  void SetUp() override {
    KeyStoreIssuer issuer;
    ASSERT_TRUE(issuer.ok());
    issuer.AddKey(1);
    issuer.AddKey(12);
    issuer.AddKey(40000);
    issuer.SetCurrent(12);
    ASSERT_TRUE(issuer.WriteTo(dir_.path() + "/system32"));
    card_ = std::make_unique<CardData>(CardDataConfig{kDefaultIVPassPhrase, issuer.PublicKeyHex()});
    keys().setKeyPath(dir_.path() + "/system32");
    keys().SetKeyBlockSourceForTesting(&store_);
    ASSERT_EQ(keys().LoadKey(0), clsKeyManager::kOk);
    keys().setActiveKeyIndex(keys().KeyIndex());
    store_.calls.clear();
  }
  clsKeyManager& keys() { return card_->gKeyManager(); }
  // The names in the product folder, sorted.
  std::vector<std::string> ProductFiles() const {
    std::vector<std::string> names = ListFolder(dir_.path() + "/product");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Enciphered(std::string_view line, int key_number) {
    return "#E" + KeyStoreIssuer::KeyField(key_number) + card_->EncryptData(line, key_number);
  }

  testing::TempDir dir_;
  CountingKeyStore store_;
  std::unique_ptr<CardData> card_;
};

TEST_F(CardDataTest, KeyZeroMeansTheActiveKey) {
  int key = 0;
  std::string cipher = card_->EncryptData("4111111111111111", key);
  EXPECT_EQ(key, 12);
  ASSERT_FALSE(cipher.empty());
  key = 0;
  EXPECT_EQ(card_->DecryptData(cipher, key), "4111111111111111");
  EXPECT_EQ(key, 12);
  EXPECT_THAT(store_.calls, IsEmpty());
}

TEST_F(CardDataTest, KeysAreLoadedOnlyWhenTheNumberChanges) {
  std::string under12 = card_->EncryptData("371449635398431", 12);
  std::string under1 = card_->EncryptData("371449635398431", 1);
  std::string again1 = card_->EncryptData("371449635398431", 1);
  EXPECT_EQ(card_->DecryptData(under12, 12), "371449635398431");
  EXPECT_EQ(card_->DecryptData(under1, 1), "371449635398431");
  EXPECT_THAT(store_.calls, ElementsAre(1));  // 12 came with the current key; both kept
  EXPECT_EQ(under1, again1);
  EXPECT_NE(under1, under12);
  // Deciphering under the wrong key gives nothing, never another key's text.
  EXPECT_NE(card_->DecryptData(under1, 12), "371449635398431");
  // A key number that does not fit 16 bits loads like any other.
  std::string big = card_->EncryptData("x", 40000);
  EXPECT_EQ(card_->DecryptData(big, 40000), "x");
}

TEST_F(CardDataTest, ASignatureCheckInBetweenIsFollowedByRekeying) {
  std::string first = card_->EncryptData("5500000000000004", 0);
  ASSERT_EQ(keys().LoadKey(0), clsKeyManager::kOk);  // leaves public-key mode
  EXPECT_EQ(card_->gEncrypt().CipherType(), 3);
  EXPECT_EQ(card_->EncryptData("5500000000000004", 12), first);
  EXPECT_EQ(card_->DecryptData(first, 12), "5500000000000004");
}

TEST_F(CardDataTest, FailuresGiveEmptyText) {
  EXPECT_EQ(card_->EncryptData("x", 77), "");  // no such key
  EXPECT_EQ(keys().Key(), "");
  EXPECT_EQ(card_->DecryptData("NOTHEX", 12), "");
  keys().setActiveKeyIndex("");
  int key = 0;
  EXPECT_EQ(card_->EncryptData("x", key), "");  // no active key
  EXPECT_EQ(key, 0);
}

TEST_F(CardDataTest, DecryptCardNumber) {
  std::string cipher = card_->EncryptData("4111111111111111", 12);
  card_->EncryptData("x", 1);  // key 1 loaded now
  store_.calls.clear();
  EXPECT_EQ(card_->DecryptCardNumber("      "), "");
  EXPECT_THAT(store_.calls, IsEmpty());
  EXPECT_EQ(keys().KeyIndex(), "00001");
  EXPECT_EQ(card_->DecryptCardNumber(cipher), "4111111111111111");
  EXPECT_EQ(keys().KeyIndex(), "00012");
  EXPECT_THAT(store_.calls, IsEmpty());  // kept from the start
}

TEST_F(CardDataTest, BatchFilesRoundTrip) {
  const std::string plain = std::string(200, 'p') + "\r\n" + std::string(150, '9') + "\r\n\r\n" +
                            "\xE9t\xE9 ok\r\n";
  std::string path = dir_.Write("product/0001.ENC", plain);
  ASSERT_TRUE(card_->EncryptBatchFile(path, 200));
  std::string enciphered = dir_.Read("product/0001.ENC");
  EXPECT_EQ(enciphered.find("pppp"), std::string::npos);  // never hex digits
  EXPECT_EQ(enciphered.substr(0, 7), "#E00012");
  EXPECT_EQ(std::count(enciphered.begin(), enciphered.end(), '\n'), 4);

  // Already enciphered: true, untouched, nothing left beside it.
  ASSERT_TRUE(card_->EncryptBatchFile(path));
  EXPECT_EQ(dir_.Read("product/0001.ENC"), enciphered);

  ASSERT_TRUE(card_->DecryptBatchFile(path));
  EXPECT_EQ(dir_.Read("product/0001.ENC"), plain);
  ASSERT_TRUE(card_->DecryptBatchFile(path));
  EXPECT_EQ(dir_.Read("product/0001.ENC"), plain);
  EXPECT_THAT(ProductFiles(), ElementsAre("0001.ENC"));
}

TEST_F(CardDataTest, EachLineIsReadUnderItsOwnKeyAndOtherLinesAreKept) {
  std::string under1 = Enciphered("one", 1);
  std::string path = dir_.Write("product/mix.ENC", under1 + "\r\nplain\r\n");
  ASSERT_TRUE(card_->EncryptBatchFile(path));
  std::string text = dir_.Read("product/mix.ENC");
  EXPECT_EQ(text.substr(0, under1.size() + 2), under1 + "\r\n");  // copied as it was
  ASSERT_TRUE(card_->DecryptBatchFile(path));
  EXPECT_EQ(dir_.Read("product/mix.ENC"), "one\r\nplain\r\n");
}

// The cipher stays keyed from line to line; lines that take turns between
// keys must each still be read under their own.
TEST_F(CardDataTest, LinesTakingTurnsBetweenKeysEachReadUnderTheirOwn) {
  const std::string texts[] = {"under 12 a", "under 1 b", "under 40000 c", "under 12 d", "under 1 e"};
  const int key_of[] = {12, 1, 40000, 12, 1};
  std::string file, expected;
  for (size_t i = 0; i < std::size(texts); ++i) {
    file += Enciphered(texts[i], key_of[i]) + "\r\n";
    expected += texts[i] + "\r\n";
  }
  const std::string path = dir_.Write("product/turns.ENC", file);

  std::string read;
  ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &read));
  EXPECT_EQ(read, expected);

  constexpr size_t kRecord = 16;
  std::vector<std::string> records;
  ASSERT_TRUE(card_->ForEachRecordAtRest(path, kRecord, [&](std::string_view r) { records.emplace_back(r); }));
  ASSERT_EQ(records.size(), std::size(texts));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i], texts[i] + std::string(kRecord - 2 - texts[i].size(), ' ') + "\r\n");
  }

  ASSERT_TRUE(card_->DecryptBatchFile(path));
  EXPECT_EQ(dir_.Read("product/turns.ENC"), expected);
}

struct ConversionFailure {
  const char* name;
  bool encrypt;
  std::function<std::string(CardDataTest&)> contents;
  std::function<void(CardDataTest&)> arrange;
};

TEST_F(CardDataTest, AFailedConversionLeavesTheFileByteForByte) {
  auto good = [](CardDataTest& t) { return t.Enciphered("record one", 12) + "\r\n"; };
  const ConversionFailure cases[] = {
      {"undecipherable line", false,
       [good](CardDataTest& t) { return good(t) + "#E00012ZZ00\r\n" + good(t); }, nullptr},
      {"line under a key the store lacks", false,
       [good](CardDataTest& t) { return good(t) + "#E00077" + t.Enciphered("x", 12).substr(7) + "\r\n"; },
       nullptr},
      // CBC carries no integrity check: a damaged line can decipher to text
      // holding a line end, which written back would shift every later line.
      {"line deciphering to text with LF", false,
       [good](CardDataTest& t) { return good(t) + t.Enciphered("half\nhalf", 12) + "\r\n"; }, nullptr},
      {"line deciphering to text with CR", false,
       [good](CardDataTest& t) { return good(t) + t.Enciphered("half\rhalf", 12) + "\r\n"; }, nullptr},
      // Written back plain, such a line would be taken for an enciphered one.
      {"line deciphering to text that begins as enciphered", false,
       [good](CardDataTest& t) { return good(t) + t.Enciphered("#E00012AB", 12) + "\r\n"; }, nullptr},
      {"replacing the file fails on decipher", false, good,
       [](CardDataTest&) { SetRenameFailureForTesting(true); }},
      {"replacing the file fails on encipher", true,
       [](CardDataTest&) { return std::string("4111111111111111\r\n"); },
       [](CardDataTest&) { SetRenameFailureForTesting(true); }},
      {"active key number not 5 characters", true,
       [](CardDataTest&) { return std::string("4111111111111111\r\n"); },
       [](CardDataTest& t) { t.keys().setActiveKeyIndex("12"); }},
      {"active key that cannot be loaded", true,
       [](CardDataTest&) { return std::string("4111111111111111\r\n"); },
       [](CardDataTest& t) { t.keys().setActiveKeyIndex("00077"); }},
  };
  for (const ConversionFailure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = c.contents(*this);
    std::string path = dir_.Write("product/0002.ENC", before);
    if (c.arrange) c.arrange(*this);
    bool result = c.encrypt ? card_->EncryptBatchFile(path) : card_->DecryptBatchFile(path);
    SetRenameFailureForTesting(false);
    keys().setActiveKeyIndex("00012");
    EXPECT_FALSE(result);
    EXPECT_EQ(dir_.Read("product/0002.ENC"), before);
    EXPECT_THAT(ProductFiles(), ElementsAre("0002.ENC"));
  }
  EXPECT_FALSE(card_->EncryptBatchFile("   "));
  EXPECT_FALSE(card_->DecryptBatchFile(""));
  EXPECT_FALSE(card_->DecryptBatchFile(dir_.File("product/missing.ENC")));
  EXPECT_FALSE(dir_.Exists("product/missing.ENC"));
}

TEST_F(CardDataTest, BatchFilesDecipheredIntoMemoryOnly) {
  std::string path = dir_.Write("product/0003.ENC", "older contents\r\n");
  const std::string plain = "first record\r\n\r\nthird\r\n";  // "record": not hex
  ASSERT_TRUE(card_->WriteBatchFileEnciphered(path, plain));
  std::string on_disk = dir_.Read("product/0003.ENC");
  EXPECT_EQ(on_disk.find("record"), std::string::npos);
  EXPECT_EQ(on_disk.substr(0, 7), "#E00012");

  std::string read;
  bool had_plain = true;
  ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &read, &had_plain));
  EXPECT_EQ(read, plain);
  EXPECT_FALSE(had_plain);
  EXPECT_EQ(dir_.Read("product/0003.ENC"), on_disk);

  // A plain file found on disk reads as itself and says so.
  std::string plain_path = dir_.Write("product/0004.ENC", "plain\nlines");
  ASSERT_TRUE(card_->ReadBatchFileDeciphered(plain_path, &read, &had_plain));
  EXPECT_EQ(read, "plain\r\nlines\r\n");
  EXPECT_TRUE(had_plain);

  dir_.Write("product/0004.ENC", on_disk + "#E00012BAD\r\n");
  EXPECT_FALSE(card_->ReadBatchFileDeciphered(plain_path, &read));
  EXPECT_EQ(read, "");
  dir_.Write("product/0004.ENC", on_disk + Enciphered("two\r\nlines", 12) + "\r\n");
  EXPECT_FALSE(card_->ReadBatchFileDeciphered(plain_path, &read));
  EXPECT_EQ(read, "");
  EXPECT_FALSE(card_->ReadBatchFileDeciphered(dir_.File("product/none.ENC"), &read));
  EXPECT_FALSE(dir_.Exists("product/none.ENC"));
}

TEST_F(CardDataTest, AFailedEncipheredWriteKeepsTheOriginal) {
  std::string path = dir_.Write("product/0005.ENC", "old\r\n");
  SetRenameFailureForTesting(true);
  EXPECT_FALSE(card_->WriteBatchFileEnciphered(path, "new\r\n"));
  SetRenameFailureForTesting(false);
  keys().setActiveKeyIndex("0012");
  EXPECT_FALSE(card_->WriteBatchFileEnciphered(path, "new\r\n"));
  EXPECT_EQ(dir_.Read("product/0005.ENC"), "old\r\n");
  EXPECT_THAT(ProductFiles(), ElementsAre("0005.ENC"));
}

// Deciphering a file copies its plain lines into the replacement as they
// are; the buffer they pass through must not leave them behind as it grows.
TEST_F(CardDataTest, DecipheringAFileLeavesNoCopyOfItsPlainLinesInMemory) {
  static constexpr char kCard[] = "6011000990139424";
  const std::string path = dir_.File("product/VISA1.ENC");
  ASSERT_TRUE(testing::RunInChild([&] {
    std::string text = "TAB" + std::string(kCard) + std::string(100, '7') + "\r\n";
    for (int k = 0; k < 2000; ++k) text += "TAB" + std::string(100, '7') + "\r\n";
    text += Enciphered("TAB" + std::string(100, '8'), 12) + "\r\n";
    dir_.Write("product/VISA1.ENC", text);
    return true;
  }));
  testing::MemoryNeedle card(kCard);
  ASSERT_EQ(card.CountCopies(), 0u);
  ASSERT_TRUE(card_->DecryptBatchFile(path));
  EXPECT_EQ(card.CountCopies(), 0u);
}

// No record the payment product writes is longer than a few KiB. A longer
// line fails where it is met, without being read whole into memory, and the
// file stays as it was: also 2 GiB of zero bytes (a sparse file: no disk).
TEST_F(CardDataTest, ALineLongerThanAnyRecordFailsWhileStreaming) {
  struct Case {
    const char* name;
    std::string head;
    off_t size;
  } cases[] = {
      {"a plain line of 1 MiB", "TAB" + std::string((1 << 20) - 3, '7'), 1 << 20},
      {"an enciphered line of 1 MiB", "#E00012" + std::string((1 << 20) - 7, 'A'), 1 << 20},
      {"2 GiB of zero bytes", "", off_t{1} << 31},
  };
  using Read = std::function<bool(const std::string&)>;
  std::string plain;
  const std::vector<std::pair<const char*, Read>> reads = {
      {"read at rest", [&](const std::string& path) { return card_->ReadBatchFileAtRest(path, &plain); }},
      {"read at rest by records",
       [&](const std::string& path) { return card_->ReadBatchFileAtRest(path, &plain, nullptr, 200); }},
      {"read deciphered", [&](const std::string& path) { return card_->ReadBatchFileDeciphered(path, &plain); }},
      {"encipher", [&](const std::string& path) { return card_->EncryptBatchFile(path); }},
      {"decipher", [&](const std::string& path) { return card_->DecryptBatchFile(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write("product/AMEX0001.AMX", c.head);
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    for (const auto& [name, read] : reads) {
      ASSERT_FALSE(read(path)) << name;
      EXPECT_EQ(plain, "") << name;
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size);
    EXPECT_THAT(ProductFiles(), ElementsAre("AMEX0001.AMX"));
    if (c.head.size() == static_cast<size_t>(c.size)) {
      EXPECT_EQ(dir_.Read("product/AMEX0001.AMX"), c.head);
    }
  }
}

// Enciphering doubles a line. Whatever line a writer takes, what it writes
// reads back; a line whose enciphered form no reader would take is refused,
// and the file stays as it was.
TEST_F(CardDataTest, NoLineIsWrittenThatTheReaderRefuses) {
  int written = 0, refused = 0;
  for (size_t length = kLongestLine / 2 - 40; length <= kLongestLine / 2 + 8; length += 4) {
    SCOPED_TRACE(length);
    const std::string text = std::string(length, '7') + "\r\n";
    for (const bool whole_file : {true, false}) {
      const std::string path = dir_.Write("product/AMEX0001.AMX", text);
      const bool ok = whole_file ? card_->EncryptBatchFile(path) : card_->WriteBatchFileEnciphered(path, text);
      std::string read;
      if (ok) {
        ++written;
        EXPECT_TRUE(card_->ReadBatchFileDeciphered(path, &read));
        EXPECT_EQ(read, text);
      } else {
        ++refused;
        EXPECT_EQ(dir_.Read("product/AMEX0001.AMX"), text);
      }
      EXPECT_THAT(ProductFiles(), ElementsAre("AMEX0001.AMX"));
    }
  }
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
  // A plain line just within the limit still reads, and so does its file.
  const std::string longest = std::string(kLongestLine, '7') + "\r\n";
  std::string read;
  EXPECT_TRUE(card_->ReadBatchFileDeciphered(dir_.Write("product/AMEX0002.AMX", longest), &read));
  EXPECT_EQ(read, longest);
}

// The product appends its records plain to a batch that lies enciphered.
// Such a record is read as the product laid it out, as in a plain file: a
// line end inside it is part of it, and a file holding one is left as found
// rather than rewritten with the record split in two.
TEST_F(CardDataTest, APlainRecordAppendedToAnEncipheredFileReadsAsItLies) {
  constexpr size_t kRecord = 200;
  const std::string record = "TAB" + std::string(kRecord - 5, '7') + "\r\n";
  const std::string at_rest = Enciphered(record.substr(0, kRecord - 2), 12) + "\r\n";
  struct Case {
    const char* name;
    std::string appended;
    bool put_to_rest;
  } cases[] = {
      {"a whole record", record, true},
      {"a LF inside a record", record.substr(0, 100) + "\n" + record.substr(101), false},
      {"a CR inside a record", record.substr(0, 100) + "\r" + record.substr(101), false},
      {"a LF inside the first of two", record.substr(0, 50) + "\n" + record.substr(51) + record, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = at_rest + c.appended;
    const std::string path = dir_.Write("product/AMEX0001.AMX", bytes);
    std::string plain;
    ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &plain, nullptr, kRecord));
    EXPECT_EQ(plain, record + c.appended);
    bool left_plain = !c.put_to_rest;
    ASSERT_TRUE(card_->ReadBatchFileAtRest(path, &plain, &left_plain, kRecord));
    EXPECT_EQ(plain, record + c.appended);
    EXPECT_EQ(left_plain, !c.put_to_rest);
    if (!c.put_to_rest) {
      EXPECT_EQ(dir_.Read("product/AMEX0001.AMX"), bytes);
    }
    std::vector<std::string> records;
    ASSERT_TRUE(card_->ForEachRecordAtRest(path, kRecord, [&](std::string_view r) { records.emplace_back(r); }));
    EXPECT_EQ(records.size(), (record.size() + c.appended.size()) / kRecord);
    std::string again;
    ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &again, nullptr, kRecord));
    EXPECT_EQ(again, record + c.appended);
  }
}

// Records put to rest read back byte for byte as they lay plain. A file
// that would not is left as found and said to be plain: one that is not
// whole records (every enciphered line reads as a whole record), and one
// with a line end inside a record or a lone LF ending one (it would come
// back as two lines, or ending in CR).
TEST_F(CardDataTest, PuttingRecordsToRestKeepsHowTheyRead) {
  constexpr size_t kRecord = 200;
  const std::string content = std::string("TAB") + std::string(kRecord - 5, '7');
  const std::string record = content + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool put_to_rest;
  } cases[] = {
      {"whole records", record + record, true},
      {"records ending in CR", content + " \r" + record, true},
      {"records ending in LF", content + " \n" + record, false},
      {"a LF inside a record", record.substr(0, 100) + "\n" + record.substr(101) + record, false},
      {"a CR inside a record", record + record.substr(0, 100) + "\r" + record.substr(101), false},
      {"a short file", "\x06`;\n", false},
      {"a partial record after whole ones", record + record.substr(0, 36) + "\r\n", false},
      {"a partial record without line end", record + "TAB123", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write("product/AMEX0001.AMX", c.bytes);
    std::string plain;
    bool left_plain = !c.put_to_rest;
    ASSERT_TRUE(card_->ReadBatchFileAtRest(path, &plain, &left_plain, kRecord));
    EXPECT_EQ(plain, c.bytes);
    EXPECT_EQ(left_plain, !c.put_to_rest);
    const std::string on_disk = dir_.Read("product/AMEX0001.AMX");
    EXPECT_EQ(on_disk.starts_with("#E00012"), c.put_to_rest);
    if (!c.put_to_rest) {
      EXPECT_EQ(on_disk, c.bytes);
    }
    std::string again;
    ASSERT_TRUE(card_->ReadBatchFileDeciphered(path, &again, nullptr, kRecord));
    EXPECT_EQ(again, c.bytes);
    // A record-wise write of such text is refused in the same way.
    EXPECT_EQ(card_->WriteBatchFileEnciphered(path, c.bytes, kRecord), c.put_to_rest);
  }
}

}  // namespace
}  // namespace pellmark
