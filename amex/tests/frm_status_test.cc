/*
 * Tests the settlement exchange with the payment product, carried out through files in the product
 * folder. SendSettlementRequest writes a fixed-length request to User1.inx, waits by reading a
 * pause clock, and shows the answer from User1.oux in the single status window that
 * frmStatus::Load returns. The fixture replaces that clock so each reading jumps five seconds, and
 * it lets OnClock play the product by writing an answer a few readings after the request appears.
 * Helpers make a path undeletable or back-date a file so tests can reach the failure outcomes.
 * TearDown deletes any status window so each test starts with a fresh one.
 */
#include "amex/frm_status.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "platform/file_ops.h"
#include "testing/gui/gui_test.h"
#include "testing/product_folder.h"
#include "testing/temp_dir.h"
#include "ui/shared_procedures.h"

namespace pellmark {
namespace {

// Makes a file or folder one whose entries cannot be removed, for as long as
// this lives: immutable where that flag may be set (as root), else a folder
// without write permission (which does not stop root).
class Undeletable {
 public:
  // Tries the immutable flag first. The chmod fallback is skipped for root, so as root ok() stays
  // false when the flag could not be set.
  explicit Undeletable(std::string path) : path_(std::move(path)) {
    if (SetImmutable(true)) {
      immutable_ = true;
    } else if (::geteuid() != 0 && ::chmod(path_.c_str(), 0555) == 0) {
      read_only_ = true;
    }
  }
  // Undoes only what the constructor did, so the test folder can be cleaned up afterwards.
  ~Undeletable() {
    if (immutable_) SetImmutable(false);
    if (read_only_) ::chmod(path_.c_str(), 0755);
  }
  // Copying is deleted so that only one destructor undoes the lock.
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  bool ok() const { return immutable_ || read_only_; }

 private:
  // Reads the inode flags, sets or clears only the immutable bit, and writes them back. It returns
  // false if the open or either ioctl fails, and the descriptor is closed after any successful
  // open.
  bool SetImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  const std::string path_;
  bool immutable_ = false;
  bool read_only_ = false;
};

// Dates `path` `age` before the time stamp of `reference`.
void DateBefore(const std::string& path, const std::string& reference, std::chrono::seconds age) {
  struct stat st;
  ASSERT_EQ(::stat(reference.c_str(), &st), 0);
  // Both the access and modification times take the reference's modification time, nanoseconds
  // included, and then lose age from their seconds. With age 0 the two stamps are equal.
  timespec times[2] = {st.st_mtim, st.st_mtim};
  times[0].tv_sec -= age.count();
  times[1].tv_sec -= age.count();
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The request for terminal 2 built from the tables set in SetUp. It is 159 characters, so 97
// spaces pad it to 256.
constexpr char kTwoBySixteen[] =
    "<XML_FILE><XML_REQUEST><USER_ID>USER1</USER_ID><PROCESSOR_ID>AMEX</PROCESSOR_ID>"
    "<MERCH_NUM>9100000001</MERCH_NUM><COMMAND>33</COMMAND></XML_REQUEST></XML_FILE>";

// Plays the payment product: every reading of the pause clock moves time on
// past any pause, so nothing really waits; once our request is on disk the
// product answers after a few more readings.
class SettleRequestTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    folder_.WriteSettings();
    // Terminal 2 maps to processor AMEX and merchant 9100000001, the values in kTwoBySixteen.
    state_.ProcessorIDs = {"", "VISA", "AMEX"};
    state_.MerchantNumbers = {"", "4445550001", "9100000001"};
    state_.SelectedTerminal = 2;
    // Every reading moves now_ on by five seconds and then runs OnClock, so waits end at once and
    // the product gets its turn on each reading.
    SetPauseClockForTesting([this] {
      now_ += std::chrono::seconds(5);
      OnClock();
      return now_;
    });
  }
  void TearDown() override {
    SetPauseClockForTesting(nullptr);
    // Load hands back the same open window, so any window left over is deleted and the next test's
    // Load builds a fresh one.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<frmStatus*>(w) != nullptr) delete w;
    }
    GuiTest::TearDown();
  }
  // Logs each label text once per run of equal texts, and notes whether Close was ever enabled
  // during the wait.
  void OnClock() {
    frmStatus* status = frmStatus::Load(nullptr);
    const std::string text = status->lblStatus()->text().toStdString();
    if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
    close_enabled_while_waiting_ |= status->cmdClose()->isEnabled();
    const std::string request =
        FileExists(folder_.product_dir() + "User1.inx") ? folder_.ReadProductFile("User1.inx") : "";
    // Only a request that starts like XML counts, and an empty answer_ means the product never
    // answers.
    if (request.substr(0, 10) != "<XML_FILE>" || answer_.empty()) return;
    // The answer is written once, on the seventh reading after the request appears. Just before
    // that, stale_answer_seen_ records whether an older User1.oux was still present.
    if (!answered_ && ++readings_after_request_ == 7) {
      stale_answer_seen_ = folder_.ProductFileExists("User1.oux");
      folder_.WriteProductFile("User1.oux", answer_);
      answered_ = true;
    }
  }
  std::string Label() { return frmStatus::Load(nullptr)->lblStatus()->text().toStdString(); }

