// "Batch History": the payment product's settlement history, every row of
// SettleManager ordered by Number, one grid column per field of the table.
// The user marks whole rows (see ui/grid_row_marks.h; column 0, the Number,
// is the grid's fixed column) and deletes them from the table; a click on a
// column's header sorts the rows by that column, ascending and descending in
// turn. A settle file's path too long for its column gives up its folders
// before the batch's own name.
#ifndef PELLMARK_WORKBENCH_FRM_BATCH_HISTORY_H_
#define PELLMARK_WORKBENCH_FRM_BATCH_HISTORY_H_

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dao.h"
#include "settlement/run_state.h"

class QPushButton;
class QTableView;

namespace pellmark {

class CompactGridModel;
class GridRowMarksAdapter;
class PathCellDelegate;

// The history query; its table is the product's settlement history.
inline constexpr char kSettleHistoryQuery[] = "select * from SettleManager order by Number";

// The grid text of one history value: "" for Null, the trimmed text
// otherwise; a numeric "Amount" shows with two decimals and no leading zero
// (12.5 as "12.50", 0 as ".00").
std::string HistoryCellText(std::string_view FieldName, const DbValue& value);

class frmBatchHistory : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the window.
  explicit frmBatchHistory(RunState& state, QWidget* parent = nullptr);
  ~frmBatchHistory() override;

  // Reads the history into the grid. An empty or unreadable history tells
  // the user and leaves the grid with its header only and Delete disabled.
  void Form_Load();
  // Deletes the marked rows from the table and the grid, after asking.
  void cmdDelete_Click();
  void cmdClose_Click();

  // A click on column `Col`'s header: sorts ascending, then descending.
  void SortByHeader(int Col);
  bool SortedAscending() const { return SortedAscending_; }

 private:
  void BuildLayout();
  // Puts the grid on new rows with the columns `headers`.
  void SetColumns(std::vector<std::string> headers);
  void FitColumns();
  // How wide column `col` must be for each path's file name to show whole
  // after an ellipsis.
  int FileNamesWidth(int col) const;

  RunState& state_;
  bool SortedAscending_ = false;

  QTableView* flxSettle_ = nullptr;
  CompactGridModel* rows_ = nullptr;  // the grid's rows and marks
  GridRowMarksAdapter* marks_ = nullptr;
  PathCellDelegate* path_cells_ = nullptr;
  QPushButton* cmdDelete_ = nullptr;
  QPushButton* cmdClose_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_FRM_BATCH_HISTORY_H_
