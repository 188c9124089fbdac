// "Wexlow Configuration": edits the processor, terminal and action-code
// overrides the export applies to every record ("*" takes the row's own
// value). OK stores all three at once; Cancel drops the edits. Nothing is
// written to the settings file here: that happens at exit.
#ifndef PELLMARK_EXPORTER_FRM_TRANSLATE_H_
#define PELLMARK_EXPORTER_FRM_TRANSLATE_H_

#include <QDialog>

#include <array>

class QLineEdit;

namespace pellmark {

class clsSystem;

class frmTranslate : public QDialog {
  Q_OBJECT

 public:
  // `system` and `main_form` must outlive the dialog.
  frmTranslate(clsSystem& system, QWidget* main_form, QWidget* parent = nullptr);

  // Centres over the main window and shows the engine's current overrides.
  void Form_Load();
  void txtInfo_GotFocus(int Index);
  // 1 OK: store the boxes; 2 Cancel. Both close the dialog.
  void cmdConfig_Click(int Index);

  // Boxes 1 Processor, 2 Action Code, 4 TID.
  QLineEdit* txtInfo(int Index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  clsSystem& system_;
  QWidget* const main_form_;
  QLineEdit* txtInfo1_ = nullptr;
  QLineEdit* txtInfo2_ = nullptr;
  QLineEdit* txtInfo4_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_FRM_TRANSLATE_H_
