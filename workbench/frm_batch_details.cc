#include "workbench/frm_batch_details.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_layout.h"
#include "settlement/indeterminate_batch.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/designed_controls.h"
#include "ui/grid_headers.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/window_fit.h"
#include "workbench/core/batch_details_rows.h"
#include "workbench/core/void_transactions.h"

namespace pellmark {
namespace {

constexpr char kAttention[] = "Attention!";
constexpr int kGridColumns = kDetailsColumns - 1;  // column 0 is the row header

// Batch texts are single-byte; Latin-1 keeps every byte as it is both ways.

// The grid draws no focus rectangle: only the marks show which rows count.
class NoFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
  }
};

}  // namespace

frmBatchDetails::frmBatchDetails(RunState& state, QWidget* parent)
    : QDialog(parent), state_(state), year_clock_(CurrentLocalYear) {
  setObjectName("frmBatchDetails");
  setWindowTitle("Batch File Details");
  UseDesignedFont(this);
  BuildLayout();
  CenterForm(this);
}

frmBatchDetails::~frmBatchDetails() = default;

void frmBatchDetails::BuildLayout() {
  resize(TwipsToPixels(9585), TwipsToPixels(3720));

  BatchGrid_ = new QTableWidget(this);
  BatchGrid_->setObjectName("BatchGrid");
  BatchGrid_->setGeometry(TwipsRect(0, 0, 7695, 3615));
  BatchGrid_->setItemDelegate(new NoFocusDelegate(BatchGrid_));
  BatchGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The fixed row and column are the table's headers: never marked, and a
  // click on them selects nothing.
  BatchGrid_->horizontalHeader()->setSectionsClickable(false);
  BatchGrid_->verticalHeader()->setSectionsClickable(false);
  BatchGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  BatchGrid_->setWordWrap(true);
  marks_ = new GridRowMarksAdapter(BatchGrid_, {});

  cmdVoid_ = AddButton(this, "cmdVoid", "&Void", {7920, 120, 1455, 375});
  cmdCancel_ = AddButton(this, "cmdCancel", "&Close", {7920, 600, 1455, 375});

  auto* frame = new QGroupBox("Batch Details", this);
  frame->setObjectName("fraBatchDetails");
  frame->setGeometry(TwipsRect(7800, 2400, 1695, 1215));
  AddLabel(frame, "lblTxnCnt", "Count :", {120, 360, 615, 255});
  lblTxnCntBox_ = AddValueLabel(frame, "lblTxnCntBox", {720, 360, 855, 255});
  AddLabel(frame, "lblTotalTransAmt", "Total :", {120, 720, 615, 255});
  lblTotalTransAmtBox_ = AddValueLabel(frame, "lblTotalTransAmtBox", {720, 720, 855, 255});
  FitValueBoxes({lblTxnCntBox_, lblTotalTransAmtBox_}, WidestValueTexts(ValueKind::kAmount));
  GrowWithWindow(this, BatchGrid_);

  connect(cmdVoid_, &QPushButton::clicked, this, &frmBatchDetails::cmdVoid_Click);
  connect(cmdCancel_, &QPushButton::clicked, this, &frmBatchDetails::cmdCancel_Click);
}

void frmBatchDetails::PrepareGrid() {
  BatchGrid_->clear();
  BatchGrid_->setRowCount(0);
  QStringList captions;
  for (int col = 0; col < kGridColumns; ++col) captions << FromRecordText(kDetailsHeaders[static_cast<size_t>(col) + 1]);
  SetGridHeaders(BatchGrid_, captions);
}

void frmBatchDetails::Refuse(const char* text) {
  MessageBox::critical(this, kAttention, QString::fromLatin1(text));
}

void frmBatchDetails::LoadBatchData(const std::string& FileName) {
  std::unique_ptr<DetailsRowReader> reader = OpenBatchData(FileName);
  if (!reader) return;
  // Modal before the first row, so that nothing else starts while it fills.
  setWindowModality(Qt::ApplicationModal);
  show();
  if (FillRows(*reader)) exec();
}