  testing::ProductFolder folder_;
  RunState state_;
  std::chrono::steady_clock::time_point now_;
  std::string answer_ = "<XML_FILE><AUTH_CODE>Batch Settled</AUTH_CODE></XML_FILE>";
  std::vector<std::string> texts_;
  int readings_after_request_ = 0;
  bool answered_ = false;
  bool stale_answer_seen_ = false;
  bool close_enabled_while_waiting_ = false;
};

TEST_F(SettleRequestTest, RequestHoldsTheEightPiecesPaddedTo256) {
  const std::string request = SettleRequest(state_, 2);
  ASSERT_EQ(std::string_view(kTwoBySixteen).size(), 159u);
  EXPECT_EQ(request, std::string(kTwoBySixteen) + std::string(97, ' '));

  const std::string none = SettleRequest(state_, 0);
  // With terminal 0 both table values are empty, yet the record keeps its full length.
  EXPECT_NE(none.find("<PROCESSOR_ID></PROCESSOR_ID><MERCH_NUM></MERCH_NUM>"), std::string::npos);
  EXPECT_EQ(none.size(), kSettleRecordLength);

  // A 300-character merchant number would overrun the record. It is cut so the record still has
  // kSettleRecordLength bytes, and its last byte is a '9' from that number.
  state_.MerchantNumbers[2] = std::string(300, '9');
  const std::string cut = SettleRequest(state_, 2);
  EXPECT_EQ(cut.size(), kSettleRecordLength);
  EXPECT_EQ(cut.back(), '9');
}

