// WinInet: the dial-up connection over which the Amex host is reached. It
// dials a phonebook entry unattended, explains a failed dial through the
// message sink, and hangs the line up again. At most one connection is held.
#ifndef PELLMARK_AMEX_CORE_WIN_INET_H_
#define PELLMARK_AMEX_CORE_WIN_INET_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "amex/core/user_message.h"
#include "platform/dialup.h"

namespace pellmark {

// The box that explains dial error `code` (non-zero).
UserMessage DialErrorMessage(int32_t code);

class WinInet {
 public:
  // `backend` must outlive the object; `sink` receives the dial error boxes.
  WinInet(DialupBackend& backend, MessageSink sink);
  // Hangs up a held connection when DisconnectOnTerminate() is set.
  ~WinInet();
  WinInet(const WinInet&) = delete;
  WinInet& operator=(const WinInet&) = delete;

  // Dials entry `sDUN`: 0 on success (ConnectionMade is raised), the error
  // code after a failure (its box already handed to the sink), or -1 without
  // dialing when a connection is held while remote access reports one.
  int32_t StartDUN(uintptr_t hwnd, const std::string& sDUN);
  // Hangs up the held connection and returns the backend's result, raising
  // ConnectionClosed; -1 when no connection is held.
  int32_t HangUp();
  // Whether remote access reports an active connection.
  bool Connected() const;
  bool DisconnectOnTerminate() const { return DisconnectOnTerminate_; }
  void setDisconnectOnTerminate(bool v) { DisconnectOnTerminate_ = v; }
  // Replaces `sDunList` with the phonebook's entry names.
  void ListDUNs(std::vector<std::string>& sDunList) const;

  // Events; nothing is raised while they are empty.
  std::function<void()> ConnectionMade;
  std::function<void()> ConnectionClosed;

 private:
  DialupBackend& backend_;
  MessageSink sink_;
  uint32_t connection_ = 0;
  bool DisconnectOnTerminate_ = false;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_WIN_INET_H_
