// Corvane: the settlement batch utility.
#include <QApplication>

#include "platform/process_hardening.h"
#include "settlement/run_state.h"
#include "workbench/frm_file.h"

int main(int argc, char** argv) {
  // Before any setting is read or key loaded.
  pellmark::HardenProcess();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pellmark Utility");
  pellmark::RunState state;
  pellmark::frmFile window(state);
  window.Form_Load();
  window.show();
  return QApplication::exec();
}
