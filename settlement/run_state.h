// Corvane's run state: what the windows share for the whole run. Created
// empty at start, handed to every window that uses it, lost at exit.
#ifndef PELLMARK_SETTLEMENT_RUN_STATE_H_
#define PELLMARK_SETTLEMENT_RUN_STATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cardprotect/card_data.h"
#include "settlement/credit_setup.h"
#include "settlement/setup_ui.h"

namespace pellmark {

struct RunState {
  // Folder of the payment product's files, ending in "/".
  std::string ProductPath;
  // Full path and processor code of the batch file being worked on
  // ("AMEX" for an Amex file).
  std::string CurrentBatchFile;
  std::string CurrentProcessor;

  // Terminals of "TID.TLR", 1-based; entry 0 of each table stays empty.
  int32_t TerminalCount = 0;
  std::vector<std::string> ProcessorIDs = std::vector<std::string>(1);
  std::vector<std::string> MerchantNumbers = std::vector<std::string>(1);
  // The chosen terminal, 1-based; 0 means none.
  int32_t SelectedTerminal = 0;

  // The shared processor setup object, holder of the chosen terminal's Amex
  // dial-up and settlement records: created by InitEncryption, replaced when
  // a terminal is chosen.
  std::shared_ptr<TlrCreditSetup> gCreditSetup;

  // The message box and editor the setup records open, given by the window
  // side.
  SetupUi setup_ui;

  // The one card-data cipher and key manager of the run (gEncrypt, gKeyManager),
  // created on first use.
  CardData& card_data() {
    if (!card_data_) card_data_ = std::make_unique<CardData>();
    return *card_data_;
  }

 private:
  std::unique_ptr<CardData> card_data_;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_RUN_STATE_H_
