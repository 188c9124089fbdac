/*
 * Tests for the small UI seams: message boxes that are recorded and answered without a user, a
 * real box measured against its title, the hardening report, a pause driven by a fake clock,
 * window centering, and a few one-line window procedures. The answer queue, box expectations and
 * the record of shown boxes come from the GuiTest fixture. Each test leaves any seam it replaced
 * as it found it.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/redraw_guard.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

// Adds nothing: Answer, ExpectBox, TakeShown and the testing mode all come from GuiTest.
class UiSeamsTest : public testing::GuiTest {};

TEST_F(UiSeamsTest, MessageBoxRecordsAndAnswers) {
  // The queued answer is consumed by the next box, so question returns No without a user.
  Answer(MessageBox::No);
  EXPECT_EQ(MessageBox::question(nullptr, "Database Update", "Sure?"), MessageBox::No);
  ExpectBox();
  // No answer is queued for this box, and the test expects Ok back from an Ok and Cancel box.
  EXPECT_EQ(MessageBox::critical(nullptr, "Attention!", "Bad", MessageBox::Ok | MessageBox::Cancel), MessageBox::Ok);
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Database Update");
  EXPECT_EQ(shown[0].icon, MessageBox::Icon::Question);
  // question was called without buttons, so the recorded Yes and No pair is its default.
  EXPECT_EQ(shown[0].buttons, MessageBox::Yes | MessageBox::No);
  EXPECT_EQ(shown[1].text, "Bad");
  EXPECT_EQ(shown[1].icon, MessageBox::Icon::Critical);
}

TEST_F(UiSeamsTest, UnexpectedBoxIsReported) {
  std::vector<QString> unexpected;
  MessageBox::setUnexpectedHandler([&](const MessageBox::Shown& s) { unexpected.push_back(s.text); });
  // No ExpectBox came first, so the box goes to the handler as unexpected, yet the call still
  // returns Yes.
  EXPECT_EQ(MessageBox::plain(nullptr, "Problem", "Nothing", MessageBox::Yes | MessageBox::No), MessageBox::Yes);
  EXPECT_EQ(unexpected, std::vector<QString>{"Nothing"});
}

// A window manager cuts a title that does not fit beside its title bar's
// icon and buttons, so a short message must not make its box narrow.
TEST_F(UiSeamsTest, MessageBoxIsWideEnoughForItsTitle) {
  // Real boxes are shown here, so each one must be found and closed from inside its own event
  // loop.
  MessageBox::setTesting(false);
  struct Case {
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {"File Does Not Exist Error", "This file no longer exists."},
      {"Amex Submission Status", "Sent."},
      {"Recordset Error", "There are no records available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    int width = 0;
    int needed = 0;
    // A zero-delay timer first runs once critical has entered the box's modal loop, so the active
    // modal widget is the box.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // The caption in a bold title font, beside an icon and three buttons
      // each at least a line and a half square.
      QFont bold = QApplication::font("QMdiSubWindowTitleBar");
      bold.setBold(true);
      const QFontMetrics metrics(bold);
      // The icon and three buttons take four squares of a line and a half each, so 4 × 1.5 = 6
      // line heights beside the caption.
      needed = metrics.horizontalAdvance(QString::fromLatin1(c.title)) + 6 * metrics.height();
      width = box->width();
      // Ends the modal loop; without it critical would never return and the test would hang.
      box->done(QMessageBox::Ok);
    });
    MessageBox::critical(nullptr, c.title, c.text);
    EXPECT_GE(width, needed);
    // If the timer never ran, width and needed both stay 0 and the check above passes; this
    // catches that case.
    EXPECT_GT(width, 0);
  }
}

TEST_F(UiSeamsTest, FailedHardeningIsReportedAndEndsTheProgram) {
  // A process that was hardened is allowed to go on and shows no box.
  EXPECT_TRUE(ReportHardening(true, "Pellmark Utility"));
  EXPECT_TRUE(TakeShown().empty());
  ExpectBox();
  EXPECT_FALSE(ReportHardening(false, "Pellmark Utility"));
  EXPECT_TRUE(testing::OneBox(TakeShown(), "Pellmark Utility", kHardeningFailedText, MessageBox::Icon::Critical,
                              MessageBox::Ok));
}

// The first reading is the start. The readings after it are 400, 800, 1200, 1600 and 2000 ms
// later, so Pause must end at the first reading that is not short of 2 s.
TEST_F(UiSeamsTest, PauseWaitsForTheClockAcrossMidnight) {
  // The clock steps 400 ms per reading; midnight means nothing to a steady clock.
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(24) - std::chrono::seconds(1));
  int readings = 0;
  SetPauseClockForTesting([&] {
    ++readings;
    now += std::chrono::milliseconds(400);
    return now;
  });
  Pause(2);
  // Restores the real clock for later tests.
  SetPauseClockForTesting(nullptr);
  EXPECT_EQ(readings, 6);  // start + five steps reach 2 s
}

TEST_F(UiSeamsTest, CenterFormPutsMiddleOnScreenMiddle) {
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (QSize size : {QSize(200, 100), QSize(screen.width() + 200, screen.height() + 100)}) {
    QWidget window;
    window.resize(size);
    CenterForm(&window);
    // Dividing by 4 lets the two centres differ by a few pixels of rounding. The window larger
    // than the screen must still be centred, not pinned to the screen's corner.
    EXPECT_EQ(window.frameGeometry().center().x() / 4, screen.center().x() / 4) << size.width();
    EXPECT_EQ(window.frameGeometry().center().y() / 4, screen.center().y() / 4);
  }
}

TEST_F(UiSeamsTest, SmallWindowProcedures) {
  QLineEdit box("folder");
  SelectAllText(&box);
  EXPECT_EQ(box.selectedText(), "folder");

  FileDialog::setNextAnswer("");
  EXPECT_EQ(BrowseForFolder(nullptr, "Choose Folder to Browse"), "");
  EXPECT_EQ(FileDialog::lastCaption(), "Choose Folder to Browse");

  auto* window = new QWidget;
  // A widget without a parent is its own window, so it counts as loaded. A child widget does not.
  EXPECT_TRUE(IsFormLoaded(window));
  delete window;
  QWidget child_owner;
  QWidget* child = new QWidget(&child_owner);
  EXPECT_FALSE(IsFormLoaded(child));

  {
    RedrawGuard guard(&child_owner);
    EXPECT_FALSE(child_owner.updatesEnabled());
  }
  EXPECT_TRUE(child_owner.updatesEnabled());
  // At 96 logical dpi there are 15 twips per pixel, so 120 → 8, 240 → 16, 2055 → 137 and 2790 →
  // 186.
  EXPECT_EQ(TwipsRect(120, 240, 2055, 2790), QRect(8, 16, 137, 186));
}

}  // namespace
}  // namespace pellmark