TEST_F(SettleRequestTest, AuthCodeIsTheTextOfTheFirstElement) {
  struct Case {
    const char* answer;
    bool found;
    const char* code;
  };
  // Only the first AUTH_CODE counts, and an empty one is found with empty text. Tags match by
  // exact case. A close tag before the open one, or an open tag never closed, is not found.
  const Case cases[] = {
      {"<X><AUTH_CODE>Batch Settled</AUTH_CODE><AUTH_CODE>2</AUTH_CODE>", true, "Batch Settled"},
      {"<AUTH_CODE></AUTH_CODE>", true, ""},
      {"<auth_code>x</auth_code>", false, ""},
      {"</AUTH_CODE><AUTH_CODE>x", false, ""},
      {"<AUTH_CODE>never closed", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string code = "unchanged";
    EXPECT_EQ(AuthCodeOf(c.answer, &code), c.found);
    if (c.found) {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST_F(SettleRequestTest, ExchangeWritesTheRequestWaitsForTheAnswerAndShowsIt) {
  // A longer request file from before keeps its tail; old answers must go,
  // under whatever letter case they were left.
  const std::string tail = "TAIL-OF-AN-OLDER-FILE";
  // 256 'x' bytes then the tail. The 256-byte request overwrites the start and, since the file is
  // not cut, the tail remains.
  folder_.WriteProductFile("User1.inx", std::string(256, 'x') + tail);
  folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Old</AUTH_CODE>");
  folder_.WriteProductFile("USER1.OUX", "<AUTH_CODE>Older</AUTH_CODE>");

  // With nullptr there is no asking window whose closing could end the wait.
  EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kAnswered);

  EXPECT_FALSE(stale_answer_seen_);
  EXPECT_EQ(folder_.ReadProductFile("User1.inx"), SettleRequest(state_, 2) + tail);
  frmStatus* status = frmStatus::Load(nullptr);
  EXPECT_EQ(status->windowTitle(), "AMEX Settlement Status");
  EXPECT_EQ(Label(), "Batch Settled");
  EXPECT_TRUE(status->cmdClose()->isEnabled());
  EXPECT_FALSE(close_enabled_while_waiting_);
  // The waiting text cycles through three, six and nine dots and back to three, one step per label
  // change.
  const std::vector<std::string> expected_start = {
      "Sending Settlement Command...", "Waiting for Settlement Results...",
      "Waiting for Settlement Results......", "Waiting for Settlement Results.........",
      "Waiting for Settlement Results..."};
  ASSERT_GE(texts_.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(texts_.begin(), texts_.begin() + 5), expected_start);
  // Neither file is removed after the exchange.
  EXPECT_TRUE(folder_.ProductFileExists("User1.oux"));
  EXPECT_FALSE(folder_.ProductFileExists("USER1.OUX"));
}

TEST_F(SettleRequestTest, StaleAnswerThatCannotBeRemovedKeepsTheRequestBack) {
  struct Case {
    const char* name;
    std::string locked;
  } cases[] = {
      {"answer cannot be changed", folder_.product_dir() + "User1.oux"},
      {"folder cannot be changed", folder_.product_dir()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteProductFile("User1.inx", "earlier request");
    folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Old</AUTH_CODE>");
    {
      // Scoped so the lock is undone before the checks and before the next case rewrites the
      // files.
      Undeletable lock(c.locked);
      // Where neither the flag nor chmod can be used, as for root without the flag, the case
      // cannot be set up.
      if (!lock.ok()) GTEST_SKIP() << "cannot make a file undeletable here";
      EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kStaleAnswer);
    }
    EXPECT_EQ(Label(), "Unable to remove the earlier settlement results.");
    EXPECT_TRUE(frmStatus::Load(nullptr)->cmdClose()->isEnabled());
    // The request is not written when the old answer cannot be removed.
    EXPECT_EQ(folder_.ReadProductFile("User1.inx"), "earlier request");
  }
}

TEST_F(SettleRequestTest, OnlyAnAnswerWrittenSinceTheRequestCounts) {
  struct Case {
    const char* name;
    std::chrono::seconds age;  // of the first answer, against the request's time stamp
    const char* shown;
  } cases[] = {
      // Coarse time stamps give an answer the request's own stamp.
      {"same time stamp", std::chrono::seconds(0), "Batch Settled"},
      {"dated before the request", std::chrono::seconds(3600), "Fresh"},
  };
  const std::string request = folder_.product_dir() + "User1.inx";
  const std::string answer = folder_.product_dir() + "User1.oux";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with neither file present.
    DeleteFile(request);
    DeleteFile(answer);
    int readings = 0;
    // This clock replaces the fixture's, so OnClock does not run. On the second reading after the
    // request exists the answer appears, back-dated by age against the request; on the twentieth a
    // fresh answer replaces it.
    SetPauseClockForTesting([&] {
      now_ += std::chrono::seconds(5);
      if (FileExists(request) && ++readings == 2) {
        folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Batch Settled</AUTH_CODE>");
        DateBefore(answer, request, c.age);
      }
      if (readings == 20) folder_.WriteProductFile("User1.oux", "<AUTH_CODE>Fresh</AUTH_CODE>");
      return now_;
    });
    EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kAnswered);
    // With age 0 the equal stamp counts as written since the request, so the first answer shows.
    // An hour older, it is passed over until the fresh one arrives.
    EXPECT_EQ(Label(), c.shown);
  }
}

TEST_F(SettleRequestTest, AnswersWithoutAUsableElementLeaveTheWindowClosable) {
  struct Case {
    std::string answer;
    SettleRequestOutcome outcome;
    std::string label;
  };
  const Case cases[] = {
      {"<AUTH_CODE></AUTH_CODE>", SettleRequestOutcome::kAnswered, ""},
      {"<RESULT>none</RESULT>", SettleRequestOutcome::kAnswerUnusable, "The settlement results could not be read."},
      // Only the first record counts.
      {std::string(250, ' ') + "<AUTH_CODE>late</AUTH_CODE>", SettleRequestOutcome::kAnswerUnusable,
       "The settlement results could not be read."},
  };
  for (const Case& c : cases) {
    // Resets the fixture's product so it answers again, and removes the earlier request so the
    // reading count starts only once the new one is written.
    answer_ = c.answer;
    answered_ = false;
    readings_after_request_ = 0;
    DeleteFile(folder_.product_dir() + "User1.inx");
    EXPECT_EQ(SendSettlementRequest(state_, nullptr), c.outcome);
    EXPECT_EQ(Label(), c.label);
    EXPECT_TRUE(frmStatus::Load(nullptr)->cmdClose()->isEnabled());
  }
}

TEST_F(SettleRequestTest, ASecondRequestWhileOneWaitsIsRefused) {
  std::optional<SettleRequestOutcome> second;
  answer_.clear();  // no answer until the second request has been tried
  // When the first request appears, the file is overwritten and a second send is made from inside
  // the first one's wait. Only then is an answer written for the first.
  SetPauseClockForTesting([this, &second] {
    now_ += std::chrono::seconds(5);
    if (!second && folder_.ProductFileExists("User1.inx")) {
      folder_.WriteProductFile("User1.inx", "overwritten?");
      second = SendSettlementRequest(state_, nullptr);
      folder_.WriteProductFile("User1.oux", "<AUTH_CODE>first</AUTH_CODE>");
    }
    return now_;
  });
  EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kAnswered);
  EXPECT_EQ(second, SettleRequestOutcome::kAlreadyWaiting);
  // The second send wrote nothing, so the overwritten text is still there.
  EXPECT_EQ(folder_.ReadProductFile("User1.inx"), "overwritten?");
  EXPECT_EQ(Label(), "first");
}

