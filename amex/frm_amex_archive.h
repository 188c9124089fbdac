// "Amex Batch Archive": the Amex batches the payment product archived in
// the "AMEXARCH" folder of the product folder, with the selected archive's
// dates, item count and net total, and the commands that show its
// transactions, print its report or send it to American Express again.
//
// Archives lie enciphered at rest: the window reads them deciphered into
// memory only, and one left plain is enciphered as soon as it is read.
#ifndef PELLMARK_AMEX_FRM_AMEX_ARCHIVE_H_
#define PELLMARK_AMEX_FRM_AMEX_ARCHIVE_H_

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "settlement/run_state.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pellmark {

class DialupBackend;

// The windows the archive shows but does not own: the main window hands
// them in, so this module needs nothing from the workbench.
struct AmexArchiveViewers {
  // Shows the batch details window for the file at the given full path,
  // modal above `owner`.
  std::function<void(const std::string&, QWidget* owner)> display;
  // Shows the Amex report of state.CurrentBatchFile, modal above `owner`.
  std::function<void(QWidget* owner)> batch_report;
};

class frmAmexArchive : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the window.
  frmAmexArchive(RunState& state, AmexArchiveViewers viewers, QWidget* parent = nullptr);
  ~frmAmexArchive() override;

  // Lists the archives and selects the first, which shows its details.
  void Form_Load();
  void lstBatchArchive_Click();
  void cmdDisplay_Click();
  void cmdBatchReport_Click();
  void cmdSend_Click();
  void cmdCancel_Click();

  // Builds the submission copy "TEMP.AMX" of the selected archive; false
  // (no copy left behind) when it cannot be built.
  bool CloseAmexArchiveFile();

  // 1-based: entry k is list row k - 1; entry 0 stays empty.
  const std::vector<std::string>& ArchiveFiles() const { return ArchiveFiles_; }
  const std::string& ArchiveFilePath() const { return ArchiveFilePath_; }
  const std::string& TerminalIndex() const { return TerminalIndex_; }

  // Seam for tests: the dial-up backend of the sends (the platform's when
  // null). It must outlive the window.
  void setDialupBackendForTesting(DialupBackend* backend) { dialup_backend_ = backend; }
  // Seam for tests: the year that completes the listed dates.
  void setYearClockForTesting(std::function<int()> clock) { year_clock_ = std::move(clock); }

 private:
  void BuildLayout();
  void ShowArchiveDetails();
  std::string SelectedArchiveName() const;
  void SetValues(const QString& created, const QString& settled, const QString& count, const QString& total);
  void SetArchiveCommands(bool enabled);
  // The archive folder inside the product folder, ending in "/".
  std::string ArchiveFolder() const;

  RunState& state_;
  const AmexArchiveViewers viewers_;
  std::function<int()> year_clock_;
  std::vector<std::string> ArchiveFiles_ = std::vector<std::string>(1);
  std::string ArchiveFilePath_;
  std::string TerminalIndex_;
  DialupBackend* dialup_backend_ = nullptr;

  QListWidget* lstBatchArchive_ = nullptr;
  QLabel* lblDateCreatedBox_ = nullptr;
  QLabel* lblSettledDateBox_ = nullptr;
  QLabel* lblTxnCntBox_ = nullptr;
  QLabel* lblTotalTransAmtBox_ = nullptr;
  QPushButton* cmdDisplay_ = nullptr;
  QPushButton* cmdBatchReport_ = nullptr;
  QPushButton* cmdSend_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_FRM_AMEX_ARCHIVE_H_