bool frmBatchDetails::FillBatchData(const std::string& FileName) {
  std::unique_ptr<DetailsRowReader> reader = OpenBatchData(FileName);
  return reader && FillRows(*reader);
}

std::unique_ptr<DetailsRowReader> frmBatchDetails::OpenBatchData(const std::string& FileName) {
  PrepareGrid();

  const size_t slash = FileName.rfind('/');
  const std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  state_.ProductPath = slash == std::string::npos ? "" : FileName.substr(0, slash + 1);

  std::string code;
  if (!ProcessorOfSettlementFile(name, &code)) {
    Refuse("This is not a valid Settlement file.");
    return nullptr;
  }
  state_.CurrentProcessor = code;
  state_.CurrentBatchFile = FileName;
  LoadedBatchFile_ = FileName;
  LoadedProcessor_ = code;

  const BatchLayout* layout = LayoutForProcessor(code);
  if (layout == nullptr) {
    Refuse("This is not a valid Settlement file.");
    return nullptr;
  }

  const DetailsContext context{&state_.card_data(), state_.ProductPath, year_clock_()};
  auto reader = std::make_unique<DetailsRowReader>(FileName, *layout, context);
  if (reader->RecordCount() == 0) {
    Refuse("There are no transactions available");
    if (layout->name() == "BatchRecVisa") {
      ErrorCode_ = kIndBatchNoTransactions;
      ErrorDesc_ = "No Transactions";
    }
    return nullptr;
  }
  return reader;
}

bool frmBatchDetails::FillRows(DetailsRowReader& reader) {
  // A void waits until every row is in; a close ends the fill.
  cmdVoid_->setEnabled(false);
  closed_ = false;
  std::vector<DetailsRow> rows;
  rows.reserve(static_cast<size_t>(reader.RecordCount()));
  for (bool more = true; more && !closed_;) {
    const size_t first = rows.size();
    more = reader.NextSlice(&rows);
    AppendRows(rows, first);
    // The reader holds no read transaction here, so the product may write.
    if (more) QCoreApplication::processEvents();
  }
  cmdVoid_->setEnabled(true);
  if (closed_) return false;

  // The widths are designed for a narrower font than ours: a column is at
  // least as wide as its texts need in the font the grid really uses, bold
  // as a marked row shows them.
  const std::array<int, kDetailsColumns> widths = DetailsColumnWidthsTwips(rows);
  BatchGrid_->verticalHeader()->setFixedWidth(
      std::max(TwipsToPixels(widths[0]), BatchGrid_->verticalHeader()->sizeHint().width()));
  for (int col = 0; col < kGridColumns; ++col) {
    BatchGrid_->setColumnWidth(col, TwipsToPixels(widths[static_cast<size_t>(col) + 1]));
  }
  QFont marked = BatchGrid_->font();
  marked.setBold(true);
  FitColumnsToTexts(BatchGrid_, marked);
  WidenForColumns(this, BatchGrid_);
  CenterForm(this);

  ShowTotals(ActiveID_);
  return true;
}

void frmBatchDetails::AppendRows(const std::vector<DetailsRow>& rows, size_t first) {
  const int start = BatchGrid_->rowCount();
  BatchGrid_->setRowCount(start + static_cast<int>(rows.size() - first));
  for (size_t r = first; r < rows.size(); ++r) {
    const DetailsRow& row = rows[r];
    const int qrow = start + static_cast<int>(r - first);
    BatchGrid_->setVerticalHeaderItem(qrow, new QTableWidgetItem(FromRecordText(row.cells[0])));
    for (int col = 0; col < kGridColumns; ++col) {
      auto* item = new QTableWidgetItem(FromRecordText(row.cells[static_cast<size_t>(col) + 1]));
      item->setTextAlignment(Qt::AlignCenter);
      BatchGrid_->setItem(qrow, col, item);
    }
  }
}

