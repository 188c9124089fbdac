/*
 * Shows modal boxes through QMessageBox, or, in testing mode, records each request and answers it
 * from a queue without showing anything. One ordered table maps the button flags to Qt's standard
 * buttons. It fixes the order in which buttons are added and which offered button is the default.
 * A QMessageBox subclass widens the box on each sizing event so its title fits.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace pellmark {
namespace {

// Process-wide, created on first use by Testing(). The handler survives setTesting.
struct TestingState {
  bool on = false;
  std::deque<MessageBox::Button> answers;
  std::vector<MessageBox::Shown> shown;
  std::function<void(const MessageBox::Shown&)> unexpected;
};

TestingState& Testing() {
  static TestingState state;
  return state;
}

// The order decides the default: DefaultButton picks the first flag present, so Yes|No gives Yes
// and Cancel|Retry gives Cancel.
constexpr std::pair<MessageBox::Button, QMessageBox::StandardButton> kButtons[] = {
    {MessageBox::Ok, QMessageBox::Ok},       {MessageBox::Cancel, QMessageBox::Cancel},
    {MessageBox::Yes, QMessageBox::Yes},     {MessageBox::No, QMessageBox::No},
    {MessageBox::Retry, QMessageBox::Retry}, {MessageBox::Abort, QMessageBox::Abort},
    {MessageBox::Ignore, QMessageBox::Ignore},
};

MessageBox::Button DefaultButton(MessageBox::Buttons buttons) {
  for (auto [ours, theirs] : kButtons) {
    if (buttons & ours) return ours;
  }
  // No known flag, or none at all, falls back to Ok.
  return MessageBox::Ok;
}

QMessageBox::StandardButton ToQt(MessageBox::Button button) {
  for (auto [ours, theirs] : kButtons) {
    if (ours == button) return theirs;
  }
  return QMessageBox::Ok;
}

// Qt sizes a box for its text, with a little room for its title; a window
// manager's title bar also holds the window's icon and up to three buttons,
// and cuts a title it cannot fit beside them.
class TitledMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* event) override {
    // The base runs first, so the title fit sees the size Qt has just chosen.
    const bool handled = QMessageBox::event(event);
    // The events on which Qt sizes the box anew.
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::LayoutRequest:
      case QEvent::FontChange:
      case QEvent::StyleChange:
        FitTitle();
        break;
      default:
        break;
    }
    return handled;
  }

 private:
  void FitTitle() {
    // The title font is taken as the MDI title-bar font, in bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Eight line heights are added as room for the icon and title-bar buttons.
    int wanted = metrics.horizontalAdvance(windowTitle()) + 8 * metrics.height();
    if (const QScreen* on = screen()) wanted = std::min(wanted, on->availableGeometry().width());
    // The box is only widened, never narrowed, and never past the screen's available width.
    if (width() >= wanted) return;
    // With height-for-width, the height is worked out anew for the wider box; otherwise it keeps
    // its current height.
    const int height = layout() != nullptr && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                                            : this->height();
    setFixedSize(wanted, height);
  }
};

QMessageBox::Icon ToQt(MessageBox::Icon icon) {
  switch (icon) {
    case MessageBox::Icon::Critical: return QMessageBox::Critical;
    case MessageBox::Icon::Question: return QMessageBox::Question;
    // Exclamation maps to Qt's Warning icon; None falls through to NoIcon.
    case MessageBox::Icon::Exclamation: return QMessageBox::Warning;
    case MessageBox::Icon::Information: return QMessageBox::Information;
    case MessageBox::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageBox::Button MessageBox::show(QWidget* parent, Icon icon, const QString& title, const QString& text,
                                    Buttons buttons) {
  TestingState& t = Testing();
  if (t.on) {
    // The answer starts as the default button.
    Shown shown{title, text, icon, buttons, DefaultButton(buttons)};
    if (t.answers.empty()) {
      // With the queue empty, the handler is told and the default answer stands.
      if (t.unexpected) t.unexpected(shown);
    } else {
      // A queued NoButton only marks the box as expected.
      if (t.answers.front() != NoButton) shown.answer = t.answers.front();
      t.answers.pop_front();
    }
    // Each call is recorded, expected or not.
    t.shown.push_back(shown);
    return shown.answer;
  }
  TitledMessageBox box(ToQt(icon), title, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);  // texts may quote file contents
  for (auto [ours, theirs] : kButtons) {
    // Buttons are added in table order, whatever order the flags were combined in.
    if (buttons & ours) box.addButton(theirs);
  }
  box.setDefaultButton(ToQt(DefaultButton(buttons)));
  int pressed = box.exec();
  for (auto [ours, theirs] : kButtons) {
    if (pressed == theirs) return ours;
  }
  // A result matching no offered button, as when the box is closed, gives Cancel if it was
  // offered, else the default.
  return (buttons & Cancel) ? Cancel : DefaultButton(buttons);
}

MessageBox::Button MessageBox::critical(QWidget* p, const QString& title, const QString& text, Buttons b) {
  return show(p, Icon::Critical, title, text, b);
}
MessageBox::Button MessageBox::question(QWidget* p, const QString& title, const QString& text, Buttons b) {
  return show(p, Icon::Question, title, text, b);
}
MessageBox::Button MessageBox::exclamation(QWidget* p, const QString& title, const QString& text, Buttons b) {
  return show(p, Icon::Exclamation, title, text, b);
}
MessageBox::Button MessageBox::information(QWidget* p, const QString& title, const QString& text, Buttons b) {
  return show(p, Icon::Information, title, text, b);
}
MessageBox::Button MessageBox::plain(QWidget* p, const QString& title, const QString& text, Buttons b) {
  return show(p, Icon::None, title, text, b);
}

void MessageBox::setTesting(bool on) {
  TestingState& t = Testing();
  t.on = on;
  // Switching either way drops queued answers and the record.
  t.answers.clear();
  t.shown.clear();
}

void MessageBox::setNextAnswer(Button answer) { Testing().answers.push_back(answer); }

void MessageBox::setUnexpectedHandler(std::function<void(const Shown&)> handler) {
  Testing().unexpected = std::move(handler);
}

std::vector<MessageBox::Shown> MessageBox::takeShown() {
  std::vector<Shown> shown;
  // Hands over the record and leaves it empty.
  shown.swap(Testing().shown);
  return shown;
}

size_t MessageBox::pendingAnswers() { return Testing().answers.size(); }

}  // namespace pellmark
