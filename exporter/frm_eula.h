// The terms-of-use dialog "EULA" that Skelmet shows at every start. Choosing
// the first option accepts (the dialog closes and start-up goes on); the
// second declines, and the program must end without reading or writing any
// setting. There is no OK button: a choice acts at once.
#ifndef PELLMARK_EXPORTER_FRM_EULA_H_
#define PELLMARK_EXPORTER_FRM_EULA_H_

#include <QDialog>

class QLabel;
class QRadioButton;
class QTextEdit;

namespace pellmark {

class frmEula : public QDialog {
  Q_OBJECT

 public:
  explicit frmEula(QWidget* parent = nullptr);

  // Sets the warning and option captions and centres the dialog on the screen.
  void Form_Load();
  // 1 accepts, 2 declines.
  void optEula_Click(int Index);

  // True only after the first option was chosen. Closing the dialog any
  // other way (close box, Escape) leaves the terms unaccepted.
  bool Accepted() const { return accepted_; }

 private:
  bool accepted_ = false;
  QLabel* lblWarning_ = nullptr;
  QTextEdit* txtEula_ = nullptr;
  QRadioButton* optEula1_ = nullptr;
  QRadioButton* optEula2_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_FRM_EULA_H_
