// Corvane's main window "Pellmark Utility": lists the batch files of one kind
// found in the product folder, totals the selected one and switches the batch
// commands on and off to fit it.
#ifndef PELLMARK_WORKBENCH_FRM_FILE_H_
#define PELLMARK_WORKBENCH_FRM_FILE_H_

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settlement/run_state.h"
#include "workbench/core/batch_file_names.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace pellmark {

class frmFile : public QMainWindow {
  Q_OBJECT

 public:
  // `state` must outlive the window.
  explicit frmFile(RunState& state, QWidget* parent = nullptr);

  // Start-up: reads the product folder, readies the card-data protection,
  // lists the enciphered batch files and totals the first.
  void Form_Load();

  void lstFiles_Click();
  // Display: the batch details window for the selected file, modal.
  void cmdDisplay_Click();
  // Batch Report: the selected batch's report in a modeless print preview.
  void cmdReport_Click();
  // Update Database: settles the selected indeterminate batch.
  void cmdUpdate_Click();
  // Batch History: the settlement history window, modal, when it can be read.
  void cmdBatchHistory_Click();
  // AMEX Files: lists the chosen terminal's live Amex batch file alone.
  void cmdAmex_Click();
  // Send to Amex: asks the payment product to settle the chosen terminal's
  // Amex batch and shows its answer.
  void cmdSend_Click();
  // AMEX Archive: the Amex archive window, modal.
  void cmdArchive_Click();
  // About: the About box, modal.
  void MnAbout_Click();
  void MnWeb_Click();
  void cmdENC_Click();
  void cmdIndeterminate_Click();
  void MnChange_Click();
  void MnExit_Click();

  const std::string& SelectedFileName() const { return SelectedFileName_; }
  const std::string& SelectedProcessor() const { return SelectedProcessor_; }
  // The window's own processor setup object, apart from gCreditSetup;
  // created when the window loads.
  std::shared_ptr<TlrCreditSetup>& LocalCreditSetup() { return LocalCreditSetup_; }

 private:
  void BuildLayout();
  // Lists `listing` and selects its first line, which totals that file;
  // false when there is nothing to list.
  bool ShowListing(const BatchFileListing& listing);
  void ListCommand(std::string_view mark);
  // The totalling step of a selection, with its enable rules.
  void TotalSelectedFile();
  // Selects the selected line again, once a window it opened has closed.
  void SelectAgain();
  void SetBatchCommands(bool enabled, bool include_send);
  void SetValueLabels(const QString& count, const QString& total);

  RunState& state_;
  std::vector<std::string> ListedFiles_;
  std::string SelectedFileName_;
  std::string SelectedProcessor_;
  std::shared_ptr<TlrCreditSetup> LocalCreditSetup_;

  QPushButton* cmdENC_ = nullptr;
  QPushButton* cmdIndeterminate_ = nullptr;
  QPushButton* cmdAmex_ = nullptr;
  QPushButton* cmdArchive_ = nullptr;
  QPushButton* cmdSend_ = nullptr;
  QPushButton* cmdDisplay_ = nullptr;
  QPushButton* cmdUpdate_ = nullptr;
  QPushButton* cmdReport_ = nullptr;
  QPushButton* cmdBatchHistory_ = nullptr;
  QListWidget* lstFiles_ = nullptr;
  QLabel* lblTxnCntBox_ = nullptr;
  QLabel* lblTotalTransAmtBox_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_FRM_FILE_H_