bool frmBatchDetails::ShowTotals(int16_t active_id) {
  TlrIndeterminateBatch gIndBatch(&state_.card_data());
  gIndBatch.setProcessor(LoadedProcessor_);
  gIndBatch.setActiveID(active_id);
  gIndBatch.setMerchantNumber(MerchantNumber_);
  const bool formed = gIndBatch.GetIndBatchTotal(LoadedBatchFile_);
  if (formed && Val(gIndBatch.ItemCount()) > 0) {
    lblTxnCntBox_->setText(FromRecordText(gIndBatch.ItemCount()));
    lblTotalTransAmtBox_->setText(FromRecordText(gIndBatch.Balance()));
    return false;
  }
  lblTxnCntBox_->setText("");
  lblTotalTransAmtBox_->setText("");
  // Only a count that was formed and found nothing may lead to a deletion; a
  // count that failed says nothing about what the file holds.
  return formed && Trim(gIndBatch.ItemCount()) == "0";
}

void frmBatchDetails::cmdVoid_Click() {
  if (MessageBox::question(this, "Database Update", "Are you sure you want to Void the selected item(s)?",
                           MessageBox::Yes | MessageBox::No) != MessageBox::Yes) {
    return;
  }
  // The whole command is one joint void of the file and the database; the
  // results are then taken in bottom-up, as the rows were visited.
  std::vector<int> rows;
  const std::vector<std::string> numbers = MarkedNumbers(&rows);
  const int row_count = BatchGrid_->rowCount();
  const int current = BatchGrid_->currentRow();
  BatchVoider voider(&state_.card_data(), state_.ProductPath, LoadedBatchFile_, LoadedProcessor_);
  const std::vector<VoidResult> results =
      numbers.empty() ? std::vector<VoidResult>() : voider.VoidBatchRecords(numbers);
  // A refused Number's record stays live, and so does its row.
  TableRowMarkGrid grid_marks(BatchGrid_, true);
  for (size_t k = 0; k < results.size(); ++k) {
    if (results[k].outcome == VoidOutcome::kRefused) {
      grid_marks.FormatRange(rows[k], 0, rows[k], BatchGrid_->columnCount() - 1, false);
    }
  }
  RemoveMarkedRows(BatchGrid_, [](int) {});
  if (!numbers.empty()) state_.CurrentBatchFile = LoadedBatchFile_;
  VoidReport report;
  size_t taken = 0;
  while (taken < results.size() && VoidBatchRecord(results[taken], numbers[taken], &report)) ++taken;
  if (taken < results.size()) {
    KeepRowsOfAFailedFile(row_count, current, {rows.begin(), rows.begin() + static_cast<ptrdiff_t>(taken) + 1});
  }
  TellVoidFailures(report);
  if (ShowTotals(0)) DeleteFile(LoadedBatchFile_);
}

void frmBatchDetails::TellVoidFailures(const VoidReport& report) {
  if (report.file_error != 0) {
    MessageBox::critical(this, "Void Error",
                         FromRecordText("Unable to void the selected transaction(s) in the batch file.\n" +
                                        LoadedBatchFile_ + ": " + FileErrorReason(LoadedBatchFile_, report.file_error) +
                                        "."));
  }
  if (report.database_error) {
    std::string text = "Unable to void the selected transaction(s): the database could not be updated, so the batch "
                       "file was left as it was.\n" + report.database_error->description;
    if (report.undo_error != 0) {
      text = "Unable to void the selected transaction(s): the database could not be updated.\n" +
             report.database_error->description + "\nThe batch file still shows them voided: " + LoadedBatchFile_ +
             ": " + FileErrorReason(LoadedBatchFile_, report.undo_error) + ".";
    }
    MessageBox::critical(this, "Database Update Error", FromRecordText(text));
  }
  if (!report.refused.empty()) {
    MessageBox::critical(this, "Database Update Error",
                         FromRecordText("The database refused transaction(s) " + report.refused +
                                        "; they were not voided in the batch file or the database."));
  }
}

