// A message box that the Amex logic asks the window side to show. The logic
// never shows one itself: it hands the box to a MessageSink, and the window
// shows it through the program's message box seam, in the order given.
#ifndef PELLMARK_AMEX_CORE_USER_MESSAGE_H_
#define PELLMARK_AMEX_CORE_USER_MESSAGE_H_

#include <functional>
#include <string>

namespace pellmark {

struct UserMessage {
  enum Icon { kNoIcon, kCritical };
  std::string text;
  std::string title;
  Icon icon = kNoIcon;  // every box has just an OK button
  bool operator==(const UserMessage&) const = default;
};

using MessageSink = std::function<void(const UserMessage&)>;

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_USER_MESSAGE_H_
