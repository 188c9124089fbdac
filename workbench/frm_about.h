// Corvane's About box: the version line, a legal notice, and a button that
// starts the system information tool when the registry says where it is
// (quietly nothing otherwise; on this platform the registry is empty).
#ifndef PELLMARK_WORKBENCH_FRM_ABOUT_H_
#define PELLMARK_WORKBENCH_FRM_ABOUT_H_

#include <QDialog>

#include <string>

class QLabel;

// Skelmet has an About box of the same name; the namespace keeps the two
// apart should one binary ever hold both programs' windows.
namespace pellmark::corvane {

// Corvane's own version, shown as major.minor.revision.
struct CorvaneVersion {
  static constexpr int kMajor = 1;
  static constexpr int kMinor = 0;
  static constexpr int kRevision = 0;
};

inline constexpr char kCorvanePublisher[] = "Quenvale Systems";

// The version line: "Pellmark", nine blanks, "Version major.minor.revision",
// thirteen blanks and the publisher.
std::string AboutInformation(int major, int minor, int revision);

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(QWidget* parent = nullptr);

  // Fills the version line and centres the box on the screen.
  void Form_Load();
  void cmdOK_Click();
  void cmdSysInfo_Click();
  // Starts the system information tool when it can be found; any failure
  // is silent.
  void StartSysInfo();

 private:
  QLabel* lblInformation_ = nullptr;
};

}  // namespace pellmark::corvane

#endif  // PELLMARK_WORKBENCH_FRM_ABOUT_H_
