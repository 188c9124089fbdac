// Corvane: the settlement batch utility.
#include <QApplication>

#include "settlement/run_state.h"
#include "workbench/frm_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pellmark Utility");
  pellmark::RunState state;
  pellmark::frmFile window(state);
  window.Form_Load();
  window.show();
  return QApplication::exec();
}