TEST_F(SettleRequestTest, ClosingTheAskingWindowEndsTheWait) {
  answer_.clear();  // the product never answers
  QWidget main_window;
  main_window.show();
  SetPauseClockForTesting([&] {
    // Closing the asking window while the request waits ends the wait with kQuit, since the
    // product never answers.
    if (FileExists(folder_.product_dir() + "User1.inx")) main_window.close();
    return now_ += std::chrono::seconds(5);
  });
  EXPECT_EQ(SendSettlementRequest(state_, &main_window), SettleRequestOutcome::kQuit);
  EXPECT_FALSE(folder_.ProductFileExists("User1.oux"));
  EXPECT_TRUE(frmStatus::Load(nullptr)->cmdClose()->isEnabled());
}

TEST_F(SettleRequestTest, UnwritableRequestIsReported) {
  const std::string dir = folder_.product_dir() + "User1.inx";
  // A folder at the request's path makes the write fail.
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kNotWritten);
  EXPECT_EQ(Label(), "Unable to write the settlement request.");
  EXPECT_TRUE(frmStatus::Load(nullptr)->cmdClose()->isEnabled());
}

TEST_F(SettleRequestTest, RequestIsNotWrittenThroughALinkOutOfTheFolder) {
  testing::TempDir outside;
  const std::string victim = outside.Write("victim", std::string(300, 'v'));
  // The request path is a link to a 300-byte file outside the product folder.
  ASSERT_EQ(::symlink(victim.c_str(), (folder_.product_dir() + "User1.inx").c_str()), 0);
  EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kNotWritten);
  // The file the link points to is unchanged.
  EXPECT_EQ(outside.Read("victim"), std::string(300, 'v'));
}

TEST_F(SettleRequestTest, StatusWindowKeepsItsCloseBoxWhileWaitingAndComesBackFreshAfterClose) {
  frmStatus* status = frmStatus::Load(nullptr);
  EXPECT_EQ(status->windowTitle(), "Status");
  EXPECT_EQ(Label(), "Status");
  status->show();
  // With Close disabled the close box is refused, and Load keeps returning the same window.
  status->cmdClose()->setEnabled(false);
  EXPECT_FALSE(status->close());
  EXPECT_EQ(frmStatus::Load(nullptr), status);
  status->setWindowTitle("changed");
  status->cmdClose()->setEnabled(true);
  // Clicking an enabled Close ends this window, so the next Load builds one with the default
  // title.
  testing::Click(status, "cmdClose");
  frmStatus* fresh = frmStatus::Load(nullptr);
  EXPECT_NE(fresh, status);
  EXPECT_EQ(fresh->windowTitle(), "Status");
}

TEST_F(SettleRequestTest, TheAnswerShowsAsPlainRecordText) {
  // Markup inside the code element, plus a single byte 0xC9 that is not valid UTF-8 on its own.
  answer_ = "<AUTH_CODE><b>OK</b><img src=x> CAF\xC9</AUTH_CODE>";
  EXPECT_EQ(SendSettlementRequest(state_, nullptr), SettleRequestOutcome::kAnswered);
  QLabel* label = frmStatus::Load(nullptr)->lblStatus();
  // The tags come through as text, and the byte shows as U+00C9, as if each byte were one Latin-1
  // character.
  EXPECT_EQ(label->text(), QString::fromUtf8("<b>OK</b><img src=x> CAF\u00C9"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace pellmark
