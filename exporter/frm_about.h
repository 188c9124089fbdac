// Skelmet's About box: title, version, maker and legal notice, and a button
// that starts the system information tool or says it is unavailable.
#ifndef PELLMARK_EXPORTER_FRM_ABOUT_H_
#define PELLMARK_EXPORTER_FRM_ABOUT_H_

#include <QDialog>

class QLabel;

namespace pellmark {

// Skelmet's own version, shown as major.minor.revision.
struct SkelmetVersion {
  static constexpr int kMajor = 1;
  static constexpr int kMinor = 0;
  static constexpr int kRevision = 0;
};

inline constexpr char kSkelmetTitle[] = "Tillora Skelmet";
inline constexpr char kSkelmetAppTitle[] = "Skelmet";

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  // `main_form` is the window the box is centred over; it must outlive it.
  explicit frmAbout(QWidget* main_form, QWidget* parent = nullptr);

  // Centres over the main window and sets the texts.
  void Form_Load();
  void cmdOK_Click();
  void cmdSysInfo_Click();
  // Starts the tool; when it cannot be found or started, tells the user.
  void StartSysInfo();

 private:
  QWidget* const main_form_;
  QLabel* lblTitle_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  QLabel* lblDescription_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_FRM_ABOUT_H_
