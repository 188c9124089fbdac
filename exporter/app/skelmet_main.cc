// Skelmet: lists the transactions of a Tillora database and exports the
// chosen ones to an enciphered Wexlow file.
#include <QApplication>

#include "cardprotect/card_data.h"
#include "exporter/frm_about.h"
#include "exporter/mod_misc.h"
#include "platform/folders.h"
#include "platform/process_hardening.h"
#include "ui/shared_procedures.h"

int main(int argc, char** argv) {
  // Before any setting is read or key loaded.
  const bool hardened = pellmark::HardenProcess();
  QApplication app(argc, argv);
  QApplication::setApplicationName(pellmark::kSkelmetAppTitle);
  if (!pellmark::ReportHardening(hardened, QApplication::applicationName())) return 1;
  pellmark::CardData card;
  pellmark::modMisc program(card, pellmark::WithTrailingSlash(pellmark::ProgramFolder()));
  // Declining the terms ends the run before anything is read or written.
  if (!program.Main()) return 0;
  return QApplication::exec();
}