std::vector<std::string> frmBatchDetails::MarkedNumbers(std::vector<int>* rows) const {
  // The rows RemoveMarkedRows will visit, in its order.
  std::vector<std::string> numbers;
  const int col = std::max(BatchGrid_->currentColumn(), 0);
  for (int row = BatchGrid_->rowCount() - 1; row >= 0; --row) {
    if (!CellIsMarked(*BatchGrid_, row, col)) continue;
    const QTableWidgetItem* item = BatchGrid_->item(row, 0);
    numbers.push_back(item == nullptr ? "" : ToRecordText(item->text()));
    rows->push_back(row);
  }
  return numbers;
}

void frmBatchDetails::KeepRowsOfAFailedFile(int row_count, int current, const std::vector<int>& removed) {
  // Rows are removed up to the one whose file failed; the grid is then
  // cleared, so the rows kept all look alike and only their number counts.
  const int col = std::max(BatchGrid_->currentColumn(), 0);
  const int kept = row_count - static_cast<int>(removed.size());
  int row = BatchGrid_->rowCount();
  BatchGrid_->setRowCount(kept);
  for (; row < kept; ++row) {
    BatchGrid_->setVerticalHeaderItem(row, new QTableWidgetItem);
    for (int c = 0; c < BatchGrid_->columnCount(); ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      BatchGrid_->setItem(row, c, item);
    }
  }
  ClearGridCells();
  for (int row : removed) {
    if (current >= row) --current;
  }
  if (current >= 0 && current < kept) {
    BatchGrid_->setCurrentCell(current, col);
  } else {
    BatchGrid_->setCurrentCell(-1, -1);
  }
}

bool frmBatchDetails::VoidBatchRecord(const VoidResult& result, const std::string& number, VoidReport* report) {
  switch (result.outcome) {
    case VoidOutcome::kDecipherFailed:
      // One read serves the command: one message for it, not one a row.
      if (!report->decipher_told) {
        MessageBox::critical(this, "Amex Void Error", "Unable to Decrypt file and void selected transaction(s).");
      }
      report->decipher_told = true;
      break;
    case VoidOutcome::kEncipherFailed:
      if (!report->encipher_told) MessageBox::critical(this, "Amex File Error", "Unable to Encrypt file.");
      report->encipher_told = true;
      break;
    case VoidOutcome::kNoRecords:
      ErrorCode_ = kIndBatchNoTransactions;
      ErrorDesc_ = "No Transactions";
      break;
    case VoidOutcome::kRefused:
      if (!report->refused.empty()) report->refused.append(", ");
      report->refused.append(number);
      break;
    case VoidOutcome::kDatabaseFailed:
      report->database_error = result.db_error;
      report->undo_error = result.file_error;
      return false;
    case VoidOutcome::kFileFailed:
      report->file_error = result.file_error;
      return false;
    case VoidOutcome::kVoided:
    case VoidOutcome::kNotFound:
    case VoidOutcome::kNoLayout:
      break;
  }
  return true;
}

void frmBatchDetails::ClearGridCells() {
  const QBrush none;
  const QFont plain = BatchGrid_->font();
  for (int row = 0; row < BatchGrid_->rowCount(); ++row) {
    if (QTableWidgetItem* header = BatchGrid_->verticalHeaderItem(row)) header->setText("");
    for (int col = 0; col < BatchGrid_->columnCount(); ++col) {
      QTableWidgetItem* item = BatchGrid_->item(row, col);
      if (item == nullptr) continue;
      item->setText("");
      item->setBackground(none);
      item->setForeground(none);
      item->setFont(plain);
    }
  }
}

void frmBatchDetails::cmdCancel_Click() { close(); }

void frmBatchDetails::done(int result) {
  closed_ = true;
  // The file is kept enciphered while the window is open; this catches a
  // plain copy that something else may have left meanwhile.
  const size_t slash = LoadedBatchFile_.rfind('/');
  if (Contains(LoadedBatchFile_.substr(slash == std::string::npos ? 0 : slash + 1), "AMX") &&
      FileExists(LoadedBatchFile_)) {
    state_.card_data().EncryptBatchFile(LoadedBatchFile_, 200);
  }
  QDialog::done(result);
}

}  // namespace pellmark
