#include "workbench/frm_batch_details.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <charconv>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/batch_layout.h"
#include "settlement/indeterminate_batch.h"
#include "settlement/init_encryption.h"
#include "ui/compact_grid_model.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/designed_controls.h"
#include "ui/grid_headers.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/void_recovery.h"
#include "ui/window_fit.h"
#include "workbench/core/batch_details_rows.h"
#include "workbench/core/void_transactions.h"

namespace pellmark {
namespace {

constexpr char kAttention[] = "Attention!";
constexpr int kGridColumns = kDetailsColumns - 1;  // column 0 is the row header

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

  BatchGrid_ = new QTableView(this);
  BatchGrid_->setObjectName("BatchGrid");
  BatchGrid_->setGeometry(TwipsRect(0, 0, 7695, 3615));
  BatchGrid_->setItemDelegate(new NoFocusDelegate(BatchGrid_));
  BatchGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Texts are the batch file's single bytes; each row's record number is
  // its row header.
  std::vector<std::string> headers(kDetailsHeaders.begin(), kDetailsHeaders.end());
  rows_ = new CompactGridModel({.encoding = CompactGridModel::Encoding::kRecordText, .row_headers = true,
                                .alignment = Qt::AlignCenter},
                               std::move(headers), this);
  BatchGrid_->setModel(rows_);
  QFont bold = BatchGrid_->font();
  bold.setBold(true);
  rows_->setLook({QBrush(BackColorSel(*BatchGrid_)), QBrush(ForeColorSel(*BatchGrid_)), {}, bold, true});
  // Widths are gathered in the font a marked row shows.
  rows_->setMeasureFont(bold);
  // The fixed row and column are the table's headers: never marked, and a
  // click on them selects nothing.
  BatchGrid_->horizontalHeader()->setSectionsClickable(false);
  BatchGrid_->verticalHeader()->setSectionsClickable(false);
  BatchGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Rows of one height, so that the view never measures a million of them.
  BatchGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  BatchGrid_->setWordWrap(true);
  SetGridHeaderHeight(BatchGrid_);
  marks_ = new GridRowMarksAdapter(BatchGrid_, rows_, {});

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

void frmBatchDetails::PrepareGrid() { rows_->Clear(); }

void frmBatchDetails::Refuse(const char* text) {
  MessageBox::critical(this, kAttention, QString::fromLatin1(text));
}

void frmBatchDetails::LoadBatchData(const std::string& FileName) {
  // The file's folder serves this window's own lookups only: once it has
  // closed, the other commands go on with the folder they had.
  const std::string product_path = state_.ProductPath;
  std::unique_ptr<DetailsRowReader> reader = OpenBatchData(FileName);
  if (reader) {
    // Modal before the first row, so that nothing else starts while it fills.
    setWindowModality(Qt::ApplicationModal);
    show();
    if (FillRows(*reader)) exec();
  }
  state_.ProductPath = product_path;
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
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), FileName)) return nullptr;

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
  std::vector<DetailsRow> slice;
  for (bool more = true; more && !closed_;) {
    slice.clear();
    more = reader.NextSlice(&slice);
    rows_->AppendRows(slice.size(), [&slice](size_t row, size_t text) -> std::string_view {
      return slice[row].cells[text];
    });
    // The file's record count bounds the rows; the first slice shows their size.
    if (rows_->Rows() == static_cast<int>(slice.size())) rows_->Reserve(static_cast<size_t>(reader.RecordCount()));
    // The reader holds no read transaction here, so the product may write.
    if (more) QCoreApplication::processEvents();
  }
  cmdVoid_->setEnabled(true);
  if (closed_) return false;
  FitColumns();
  ShowTotals(ActiveID_);
  return true;
}

