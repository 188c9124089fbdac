// Support for tests that drive real windows on Qt's offscreen platform: one
// QApplication for the test run, widgets found by objectName, and the message
// box and file dialog seams switched into testing mode.
#ifndef PELLMARK_TESTING_GUI_GUI_TEST_H_
#define PELLMARK_TESTING_GUI_GUI_TEST_H_

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/message_box.h"

namespace pellmark::testing {

// Creates the application object once (offscreen platform) and returns it.
void EnsureApplication();

// Base fixture for window tests: message boxes are recorded, never shown; a
// box the test did not queue an answer for fails the test, and so does a
// queued answer left unused.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Queues `answer` for the next message box.
  void Answer(MessageBox::Button answer);
  // Boxes shown since the last call (title, text, icon, buttons).
  std::vector<MessageBox::Shown> TakeShown();
  // Marks the next box as expected: answered with its default button.
  void ExpectBox() { Answer(MessageBox::NoButton); }
};

// True when `shown` holds exactly one box, with this title, text and icon,
// and these buttons when they are given; otherwise says what was shown.
::testing::AssertionResult OneBox(const std::vector<MessageBox::Shown>& shown, const QString& title,
                                  const QString& text, MessageBox::Icon icon,
                                  std::optional<MessageBox::Buttons> buttons = std::nullopt);

// The child of `root` named `name` (fails the test when missing).
template <typename T>
T* Find(QWidget* root, const char* name) {
  T* child = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << "no widget named " << name;
  return child;
}

// Clicks `name` with the left mouse button (fails when missing or disabled).
void Click(QWidget* root, const char* name);

// Text of a label, and the lines of a list, as std::string.
std::string LabelText(QWidget* root, const char* name);
std::vector<std::string> ListLines(QWidget* root, const char* name);
bool IsEnabled(QWidget* root, const char* name);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_GUI_GUI_TEST_H_
