// Corvane: the settlement batch utility.
#include <QApplication>

#include "platform/process_hardening.h"
#include "settlement/run_state.h"
#include "ui/shared_procedures.h"
#include "workbench/frm_file.h"

int main(int argc, char** argv) {
  // Before any setting is read or key loaded.
  const bool hardened = pellmark::HardenProcess();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pellmark Utility");
  if (!pellmark::ReportHardening(hardened, QApplication::applicationName())) return 1;
  pellmark::RunState state;
  pellmark::frmFile window(state);
  window.Form_Load();
  window.show();
  return QApplication::exec();
}
