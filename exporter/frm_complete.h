// "Export Results": the number of records the last export wrote and their
// total amount, shown over the main window.
#ifndef PELLMARK_EXPORTER_FRM_COMPLETE_H_
#define PELLMARK_EXPORTER_FRM_COMPLETE_H_

#include <QDialog>

#include <string>

class QLabel;

namespace pellmark {

class frmComplete : public QDialog {
  Q_OBJECT

 public:
  // `main_form` must outlive the dialog.
  explicit frmComplete(QWidget* main_form, QWidget* parent = nullptr);

  // Centres over the main window and shows the count and the amount as "$"
  // followed by the total.
  void Form_Load(const std::string& RecordCount, const std::string& TotalAmount);
  void cmdClose_Click();

 private:
  QWidget* const main_form_;
  QLabel* lblTotal2_ = nullptr;
  QLabel* lblCount2_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_FRM_COMPLETE_H_
