// What the export engine needs of the main window and its dialogs. The
// windows implement it; tests hand the engine a recording fake. The engine
// reaches the window only through this, so its logic runs without Qt.
#ifndef PELLMARK_EXPORTER_CORE_EXPORTER_VIEW_H_
#define PELLMARK_EXPORTER_CORE_EXPORTER_VIEW_H_

#include <array>
#include <string>
#include <vector>

#include "exporter/core/transaction_tree.h"

namespace pellmark {

// Mode of the file dialog: open the product database, save the Wexlow file.
enum FileDialogMode : int { kOpenDatabaseDialog = 1, kSaveWexlowDialog = 2 };

class ExporterView {
 public:
  virtual ~ExporterView() = default;

  // The chosen full path (trimmed), or "" when the user cancelled.
  virtual std::string ShowFileDialog(int mode) = 0;
  // A question titled "Tillora Error" with Retry and Cancel; true for Retry.
  virtual bool AskRetryCancel(const std::string& text) = 0;
  // A notice titled "Tillora Error" with OK.
  virtual void ShowError(const std::string& text) = 0;

  // Enables File > Save To Wxl.
  virtual void EnableSave() = 0;
  // The File menu's recent entries 1 to 5: an empty caption leaves that item
  // as it is; the separator shows when any caption is not empty.
  virtual void UpdateRecentMenu(const std::array<std::string, 5>& captions) = 0;

  // Replaces every node of the tree (an empty tree empties it).
  virtual void SetTreeNodes(TransactionTree nodes) = 0;
  // The tree's nodes with their ticks as the user left them.
  virtual const TransactionTree& TreeNodes() const = 0;

  // Filter list 1 Processor, 2 Action Code, 3 Result.
  virtual int FilterItemCount(int list) const = 0;
  // The texts of the ticked items of a filter list, first to last.
  virtual std::vector<std::string> CheckedFilterItems(int list) const = 0;
  // Empties a filter list and adds the values as unticked items.
  virtual void FillFilterList(int list, const std::vector<std::string>& values) = 0;

  // The "Transaction Data" labels 1 to 10.
  virtual void SetTransactionData(const std::array<std::string, 10>& labels) = 0;

  // Status-bar panel 1 (match count) or 2 (export progress and result).
  virtual void SetStatusText(int panel, const std::string& text) = 0;
  virtual void SetProgressRange(int maximum) = 0;
  virtual void SetProgressValue(int value) = 0;
  // Lets the window system repaint and handle events once.
  virtual void Yield() = 0;
  // Shows the results dialog modally (it reads RecordCount and TotalAmount).
  virtual void ShowResults() = 0;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_EXPORTER_VIEW_H_
