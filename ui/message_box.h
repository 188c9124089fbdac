// The one way windows show modal message boxes. Each call names its icon kind
// and returns the button pressed. Tests switch the class into testing mode,
// queue answers and read back what would have been shown, so windows run
// headless.
#ifndef PELLMARK_UI_MESSAGE_BOX_H_
#define PELLMARK_UI_MESSAGE_BOX_H_

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace pellmark {

class MessageBox {
 public:
  enum Button : int {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Retry = 0x10,
    Abort = 0x20,
    Ignore = 0x40,
  };
  using Buttons = int;
  enum class Icon { None, Critical, Question, Exclamation, Information };

  struct Shown {
    QString title;
    QString text;
    Icon icon;
    Buttons buttons;
    Button answer;
  };

  // Each shows a modal box with the icon named and the buttons given; the
  // first of `buttons` (in the order above) is the default. Returns the button
  // pressed (closing the box counts as Cancel when offered, else the default).
  static Button critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);
  static Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Yes | No);
  static Button exclamation(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);
  static Button information(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);
  static Button plain(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);

  // Testing mode: no box is shown. Each call is recorded and answered with the
  // next queued answer; a call with no answer queued is answered with the
  // default button and reported to the unexpected-box handler.
  static void setTesting(bool on);
  static void setNextAnswer(Button answer);
  static void setUnexpectedHandler(std::function<void(const Shown&)> handler);
  static std::vector<Shown> takeShown();
  static size_t pendingAnswers();

 private:
  static Button show(QWidget* parent, Icon icon, const QString& title, const QString& text, Buttons buttons);
};

}  // namespace pellmark

#endif  // PELLMARK_UI_MESSAGE_BOX_H_
