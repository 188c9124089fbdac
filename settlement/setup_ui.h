// What the setup records need from the window side, which the settlement
// layer cannot reach itself (it knows no windows). The program's main window
// fills these in when it loads; until then a record that needs one reports a
// failure instead.
#ifndef PELLMARK_SETTLEMENT_SETUP_UI_H_
#define PELLMARK_SETTLEMENT_SETUP_UI_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pellmark {

class TlrAmexSettleSetup;

struct SetupUi {
  // Shows a message box with the critical icon, `text`, `title` and an OK
  // button, and returns when the user closed it.
  std::function<void(const std::string& title, const std::string& text)> critical;
  // Opens the Amex settings editor for `setup` and terminal `index`, modal
  // when `modal`. An editor already open takes `setup` and `index` and
  // stays as it is. False when it could not be opened.
  std::function<bool(std::shared_ptr<TlrAmexSettleSetup> setup, int16_t index, bool modal)> show_amex_settle_setup;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETUP_UI_H_
