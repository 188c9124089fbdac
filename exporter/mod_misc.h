// Skelmet's start-up and shutdown. The program owns one modMisc: it holds the
// export engine and the main window for the run. Main makes the user accept
// the terms, reads the settings and places and shows the main window;
// closing the main window runs SaveSettings.
#ifndef PELLMARK_EXPORTER_MOD_MISC_H_
#define PELLMARK_EXPORTER_MOD_MISC_H_

#include <memory>
#include <string>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"

namespace pellmark {

class frmMain;

class modMisc {
 public:
  // `card` must outlive this object. `app_folder` is the program folder (the
  // settings file lies there); `today` gives the current date.
  modMisc(CardData& card, std::string app_folder, clsSystem::Clock today = {});
  ~modMisc();
  modMisc(const modMisc&) = delete;
  modMisc& operator=(const modMisc&) = delete;

  // Start-up. False when the user declined the terms: then no other window
  // was shown and no setting was read or written, and the program ends.
  // True once the main window is shown.
  bool Main();

  // Writes every setting (the main window's place included). Always true,
  // also when a key cannot be written.
  bool SaveSettings();

  clsSystem& gSystem() { return *gSystem_; }
  // The main window, or nullptr before the terms were accepted.
  frmMain* MainForm() { return main_.get(); }

 private:
  CardData& card_;
  std::unique_ptr<clsSystem> gSystem_;
  std::unique_ptr<frmMain> main_;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_MOD_MISC_H_
