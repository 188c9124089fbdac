/*
 * Sets up one offscreen QApplication for the test run and a fixture that keeps MessageBox in
 * testing mode for each test: SetUp makes a box with no queued answer a test failure, and TearDown
 * checks that every queued answer was used. The helpers find widgets by objectName through Find,
 * which already records a failure for a missing name.
 */
#include "testing/gui/gui_test.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>

// Caches that font and bus libraries keep for the whole process are not leaks
// of ours; LeakSanitizer reads this when the window tests end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }

namespace pellmark::testing {

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // argc and argv are static because QApplication keeps referring to them for its whole life; the
  // application object is never deleted and lasts until the process ends.
  static int argc = 1;
  static char name[] = "pellmark-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void GuiTest::SetUp() {
  EnsureApplication();
  MessageBox::setTesting(true);
  MessageBox::setUnexpectedHandler([](const MessageBox::Shown& shown) {
    ADD_FAILURE() << "unexpected message box \"" << shown.title.toStdString() << "\": "
                  << shown.text.toStdString();
  });
}

void GuiTest::TearDown() {
  EXPECT_EQ(MessageBox::pendingAnswers(), 0u) << "a queued message box answer was not used";
  MessageBox::setUnexpectedHandler(nullptr);
  MessageBox::setTesting(false);
}

void GuiTest::Answer(MessageBox::Button answer) { MessageBox::setNextAnswer(answer); }

std::vector<MessageBox::Shown> GuiTest::TakeShown() { return MessageBox::takeShown(); }

::testing::AssertionResult OneBox(const std::vector<MessageBox::Shown>& shown, const QString& title,
                                  const QString& text, MessageBox::Icon icon,
                                  std::optional<MessageBox::Buttons> buttons) {
  auto result = shown.size() == 1 && shown[0].title == title && shown[0].text == text && shown[0].icon == icon &&
                        (!buttons || shown[0].buttons == *buttons)
                    ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure();
  if (result) return result;
  // Reached only on a mismatch: the message gives the wanted box, with buttons -1 when none were
  // given, then every box shown, one per line.
  result << "wanted one box \"" << title.toStdString() << "\": " << text.toStdString() << " (icon "
         << static_cast<int>(icon) << ", buttons " << (buttons ? *buttons : -1) << "); shown " << shown.size() << ":";
  for (const MessageBox::Shown& box : shown) {
    result << "\n  \"" << box.title.toStdString() << "\": " << box.text.toStdString() << " (icon "
           << static_cast<int>(box.icon) << ", buttons " << box.buttons << ")";
  }
  return result;
}

void Click(QWidget* root, const char* name) {
  auto* widget = Find<QWidget>(root, name);
  // ASSERT returns from Click alone, not from the test, so a missing or disabled widget is never
  // clicked but the test goes on.
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->isEnabled()) << name << " is disabled";
  QTest::mouseClick(widget, Qt::LeftButton);
}

std::string LabelText(QWidget* root, const char* name) {
  auto* label = Find<QLabel>(root, name);
  // Find has already recorded the failure; "<missing>" keeps the returned text from matching a
  // real label.
  return label == nullptr ? "<missing>" : label->text().toStdString();
}

std::vector<std::string> ListLines(QWidget* root, const char* name) {
  std::vector<std::string> lines;
  // A missing list yields no lines, besides the failure Find records.
  if (auto* list = Find<QListWidget>(root, name)) {
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  }
  return lines;
}

bool IsEnabled(QWidget* root, const char* name) {
  auto* widget = Find<QWidget>(root, name);
  return widget != nullptr && widget->isEnabled();
}

}  // namespace pellmark::testing
