// Dial-up networking behind a backend seam. A dial takes a phonebook entry
// name and gives a connection handle or a remote-access error code (0 is
// success). The default backend runs no command: hosts are reached over IP,
// so every entry counts as a link that is already there, and there is no
// phonebook to list and no remote-access state to report.
#ifndef PELLMARK_PLATFORM_DIALUP_H_
#define PELLMARK_PLATFORM_DIALUP_H_

#include <cstdint>
#include <string>
#include <vector>

namespace pellmark {

class DialupBackend {
 public:
  virtual ~DialupBackend() = default;
  // Dials `entry` unattended with `parent_window` as the owner of any dialog.
  // 0 with *connection set (non-zero), or the error code.
  virtual int32_t Dial(uintptr_t parent_window, const std::string& entry, uint32_t* connection) = 0;
  // Hangs up `connection`; 0 on success.
  virtual int32_t HangUp(uint32_t connection) = 0;
  // Whether remote access reports an active connection.
  virtual bool RemoteConnectionActive() = 0;
  // Names of the phonebook entries.
  virtual std::vector<std::string> PhonebookEntries() = 0;
};

// The backend of this platform (see above). Lives for the whole run.
DialupBackend& DefaultDialupBackend();

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_DIALUP_H_
