// Skelmet's main window "Tillora Skelmet": the matching transactions as a
// tree with check boxes, the filter (dates, TxnID range, processor, action
// code and result lists), the details of the clicked transaction and a
// status bar with four panels. Each handler hands its event to the export
// engine, which fills the window back through the ExporterView calls.
#ifndef PELLMARK_EXPORTER_FRM_MAIN_H_
#define PELLMARK_EXPORTER_FRM_MAIN_H_

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPersistentModelIndex>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "exporter/core/exporter_view.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QModelIndex;
class QTimer;
class QTreeView;
class QWidget;

namespace pellmark {

class clsSystem;
class TransactionTreeModel;

class frmMain : public QMainWindow, public ExporterView {
  Q_OBJECT

 public:
  // `system` must outlive the window; the window registers itself as its view.
  explicit frmMain(clsSystem& system, QWidget* parent = nullptr);
  ~frmMain() override;

  // Called when the window is asked to close; false keeps it open.
  void setQueryUnload(std::function<bool()> query_unload) { query_unload_ = std::move(query_unload); }

  // Handlers. Index is the control's number in its array (1-based).
  void dtFilter_CloseUp(int Index);
  void txtFilter_GotFocus(int Index);
  void txtFilter_LostFocus(int Index);
  void lstFilter_ItemCheck(int Index, int Item);
  void tvList_NodeClick(const QModelIndex& Node);
  void tvList_NodeCheck(const QModelIndex& Node);
  void mnuOpen_Click();
  void mnuRecent_Click(int Index);
  void mnuSave_Click();
  void mnuExit_Click();
  void mnuOptions_Click();
  void mnuAbout_Click();
  // Saves the settings through the owner; false cancels the closing.
  bool Form_QueryUnload();

  // Start-up placement: the progress bar centred in status panel 3, 100
  // twips narrower than the panel.
  void FitProgressBar();

  // ExporterView.
  std::string ShowFileDialog(int mode) override;
  bool AskRetryCancel(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void EnableSave() override;
  void UpdateRecentMenu(const std::array<std::string, 5>& captions) override;
  void SetTreeNodes(TransactionTree nodes) override;
  const TransactionTree& TreeNodes() const override;
  int FilterItemCount(int list) const override;
  std::vector<std::string> CheckedFilterItems(int list) const override;
  void FillFilterList(int list, const std::vector<std::string>& values) override;
  void SetTransactionData(const std::array<std::string, 10>& labels) override;
  void SetStatusText(int panel, const std::string& text) override;
  void SetProgressRange(int maximum) override;
  void SetProgressValue(int value) override;
  void Yield() override;
  void ShowResults() override;

  QDateEdit* dtFilter(int Index) const { return dtFilter_[Index - 1]; }
  QLineEdit* txtFilter(int Index) const { return txtFilter_[Index - 1]; }
  QListWidget* lstFilter(int Index) const { return lstFilter_[Index - 1]; }
  QAction* mnuRecent(int Index) const { return mnuRecent_[Index - 1]; }
  QAction* mnuAbout() const { return mnuAbout_; }
  QProgressBar* pbProgress() const { return pbProgress_; }
  QWidget* StatusPanel(int panel) const { return panels_[panel - 1]; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void BuildStatusBar();
  // Runs the query again over the open database, the filter lists kept.
  void RequeryTransactions();

  clsSystem& system_;
  std::function<bool()> query_unload_;
  // Set while the window fills a filter list, so its items are not taken
  // for the user's ticks.
  bool filling_ = false;
  // When Yield last let the window handle its events.
  QElapsedTimer yielded_;
  // The node the last change of the current node showed, until its click.
  QPersistentModelIndex shown_current_;

  QTreeView* tvList_ = nullptr;
  TransactionTreeModel* tvModel_ = nullptr;
  std::array<QDateEdit*, 2> dtFilter_{};
  std::array<QLineEdit*, 2> txtFilter_{};
  std::array<QListWidget*, 3> lstFilter_{};
  std::array<QLabel*, 10> lblTranData_{};
  std::array<QWidget*, 4> panels_{};
  QLabel* panel1_ = nullptr;
  QLabel* panel2_ = nullptr;
  QLabel* panel4_ = nullptr;
  QProgressBar* pbProgress_ = nullptr;
  QTimer* clock_ = nullptr;

  QAction* mnuOpen_ = nullptr;
  QAction* mnuSave_ = nullptr;
  QAction* mnuSep1_ = nullptr;
  std::array<QAction*, 5> mnuRecent_{};
  QAction* mnuExit_ = nullptr;
  QAction* mnuOptions_ = nullptr;
  QAction* mnuAbout_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_FRM_MAIN_H_
