// "Batch File Details": the live transactions of one settlement batch file
// in a grid, with the batch's item count and net amount. The user marks rows
// (whole-row marks, see ui/grid_row_marks.h) and voids them; voiding the
// last item of a batch deletes the batch file.
#ifndef PELLMARK_WORKBENCH_FRM_BATCH_DETAILS_H_
#define PELLMARK_WORKBENCH_FRM_BATCH_DETAILS_H_

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dao.h"
#include "settlement/run_state.h"

class QLabel;
class QPushButton;
class QTableView;

namespace pellmark {

class CompactGridModel;
class DetailsRowReader;
class GridRowMarksAdapter;
struct DetailsRow;
struct VoidResult;

class frmBatchDetails : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the window.
  explicit frmBatchDetails(RunState& state, QWidget* parent = nullptr);
  ~frmBatchDetails() override;

  // Shows the window modally and fills it from the batch file at
  // `FileName` (full path), the rows coming in while the window takes its
  // events; returns when the window is closed, or at once when the file is
  // refused or holds no record (the user is told). The file's folder is the
  // product folder while the window is open; the one before comes back when
  // the call returns.
  void LoadBatchData(const std::string& FileName);
  // The same without showing the window: true when it would be shown, false
  // also when the window was closed while it filled. For callers (and
  // tests) that show it themselves.
  bool FillBatchData(const std::string& FileName);

  void cmdVoid_Click();
  void cmdCancel_Click();

  // Stored for callers; only MerchantNumber and ActiveID reach the counts.
  const std::string& SeqNum() const { return SeqNum_; }
  void setSeqNum(const std::string& value) { SeqNum_ = value; }
  const std::string& MerchantNumber() const { return MerchantNumber_; }
  void setMerchantNumber(const std::string& value) { MerchantNumber_ = value; }
  const std::string& FileNameTemp() const { return FileNameTemp_; }
  void setFileNameTemp(const std::string& value) { FileNameTemp_ = value; }
  int16_t ActiveID() const { return ActiveID_; }
  void setActiveID(int16_t value) { ActiveID_ = value; }
  const std::string& SettleDate() const { return SettleDate_; }
  void setSettleDate(const std::string& value) { SettleDate_ = value; }
  const std::string& SettleTime() const { return SettleTime_; }
  void setSettleTime(const std::string& value) { SettleTime_ = value; }
  // -100 / "No Transactions" after a VISA-group file held no record, or a
  // void found no record in the file; never reset.
  int32_t GetErrorCode() const { return ErrorCode_; }
  const std::string& GetErrorDesc() const { return ErrorDesc_; }

  const std::string& LoadedBatchFile() const { return LoadedBatchFile_; }
  const std::string& LoadedProcessor() const { return LoadedProcessor_; }

  // Seam for tests: the year that completes the grid's dates.
  void setYearClockForTesting(std::function<int()> clock) { year_clock_ = std::move(clock); }

 protected:
  // Every way of closing (Close, the close box, Escape) ends here.
  void done(int result) override;

 private:
  void BuildLayout();
  void PrepareGrid();
  void Refuse(const char* text);
  // The reader of the batch file's rows; null when the file is refused or
  // holds no record (the user was told).
  std::unique_ptr<DetailsRowReader> OpenBatchData(const std::string& FileName);
  // Takes in the rows a slice at a time, the window's events between
  // slices; then the column widths and the totals. False when the window
  // was closed meanwhile.
  bool FillRows(DetailsRowReader& reader);
  void FitColumns();
  // Counts the batch again and shows the count and total; true when the
  // count was formed and found no item left.
  bool ShowTotals(int16_t active_id);
  // What the rows of one Void command have told the user so far.
  struct VoidReport {
    int file_error = 0;  // the file could not be worked on: nothing voided
    std::optional<DbError> database_error;  // the database could not be: nothing voided
    int undo_error = 0;  // with it: the file's marks could not be taken back
    bool decipher_told = false;
    bool encipher_told = false;
    std::string refused;  // Numbers the database refused, ", " between them
  };
  // Tells the user what kept the command's voids from taking effect.
  void TellVoidFailures(const VoidReport& report);
  // The grid texts of the marked rows, bottom-up; `rows` gets their rows
  // and `places` their records' numbers in the file.
  std::vector<std::string> MarkedNumbers(std::vector<int>* rows, std::vector<int64_t>* places) const;
  // After the marked rows went: brings the grid to what removing only the
  // rows `removed` (bottom-up, as they were numbered) and then clearing the
  // grid leaves, `row_count` rows and `current` being what they were before.
  void KeepRowsOfAFailedFile(int row_count, int current, const std::vector<int>& removed);
  // Takes in one row's result; false when the batch file could not be
  // worked on: the grid is then cleared as the failure rule asks.
  bool VoidBatchRecord(const VoidResult& result, const std::string& number, VoidReport* report);

  RunState& state_;
  std::function<int()> year_clock_;

  std::string LoadedBatchFile_;
  std::string LoadedProcessor_;
  std::string SeqNum_;
  std::string MerchantNumber_;
  std::string FileNameTemp_;
  int16_t ActiveID_ = 0;
  std::string SettleDate_;
  std::string SettleTime_;
  int32_t ErrorCode_ = 0;
  std::string ErrorDesc_;
  bool closed_ = false;  // since the last fill began

  QTableView* BatchGrid_ = nullptr;
  CompactGridModel* rows_ = nullptr;  // the grid's rows and marks
  GridRowMarksAdapter* marks_ = nullptr;
  QPushButton* cmdVoid_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
  QLabel* lblTxnCntBox_ = nullptr;
  QLabel* lblTotalTransAmtBox_ = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_FRM_BATCH_DETAILS_H_
