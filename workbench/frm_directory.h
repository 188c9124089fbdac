// "Change Directory": edits the one setting, the payment product's folder.
// OK stores it; the main window's re-listing then reads it.
#ifndef PELLMARK_WORKBENCH_FRM_DIRECTORY_H_
#define PELLMARK_WORKBENCH_FRM_DIRECTORY_H_

#include <QDialog>

#include "settlement/run_state.h"

class QLineEdit;

namespace pellmark {

class frmDirectory : public QDialog {
  Q_OBJECT

 public:
  // Loads: shows `state`'s ProductPath and centres itself.
  explicit frmDirectory(RunState& state, QWidget* parent = nullptr);

  void cmdBrowse_Click();
  void cmdOK_Click();
  void cmdCancel_Click();

 private:
  RunState& state_;
  QLineEdit* txtDirectory_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_FRM_DIRECTORY_H_
