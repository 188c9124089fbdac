/*
 * Dials and hangs up the Amex connection through a DialupBackend, keeping the backend's handle in
 * connection_, where 0 means none is held. A failed dial becomes a critical message box from
 * DialErrorMessage, handed to the sink. ConnectionMade is raised only after a successful dial, and
 * ConnectionClosed only after a hang-up.
 */
#include "amex/core/win_inet.h"

#include <utility>

namespace pellmark {
namespace {

struct DialError {
  int32_t code;
  const char* first;
  const char* second;  // "" when the box has one line
  const char* title;
};

constexpr DialError kDialErrors[] = {
    {631, "Connection Cancelled by user", "", "Connection Cancelled"},
    {666, "Modem not functioning", "Please check modem settings and try again.", "Modem Function Error"},
    {668, "Connection Dropped", "Please check modem settings and try again.", "Connection Error"},
    {676, "The line is busy", "Please try again later.", "Line Busy Error"},
    {678, "There is no answer", "Please try again later.", "No Answer Error"},
    {680, "No Dialtone", "Please check modem settings and try again.", "No Dialtone Error"},
    {691, "Please make sure Username and Passowrd", "are correct and try again.", "Invalid Login Error"},
};
constexpr DialError kOtherDialError = {0, "Please check phone number, username, and password", "and try again.",
                                       "Dial-up Amex"};

}  // namespace

UserMessage DialErrorMessage(int32_t code) {
  const DialError* error = &kOtherDialError;
  for (const DialError& e : kDialErrors) {
    if (e.code == code) error = &e;
  }
  // For 676 the text is "Error #676", a blank line, "The line is busy", then "Please try again
  // later."; a code missing from the table gets the general lines and the title "Dial-up Amex".
  std::string text = "Error #" + std::to_string(code) + "\r\n\r\n" + error->first;
  if (*error->second != '\0') text += std::string("\r\n") + error->second;
  return UserMessage{text, error->title, UserMessage::kCritical};
}

WinInet::WinInet(DialupBackend& backend, MessageSink sink) : backend_(backend), sink_(std::move(sink)) {}

WinInet::~WinInet() {
  if (DisconnectOnTerminate_ && connection_ != 0) backend_.HangUp(connection_);
}

int32_t WinInet::StartDUN(uintptr_t hwnd, const std::string& sDUN) {
  // Both tests must hold for -1: a held handle while remote access reports no connection lets the
  // dial go ahead.
  if (Connected() && connection_ != 0) return -1;
  int32_t rc = backend_.Dial(hwnd, sDUN, &connection_);
  if (rc == 0) {
    if (ConnectionMade) ConnectionMade();
    return 0;
  }
  if (sink_) sink_(DialErrorMessage(rc));
  // After a failure the handle is cleared, so HangUp returns -1 and the destructor hangs nothing
  // up.
  connection_ = 0;
  return rc;
}

int32_t WinInet::HangUp() {
  if (connection_ == 0) return -1;
  int32_t rc = backend_.HangUp(connection_);
  // The handle is cleared before ConnectionClosed runs, so a handler already sees no held
  // connection.
  connection_ = 0;
  if (ConnectionClosed) ConnectionClosed();
  return rc;
}

bool WinInet::Connected() const { return backend_.RemoteConnectionActive(); }

void WinInet::ListDUNs(std::vector<std::string>& sDunList) const {
  sDunList = backend_.PhonebookEntries();
}

}  // namespace pellmark
