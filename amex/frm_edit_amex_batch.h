// "Amex Batch Editor": the live transactions of one Amex batch file of the
// product folder, with their count and net amount; voids the rows the user
// marks (whole-row marks, see ui/grid_row_marks.h). A void marks the record
// void in the file, the transaction void in the product database, and takes
// the item out of the count and amount of the terminal's Amex settlement
// setup.
//
// The batch is held deciphered in memory while the window is open; the file
// on disk stays enciphered and is rewritten enciphered after each void.
#ifndef PELLMARK_AMEX_FRM_EDIT_AMEX_BATCH_H_
#define PELLMARK_AMEX_FRM_EDIT_AMEX_BATCH_H_

#include <QDialog>

#include <cstdint>
#include <string>

#include "platform/vb.h"
#include "settlement/run_state.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace pellmark {

class GridRowMarksAdapter;

class frmEditAmexBatch : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the window.
  explicit frmEditAmexBatch(RunState& state, QWidget* parent = nullptr);
  ~frmEditAmexBatch() override;

  // Fills the window from `FileName` in the product folder and shows it
  // modally; returns when it is closed, or at once when the file holds no
  // whole record.
  void LoadBatchData(const std::string& FileName);
  // The same without showing the window: true when it would be shown.
  bool FillBatchData(const std::string& FileName);
  void Form_Load();
  void cmdVoid_Click();
  void cmdCancel_Click();

  const std::string& LoadedBatchFile() const { return LoadedBatchFile_; }
  int32_t ListedCount() const { return ListedCount_; }
  Currency ListedTotal() const { return ListedTotal_; }

 protected:
  // Every way of closing ends here.
  void done(int result) override;

 private:
  void BuildLayout();
  void PrepareGrid();
  void ShowTotals();
  // Voids the record of grid row `Row` in the file and the database together.
  // False when the batch file could not be rewritten or the database could
  // not take the void; the record, the setup and the database are then
  // unchanged.
  bool VoidBatchItem(int Row);
  void ClearGridCells();
  void Release();

  RunState& state_;
  std::string LoadedBatchFile_;
  // The batch, deciphered; `deciphered_` false when it could only be read as
  // it lies (then it is never written back).
  std::string batch_;
  bool deciphered_ = false;
  bool left_plain_ = false;
  int32_t ListedCount_ = 0;
  Currency ListedTotal_;

  QTableWidget* BatchGrid_ = nullptr;
  GridRowMarksAdapter* marks_ = nullptr;
  QPushButton* cmdVoid_ = nullptr;
  QLabel* lblTxnCntBox_ = nullptr;
  QLabel* lblTotalTransAmtBox_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_FRM_EDIT_AMEX_BATCH_H_
