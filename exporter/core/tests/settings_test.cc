/*
 * Tests how the engine reads, checks and writes its settings file, Skelform.ini, in the section
 * Skelmet. They cover defaults when the file is absent, trimming and folder checks on stored
 * values, the window-position parser, and the order of saved keys. They also cover AddBackslash
 * and the five-entry recent list. Each engine is built over an empty card configuration and a
 * temporary program folder, with a date source that always returns the same date.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "exporter/core/cls_system.h"
#include "exporter/core/tests/exporter_fixture.h"
#include "platform/profile.h"

namespace pellmark {
namespace {

// LoadSettings enters the program folder; tests go back where they were.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : card_(CardDataConfig{}) {
    char buf[PATH_MAX];
    // If getcwd fails, cwd_ stays empty and the destructor leaves the working directory as it is.
    if (getcwd(buf, sizeof buf) != nullptr) cwd_ = buf;
  }
  ~SettingsTest() override {
    if (!cwd_.empty()) [[maybe_unused]] int rc = chdir(cwd_.c_str());
  }

  std::unique_ptr<clsSystem> Engine() {
    // Because the date source is fixed, the date defaults can be predicted: StartDate and EndDate
    // both default to 03/07/26.
    return std::make_unique<clsSystem>(card_, app_.path(),
                                       [] { return CalendarDate{2026, 3, 7}; });
  }
  void Store(const std::string& key, const std::string& value) {
    // Writes to the same file and section the engine reads, so values can be staged before
    // LoadSettings or between reads.
    ASSERT_TRUE(WritePrivateProfileString("Skelmet", key, value, app_.File("Skelform.ini")));
  }

  CardData card_;
  testing::TempDir app_;
  std::string cwd_;
};

TEST_F(SettingsTest, AMissingFileGivesEveryDefault) {
  auto e = Engine();
  e->LoadSettings();
  const std::string app = app_.path() + "/";
  EXPECT_EQ(e->AppPath(), app);
  EXPECT_EQ(e->DataBasePath(), app);
  EXPECT_EQ(e->WexlowPath(), app);
  EXPECT_EQ(e->WexlowFile(), "Skelform.wxl");
  EXPECT_EQ(e->DatabaseFile(), "TLRW.mdb");
  EXPECT_EQ(e->StartDate(), "03/07/26");
  EXPECT_EQ(e->EndDate(), "03/07/26");
  EXPECT_EQ(e->TxnidMin(), "0");
  EXPECT_EQ(e->TxnidMax(), "9999999999");
  for (const std::string& v : {e->Processor(), e->ActionCode(), e->TID(), e->User()}) {
    EXPECT_EQ(v, "*");
  }
  EXPECT_EQ(e->GetRecentFile(1), "");
  EXPECT_EQ(e->GetWindowPosition(1), -1);
  EXPECT_FALSE(app_.Exists("Skelform.ini"));  // nothing is written at start
}

TEST_F(SettingsTest, StoredValuesAreTrimmedAndFoldersMustHoldAFile) {
  testing::TempDir data;
  data.Write("tlrw.mdb", "x");
  testing::TempDir empty;
  Store("DataBasePath", data.path());  // no trailing "/"
  Store("WexlowPath", empty.path() + "/");
  Store("Processor", "");
  Store("ActionCode", "  5  ");
  Store("TID", "T9");
  Store("WexlowFile", "out.wxl");
  Store("StartDate", "01/02/26");
  auto e = Engine();
  e->LoadSettings();
  // The stored folder holds tlrw.mdb, so it is kept and gains the trailing slash it lacked.
  EXPECT_EQ(e->DataBasePath(), data.path() + "/");
  // The stored folder exists but holds no file, so the path falls back to the program folder.
  EXPECT_EQ(e->WexlowPath(), app_.path() + "/");  // an existing folder without files
  // An empty stored value falls back to "*", and ActionCode loses its surrounding spaces.
  EXPECT_EQ(e->Processor(), "*");
  EXPECT_EQ(e->ActionCode(), "5");
  EXPECT_EQ(e->TID(), "T9");
  EXPECT_EQ(e->WexlowFile(), "out.wxl");
  EXPECT_EQ(e->StartDate(), "01/02/26");

  Store("DataBasePath", data.path() + "/gone");
  e->LoadSettings();
  // A folder that does not exist also falls back to the program folder when settings are loaded
  // again.
  EXPECT_EQ(e->DataBasePath(), app_.path() + "/");
}

TEST_F(SettingsTest, WindowPositionTakesTwoDigitRunsWithinSixteenBits) {
  const struct {
    const char* stored;
    int left;
    int top;
  } cases[] = {
      {"1200,900", 1200, 900}, {"0,0", 0, 0},     {"40000,100", -1, 100},
      {"-15,200", -1, -1},     {"", -1, -1},      {"1200,900abc", 1200, 900},
      {"12.5,3", -1, -1},      {" 7,8", 7, 8},    {"7 ,8", -1, -1},
  };
  auto e = Engine();
  e->LoadSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Position is stored after LoadSettings, yet each case reads back its own value, so
    // GetWindowPosition reads the file at each call. A leading space is accepted and text after
    // the top number is ignored. A sign, a dot or a space before the comma spoils both values,
    // while a left of 40000 loses only the left.
    Store("Position", c.stored);
    EXPECT_EQ(e->GetWindowPosition(1), c.left);
    EXPECT_EQ(e->GetWindowPosition(2), c.top);
  }
}

TEST_F(SettingsTest, SaveWritesEveryKeyInOrderAndTheNextStartReadsThem) {
  auto e = Engine();
  e->LoadSettings();
  e->setTxnidMin(" 5 ");
  e->setProcessor("VISA");
  e->AddRecentFile("/a/one.mdb");
  e->AddRecentFile("/a/two.mdb");
  // The 16 returned matches the number of keys checked below.
  EXPECT_EQ(e->SaveSettings(1200, 900), 16);

  const std::string ini = app_.Read("Skelform.ini");
  const char* keys[] = {"DataBasePath", "WexlowPath", "WexlowFile", "Position", "StartDate",
                        "EndDate",      "TxnidMin",   "TxnidMax",   "Processor", "ActionCode",
                        "TID",          "Recent1",    "Recent2",    "Recent3",   "Recent4",
                        "Recent5"};
  size_t last = 0;
  for (const char* key : keys) {
    // Each key is searched for after a newline, so it must begin a line, and every key must come
    // after the one before it.
    size_t at = ini.find(std::string("\n") + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // User is loaded with the other settings but never saved.
  EXPECT_EQ(ini.find("User="), std::string::npos);

  auto next = Engine();
  next->LoadSettings();
  EXPECT_EQ(next->GetWindowPosition(1), 1200);
  EXPECT_EQ(next->GetWindowPosition(2), 900);
  EXPECT_EQ(next->TxnidMin(), "5");
  EXPECT_EQ(next->Processor(), "VISA");
  // The file added last comes first.
  EXPECT_EQ(next->GetRecentFile(1), "/a/two.mdb");
  EXPECT_EQ(next->GetRecentFile(2), "/a/one.mdb");
  EXPECT_EQ(next->GetRecentFile(3), "");
}

TEST_F(SettingsTest, AddBackslashAppendsOnlyWhereDue) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"a", "a"}, {"/", "/"}, {" /data ", "/data/"}, {"/data/ ", "/data/"}};
  for (const auto& c : cases) EXPECT_EQ(clsSystem::AddBackslash(c.in), c.out) << c.in;
}

TEST_F(SettingsTest, RecentListMovesReopenedEntriesUpAndDropsTheSixth) {
  Store("Recent1", "/db/a.mdb");
  Store("Recent3", "/db/c.mdb");
  auto e = Engine();
  e->LoadSettings();
  EXPECT_EQ(e->RecentMenuCaptions(),
            (std::array<std::string, 5>{"&1  /db/a.mdb", "", "&3  /db/c.mdb", "", ""}));
  e->AddRecentFile(" /db/new.mdb ");  // packs the list
  EXPECT_EQ(e->RecentMenuCaptions(),
            (std::array<std::string, 5>{"&1  /db/new.mdb", "&2  /db/a.mdb", "&3  /db/c.mdb", "",
                                        ""}));
  e->AddRecentFile("/db/c.mdb");
  e->AddRecentFile("/db/C.mdb");  // another spelling is another entry
  e->AddRecentFile("/db/x.mdb");
  e->AddRecentFile("/db/y.mdb");
  const std::vector<std::string> expected = {"/db/y.mdb", "/db/x.mdb", "/db/C.mdb",
                                             "/db/c.mdb", "/db/new.mdb"};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(e->GetRecentFile(i), expected[i - 1]) << i;
  e->AddRecentFile("/db/y.mdb");
  // Adding the top entry again leaves the order as it was.
  EXPECT_EQ(e->GetRecentFile(1), "/db/y.mdb");
  EXPECT_EQ(e->GetRecentFile(2), "/db/x.mdb");
  // Positions outside 1 to 5 give an empty string.
  EXPECT_EQ(e->GetRecentFile(0), "");
  EXPECT_EQ(e->GetRecentFile(6), "");
}

}  // namespace
}  // namespace pellmark