void frmBatchDetails::FitColumns() {
  const std::vector<size_t>& longest = rows_->LongestTexts();
  BatchGrid_->verticalHeader()->setFixedWidth(
      std::max(TwipsToPixels(TextColumnTwips(longest[0])), BatchGrid_->verticalHeader()->sizeHint().width()));
  for (int col = 0; col < kGridColumns; ++col) {
    BatchGrid_->setColumnWidth(col, TwipsToPixels(TextColumnTwips(longest[static_cast<size_t>(col) + 1])));
  }
  // The widths are designed for a narrower font than ours: a column is at
  // least as wide as its texts need in the font the grid really uses, bold
  // as a marked row shows them.
  const std::vector<int>& widest = rows_->WidestTexts();
  FitColumnsToWidths(BatchGrid_, std::vector<int>(widest.begin() + 1, widest.end()));
  WidenForColumns(this, BatchGrid_);
  CenterForm(this);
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
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), LoadedBatchFile_)) return;
  // The whole command is one joint void of the file and the database; the
  // results are then taken in bottom-up, as the rows were visited.
  std::vector<int> rows;
  std::vector<int64_t> places;
  const std::vector<std::string> numbers = MarkedNumbers(&rows, &places);
  const int row_count = rows_->Rows();
  const int current = BatchGrid_->currentIndex().row();
  BatchVoider voider(&state_.card_data(), state_.ProductPath, LoadedBatchFile_, LoadedProcessor_);
  const std::vector<VoidResult> results =
      numbers.empty() ? std::vector<VoidResult>() : voider.VoidBatchRecords(numbers, places);
  // A refused Number's record stays live, and so does its row.
  for (size_t k = 0; k < results.size(); ++k) {
    if (results[k].outcome == VoidOutcome::kRefused) rows_->FormatRange(rows[k], 0, rows[k], kGridColumns - 1, false);
  }
  RemoveMarkedRows(BatchGrid_, [](int) {}, [this](const std::vector<bool>& gone) { rows_->RemoveRows(gone); });
  if (!numbers.empty()) state_.CurrentBatchFile = LoadedBatchFile_;
  VoidReport report;
  size_t taken = 0;
  while (taken < results.size() && VoidBatchRecord(results[taken], numbers[taken], &report)) ++taken;
  if (taken < results.size()) {
    KeepRowsOfAFailedFile(row_count, current, {rows.begin(), rows.begin() + static_cast<ptrdiff_t>(taken) + 1});
  }
  TellVoidFailures(report);
  if (std::any_of(results.begin(), results.end(), [](const VoidResult& r) { return r.no_database; })) {
    MessageBox::information(this, "Void", "The transaction(s) were voided in the batch file only: its folder holds "
                                          "no database, so no database was updated.");
  }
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

std::vector<std::string> frmBatchDetails::MarkedNumbers(std::vector<int>* rows, std::vector<int64_t>* places) const {
  // The rows RemoveMarkedRows will visit, in its order.
  std::vector<std::string> numbers;
  const int col = std::max(BatchGrid_->currentIndex().column(), 0);
  for (int row = rows_->Rows() - 1; row >= 0; --row) {
    if (!CellIsMarked(*BatchGrid_, row, col)) continue;
    numbers.emplace_back(rows_->Text(row, 0));
    // The row header is the record's place in the file.
    const std::string_view header = rows_->Text(row, -1);
    int64_t place = 0;
    std::from_chars(header.data(), header.data() + header.size(), place);
    places->push_back(place);
    rows->push_back(row);
  }
  return numbers;
}

void frmBatchDetails::KeepRowsOfAFailedFile(int row_count, int current, const std::vector<int>& removed) {
  // Rows are removed up to the one whose file failed; the grid is then
  // cleared, so the rows kept all look alike and only their number counts.
  const int col = std::max(BatchGrid_->currentIndex().column(), 0);
  const int kept = row_count - static_cast<int>(removed.size());
  if (rows_->Rows() < kept) {
    rows_->AppendEmptyRows(static_cast<size_t>(kept - rows_->Rows()));
  } else {
    std::vector<bool> past(static_cast<size_t>(rows_->Rows()), false);
    std::fill(past.begin() + kept, past.end(), true);
    rows_->RemoveRows(past);
  }
  rows_->ClearCells();
  for (int row : removed) {
    if (current >= row) --current;
  }
  BatchGrid_->setCurrentIndex(current >= 0 && current < kept ? rows_->index(current, col) : QModelIndex());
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

void frmBatchDetails::cmdCancel_Click() { close(); }

void frmBatchDetails::done(int result) {
  closed_ = true;
  // The file is kept enciphered while the window is open; this catches a
  // plain copy that something else may have left meanwhile. It is put to
  // rest by its records, as it was read: line by line, a record holding a
  // line end would come back as two, and records that lost theirs as one
  // line too long to read.
  const size_t slash = LoadedBatchFile_.rfind('/');
  if (Contains(LoadedBatchFile_.substr(slash == std::string::npos ? 0 : slash + 1), "AMX") &&
      FileExists(LoadedBatchFile_) && !state_.card_data().PutBatchFileToRest(LoadedBatchFile_, 200)) {
    MessageBox::critical(this, kEncryptionErrorTitle, kUnableToEncryptFile);
  }
  QDialog::done(result);
}

}  // namespace pellmark
