/*
 * Tests the terminal file code. ScrambleText shifts each character along an alphabet by the key's
 * digits. ReadSetupConfig reads the alphabet, key and pass phrase from the settings and falls back
 * to the defaults. Other tests cover counting the 64-byte terminal records that follow a header in
 * TID.TLR, loading descrambled processor codes and merchant numbers into the run state's tables by
 * terminal number, and finding the first terminal with a given merchant and processor. Most
 * fixture tests build TID.TLR with testing::BuildTidFile under a key and alphabet, so the reader
 * must use the same pair to get the texts back.
 */
#include "settlement/terminal_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_ops.h"
#include "settlement/setup_config.h"
#include "settlement/tests/setup_fixture.h"
#include "testing/setup_files_builder.h"

namespace pellmark {
namespace {

// A plainly ordered alphabet, so expected shifts can be read off by eye.
constexpr char kPlainAlphabet[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-/";

// Each character moves along the alphabet by one key digit, the key read as four digits used in
// turn. With the 67-character plain alphabet, 'd' (index 4) plus 7 gives 'k' (index 11), and '/'
// (index 66) plus 7 gives 73 - 67 = 6, 'f'. Decoding a blank (index 0) by 9 gives -9 + 67 = 58,
// '5'.
TEST(ScrambleTextTest, ShiftsByTheKeyDigitsAndWraps) {
  struct Case {
    const char* text;
    int key;
    int direction;
    const char* expected;
  } cases[] = {
      {"", 7, kScrambleEncode, ""},
      {"abcdabcd", 7, kScrambleEncode, "abckabck"},  // key 0007: only every fourth moves
      {"aaa/", 7, kScrambleEncode, "aaaf"},          // '/' is last: wraps to the front
      {"abck", 7, kScrambleDecode, "abcd"},
      {"aaaf", 7, kScrambleDecode, "aaa/"},
      {"    ", 1234, kScrambleEncode, "abcd"},
      {"abcd", 1234, kScrambleDecode, "    "},
      {" ", 9999, kScrambleDecode, "5"},  // backwards past the front
      {"a~b", 0, kScrambleEncode, "a b"},  // outside the alphabet: a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
    EXPECT_EQ(ScrambleText(c.text, c.key, c.direction, kPlainAlphabet), c.expected);
  }
}

// Encoding the whole default alphabet under each key must match the test writer's scrambler byte
// for byte, and decoding must give the alphabet back.
TEST(ScrambleTextTest, DecodingUndoesEncodingAndAgreesWithTheProductsWriter) {
  const std::string alphabet = kDefaultScrambleAlphabet;
  for (int key : {0, 7, 4719, 9999}) {
    SCOPED_TRACE(key);
    const std::string encoded = ScrambleText(alphabet, key, kScrambleEncode, alphabet);
    EXPECT_EQ(encoded, testing::ScrambleForTest(alphabet, key, alphabet));
    EXPECT_EQ(ScrambleText(encoded, key, kScrambleDecode, alphabet), alphabet);
  }
  // A character outside the alphabet comes back as a blank.
  const std::string odd = ScrambleText("AB\tC\xE9", 4719, kScrambleEncode, alphabet);
  // Characters outside the alphabet keep their place, so the output has as many bytes as the
  // input.
  EXPECT_EQ(odd.size(), 5u);
  EXPECT_EQ(ScrambleText(odd, 4719, kScrambleDecode, alphabet), "AB C ");
}

TEST(SetupConfigTest, UnusableValuesFallBackToTheDefaults) {
  testing::ProductFolder folder;
  folder.WriteSettings();
  const SetupConfig defaults;
  EXPECT_EQ(ReadSetupConfig().ScrambleAlphabet, defaults.ScrambleAlphabet);

  struct Case {
    const char* key;
    std::string value;
    // Whether ReadSetupConfig keeps the value; when false, the default must come back.
    bool taken;
  } cases[] = {
      {"ScrambleAlphabet", std::string("\"") + kPlainAlphabet + "\"", true},
      {"ScrambleAlphabet", std::string(kPlainAlphabet).substr(1), false},                 // 66 characters
      {"ScrambleAlphabet", "\"" + std::string(kPlainAlphabet).replace(1, 1, "b") + "\"", false},  // "b" twice
      {"ScrambleAlphabet", "\"" + std::string(kPlainAlphabet).replace(0, 1, "~") + "\"", false},  // no blank
      {"TerminalFileKey", "0042", true},
      {"TerminalFileKey", "12345", false},
      {"TerminalFileKey", "-3", false},
      {"SettlePassPhrase", "another phrase", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case writes one key into the Setup section and clears it again at the end, so the next
    // case starts from the defaults.
    ASSERT_TRUE(WritePrivateProfileString("Setup", c.key, c.value, SettingsFilePath()));
    const SetupConfig read = ReadSetupConfig();
    // A value that is taken comes back parsed: the quoted alphabet without its quotes, and "0042"
    // as 42.
    if (std::string(c.key) == "ScrambleAlphabet") {
      EXPECT_EQ(read.ScrambleAlphabet, c.taken ? kPlainAlphabet : defaults.ScrambleAlphabet);
    } else if (std::string(c.key) == "TerminalFileKey") {
      EXPECT_EQ(read.TerminalFileKey, c.taken ? 42 : defaults.TerminalFileKey);
    } else {
      EXPECT_EQ(read.SettlePassPhrase, c.taken ? c.value : defaults.SettlePassPhrase);
    }
    ASSERT_TRUE(WritePrivateProfileString("Setup", c.key, "", SettingsFilePath()));
  }
}

class TerminalFileTest : public SetupFixture {};

// Records are 64 bytes and the first is a header, so the count is bytes / 64 - 1, never below 0,
// and a partial record does not count: 130 bytes give 2 records and 1 terminal.
TEST_F(TerminalFileTest, CountsWholeRecordsLessTheHeader) {
  struct Case {
    size_t bytes;
    int32_t terminals;
  } cases[] = {{0, 0}, {63, 0}, {64, 0}, {100, 0}, {128, 1}, {130, 1}, {64 * 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    folder_.WriteProductFile("TID.TLR", std::string(c.bytes, 'x'));
    // ProductPath is emptied to show that CountTerminals fills it again from the settings.
    state_.ProductPath.clear();
    EXPECT_EQ(CountTerminals(state_), c.terminals);
    EXPECT_EQ(state_.ProductPath, folder_.product_dir());  // refreshed from the setting
  }
}

TEST_F(TerminalFileTest, CountingAMissingFileGivesNoneAndCreatesNothing) {
  int error = -1;
  EXPECT_EQ(CountTerminals(state_, &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(folder_.ProductFileExists("TID.TLR"));
}

TEST_F(TerminalFileTest, ATerminalFileThatCannotBeOpenedIsReported) {
  // A directory in place of the file cannot be read as one, which CountTerminals reports as
  // kVbPathFileAccess.
  ASSERT_TRUE(std::filesystem::create_directory(folder_.product_dir() + "TID.TLR"));
  int error = 0;
  EXPECT_EQ(CountTerminals(state_, &error), 0);
  EXPECT_EQ(error, kVbPathFileAccess);

  std::filesystem::remove(folder_.product_dir() + "TID.TLR");
  folder_.WriteProductFile("TID.TLR", std::string(64 * 3, 'x'));
  // A later successful count resets the error to 0.
  EXPECT_EQ(CountTerminals(state_, &error), 2);
  EXPECT_EQ(error, 0);
}

TEST_F(TerminalFileTest, LoadsDescrambledTrimmedEntriesUnderTheConfiguredKey) {
  Configure("ScrambleAlphabet", std::string("\"") + kPlainAlphabet + "\"");
  // The key is written as four digits; BuildTidFile below takes the same key as the number 386.
  Configure("TerminalFileKey", "0386");
  // The trailing blanks of each field are scrambled too: a reader that trims
  // before descrambling gets other texts.
  std::string file = testing::BuildTidFile({{"VISA", "4450001"}, {"AMEX", "92 00 11"}, {"FTMS", ""}}, 386,
                                           kPlainAlphabet);
  // Terminal 4 as the product leaves an unused slot: both fields plain blanks.
  file += std::string(64, ' ');
  // Terminal 5: a code but a blank merchant field.
  file += testing::ScrambleForTest("MPS ", 386, kPlainAlphabet) + std::string(60, ' ');
  // These 14 bytes make no whole record, so the count stays 5: six 64-byte records less the
  // header.
  file += "partial record";
  folder_.WriteProductFile("TID.TLR", file);

  state_.TerminalCount = CountTerminals(state_);
  ASSERT_EQ(state_.TerminalCount, 5);
  state_.ProcessorIDs.assign(6, "");
  // The tables are indexed by terminal number, so 5 terminals need 6 slots; slot 0 is never
  // touched, which "kept" shows.
  state_.MerchantNumbers.assign(6, "");
  state_.ProcessorIDs[0] = "kept";
  EXPECT_EQ(LoadTerminalTables(state_, 0, ReadSetupConfig()), 0);
  // Terminals 4 and 5 both leave empty entries in both tables.
  EXPECT_EQ(state_.ProcessorIDs, (std::vector<std::string>{"kept", "VISA", "AMEX", "FTMS", "", ""}));
  EXPECT_EQ(state_.MerchantNumbers, (std::vector<std::string>{"", "4450001", "92 00 11", "", "", ""}));
}

TEST_F(TerminalFileTest, TablesTooSmallStopLoadingWithAnError) {
  const SetupConfig config;
  folder_.WriteProductFile(
      "TID.TLR", testing::BuildTidFile({{"VISA", "1"}, {"LYNK", "2"}, {"HPTS", "3"}}, config.TerminalFileKey,
                                       config.ScrambleAlphabet));
  state_.ProcessorIDs.assign(3, "");
  state_.MerchantNumbers.assign(3, "");
  // Three slots hold terminals 1 and 2 only: loading stops at terminal 3 with
  // kTerminalTablesTooSmall and keeps what it already filled.
  EXPECT_EQ(LoadTerminalTables(state_, 0, config), kTerminalTablesTooSmall);
  EXPECT_EQ(state_.ProcessorIDs, (std::vector<std::string>{"", "VISA", "LYNK"}));
  EXPECT_EQ(state_.MerchantNumbers, (std::vector<std::string>{"", "1", "2"}));
}

TEST_F(TerminalFileTest, MissingFileOrOtherSelectorLoadsNothing) {
  const SetupConfig config;
  state_.ProcessorIDs.assign(2, "old");
  // With no TID.TLR, loading succeeds, changes nothing and creates no file.
  EXPECT_EQ(LoadTerminalTables(state_, 0, config), 0);
  EXPECT_FALSE(folder_.ProductFileExists("TID.TLR"));
  folder_.WriteProductFile("TID.TLR", testing::BuildTidFile({{"VISA", "1"}}, config.TerminalFileKey,
                                                             config.ScrambleAlphabet));
  // Selector 1 is refused, so the tables keep their old entries.
  EXPECT_EQ(LoadTerminalTables(state_, 1, config), kTerminalBadSelector);
  EXPECT_EQ(state_.ProcessorIDs, (std::vector<std::string>{"old", "old"}));
}

TEST_F(TerminalFileTest, FindsTheFirstTerminalMatchingMerchantAndProcessor) {
  const SetupConfig config;
  // The file is written under a lower-case name, and the lookups below still find it.
  folder_.WriteProductFile("tid.tlr", testing::BuildTidFile({{"VISA", "77"}, {"AMEX", "77"}, {"AMEX", "77"}},
                                                             config.TerminalFileKey, config.ScrambleAlphabet));
  // Terminals 2 and 3 both hold AMEX/77; the first in file order wins.
  EXPECT_EQ(FindTerminal(state_.ProductPath, "77", "AMEX", config), 2);
  EXPECT_EQ(FindTerminal(state_.ProductPath, "77", "VISA", config), 1);
  EXPECT_EQ(FindTerminal(state_.ProductPath, "78", "VISA", config), 0);
  // A folder that does not exist gives 0, the same as no match.
  EXPECT_EQ(FindTerminal(folder_.dir().File("nowhere/"), "77", "VISA", config), 0);
}

}  // namespace
}  // namespace pellmark
