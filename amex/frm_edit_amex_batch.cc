/*
 * Lists the live Amex transaction records of one batch file in a grid, with their count and net
 * total, and voids the rows the user marks. FillBatchData reads the file into batch_, deciphered
 * when it can be. Each listed row keeps its record's 1-based place in the vertical header and its
 * Number in column 0. VoidBatchItem uses both to find the record again after rereading the file
 * under a lock. Once the file and database take a void, it updates batch_, the listed totals and
 * the terminal's settlement setup. Release wipes the in-memory batch before each fill, on close
 * and on destruction.
 */
#include "amex/frm_edit_amex_batch.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <array>

#include "cardprotect/card_mask.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "settlement/amex_void_file.h"
#include "settlement/joint_void.h"
#include "ui/grid_headers.h"
#include "ui/designed_controls.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/void_recovery.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// Records are fixed at 200 bytes, and the record count is size / 200, so a trailing partial record
// is ignored (450 bytes give 2 records).
constexpr size_t kAmexRecordLength = 200;
// The rows' cell arrays hold one more entry than this: entry 0 goes to the vertical header, and
// entries 1 to 6 go to these columns.
constexpr int kGridColumns = 6;
constexpr std::array<const char*, kGridColumns> kHeaders = {" Number ", " Date ", " Card Number ",
                                                            " Exp. Date ", " Approval ", " Amount "};
// A column whose longest text is 8 characters gets (8 + 1) * 110 = 990 twips.
constexpr int kTwipsPerCharacter = 110;


// The fields of an Amex transaction record that the editor uses.
struct AmexFields {
  // Mid positions are 1-based, so Void reads bytes 31 to 33, the same bytes VoidBatchItem
  // overwrites at 0-based offset 30.
  static std::string_view Type(std::string_view r) { return r.substr(0, 3); }
  static std::string Void(std::string_view r) { return Trim(Mid(r, 31, 3)); }
  // The code "05" adds to the net total and "06" subtracts; any other code is counted but not
  // totalled.
  static std::string Code(std::string_view r) { return Mid(r, 34, 2); }
  // The Number is what VoidBatchItem matches, trimmed, to find a row's record again.
  static std::string Number(std::string_view r) { return Mid(r, 71, 9); }
  // Whole cents.
  static int64_t Cents(std::string_view r) { return static_cast<int64_t>(Val(Mid(r, 36, 8))); }
};

// n is 1-based, so record 2 starts at byte 200; n must be at least 1.
std::string_view RecordOf(std::string_view batch, size_t n) {
  return batch.substr((n - 1) * kAmexRecordLength, kAmexRecordLength);
}

}  // namespace

frmEditAmexBatch::frmEditAmexBatch(RunState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("frmEditAmexBatch");
  setWindowTitle("Amex Batch Editor");
  setModal(true);
  UseDesignedFont(this);
  BuildLayout();
  // The grid stays empty until FillBatchData runs.
  Form_Load();
}

// Wipes the deciphered batch so it does not outlive the window.
frmEditAmexBatch::~frmEditAmexBatch() { Release(); }

void frmEditAmexBatch::BuildLayout() {
  resize(TwipsToPixels(9600), TwipsToPixels(5400));
  BatchGrid_ = new QTableWidget(this);
  BatchGrid_->setObjectName("BatchGrid");
  BatchGrid_->setGeometry(TwipsRect(120, 120, 7440, 5040));
  BatchGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BatchGrid_->setWordWrap(true);
  BatchGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  BatchGrid_->horizontalHeader()->setSectionsClickable(false);
  marks_ = new GridRowMarksAdapter(BatchGrid_, {});

  QGroupBox* details = AddFrame(this, "fraBatchDetails", "Batch Details", {7680, 120, 1800, 975});
  AddLabel(details, "lblTxnCnt", "Count :", {120, 240, 615, 255});
  lblTxnCntBox_ = AddValueLabel(details, "lblTxnCntBox", {720, 240, 975, 255});
  AddLabel(details, "lblTotalTransAmt", "Total :", {120, 600, 615, 255});
  lblTotalTransAmtBox_ = AddValueLabel(details, "lblTotalTransAmtBox", {720, 600, 975, 255});
  cmdVoid_ = AddButton(this, "cmdVoid", "&Void", {7920, 1320, 1335, 375});
  QPushButton* cancel = AddButton(this, "cmdCancel", "&Close", {7920, 1800, 1335, 375});
  FitValueBoxes({lblTxnCntBox_, lblTotalTransAmtBox_}, WidestValueTexts(ValueKind::kAmount));
  GrowWithWindow(this, BatchGrid_);
  connect(cmdVoid_, &QPushButton::clicked, this, &frmEditAmexBatch::cmdVoid_Click);
  connect(cancel, &QPushButton::clicked, this, &frmEditAmexBatch::cmdCancel_Click);
}

void frmEditAmexBatch::Form_Load() { CenterForm(this); }

void frmEditAmexBatch::PrepareGrid() {
  // Clearing items and rows first keeps a second fill from appending to the rows of the first.
  BatchGrid_->clear();
  BatchGrid_->setRowCount(0);
  QStringList captions;
  for (const char* caption : kHeaders) captions << QString::fromLatin1(caption);
  SetGridHeaders(BatchGrid_, captions);
}

void frmEditAmexBatch::LoadBatchData(const std::string& FileName) {
  if (FillBatchData(FileName)) exec();
}

bool frmEditAmexBatch::FillBatchData(const std::string& FileName) {
  PrepareGrid();
  // The terminal index is set before Load, so the setup loaded is the selected terminal's.
  // VoidBatchItem later adjusts this same setup object without reloading it.
  if (!state_.gCreditSetup) state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
  std::shared_ptr<TlrAmexSettleSetup> settle = state_.gCreditSetup->TlrAmexSettleSetup();
  settle->setIndex(static_cast<int16_t>(state_.SelectedTerminal));
  settle->Load();

  // Wipes any batch from an earlier fill before the new file is read.
  Release();
  // The batch is a file of the product folder and nothing else.
  if (!CheckBaseName(this, FileName)) return false;
  LoadedBatchFile_ = state_.ProductPath + FileName;
  // When this fails, the window is not filled or shown.
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), LoadedBatchFile_)) return false;
  deciphered_ = state_.card_data().ReadBatchFileAtRest(LoadedBatchFile_, &batch_, &left_plain_, kAmexRecordLength);
  // One that cannot be deciphered is read as it lies: its lines are no
  // transaction records, so nothing is listed.
  if (!deciphered_ && !ReadWholeFile(LoadedBatchFile_, &batch_)) batch_.clear();
  // A file shorter than one record lists nothing and is released at once, so LoadBatchData never
  // shows the window.
  const size_t records = batch_.size() / kAmexRecordLength;
  if (records == 0) {
    Release();
    return false;
  }

  ListedCount_ = 0;
  ListedTotal_ = Currency();
  // longest[0] is for the record place in the vertical header. Each other entry starts at its
  // trimmed header's length, so a column is never narrower than its caption.
  std::array<size_t, kGridColumns + 1> longest{};
  for (int col = 0; col < kGridColumns; ++col) longest[static_cast<size_t>(col) + 1] = Trim(kHeaders[static_cast<size_t>(col)]).size();
  for (size_t k = 1; k <= records; ++k) {
    const std::string_view r = RecordOf(batch_, k);
    // Only unvoided TAB records are listed. Skipped records keep their places, so the vertical
    // header can run 1, 3, 4.
    if (AmexFields::Type(r) != "TAB" || AmexFields::Void(r) == "V") continue;
    // Six characters ABCDEF show as CD/EF/AB.
    const std::string date = Mid(r, 61, 6);
    std::string card = Mid(r, 12, 19);
    const Currency amount = Currency::FromCents(AmexFields::Cents(r));
    std::array<std::string, kGridColumns + 1> cells = {
        std::to_string(k),
        Trim(AmexFields::Number(r)),
        Mid(date, 3, 2) + "/" + Mid(date, 5, 2) + "/" + Mid(date, 1, 2),
        MaskCardNumber(card),
        Mid(r, 86, 4),
        Mid(r, 55, 6),
        Format(amount, "####0.00"),
    };
    // The clear card number is wiped once masked; only the masked text reaches the grid.
    Wipe(card);
    const int row = BatchGrid_->rowCount();
    BatchGrid_->insertRow(row);
    BatchGrid_->setVerticalHeaderItem(row, new QTableWidgetItem(FromRecordText(cells[0])));
    for (int col = 0; col < kGridColumns; ++col) {
      BatchGrid_->setItem(row, col, new QTableWidgetItem(FromRecordText(cells[static_cast<size_t>(col) + 1])));
    }
    for (size_t c = 0; c < cells.size(); ++c) longest[c] = std::max(longest[c], Trim(cells[c]).size());
    ++ListedCount_;
    // With an 05 of 10.00 and an 06 of 2.50, the total shown is 7.50.
    const int64_t code = static_cast<int64_t>(Val(AmexFields::Code(r)));
    if (code == 5) ListedTotal_ += amount;
    if (code == 6) ListedTotal_ -= amount;
  }
  BatchGrid_->verticalHeader()->setFixedWidth(std::max(
      TwipsToPixels(static_cast<int>(longest[0] + 1) * kTwipsPerCharacter), BatchGrid_->verticalHeader()->sizeHint().width()));
  for (int col = 0; col < kGridColumns; ++col) {
    BatchGrid_->setColumnWidth(col,
                               TwipsToPixels(static_cast<int>(longest[static_cast<size_t>(col) + 1] + 1) * kTwipsPerCharacter));
  }
  // The widths are designed for a narrower font than ours: a column is at
  // least as wide as its texts need, bold as a marked row shows them.
  QFont marked = BatchGrid_->font();
  marked.setBold(true);
  FitColumnsToTexts(BatchGrid_, marked);
  WidenForColumns(this, BatchGrid_);
  CenterForm(this);
  ShowTotals();
  return true;
}

void frmEditAmexBatch::ShowTotals() {
  // With nothing listed, Void is disabled and both boxes are blank.
  if (ListedCount_ < 1) {
    cmdVoid_->setEnabled(false);
    lblTxnCntBox_->setText("");
    lblTotalTransAmtBox_->setText("");
    return;
  }
  lblTxnCntBox_->setText(QString::number(ListedCount_));
  lblTotalTransAmtBox_->setText(FromRecordText(Format(ListedTotal_, "#####.00")));
}

void frmEditAmexBatch::cmdVoid_Click() {
  if (MessageBox::question(this, "Batch Update", "Are you sure you want to Void the selected item(s)?",
                           MessageBox::Yes | MessageBox::No) != MessageBox::Yes) {
    return;
  }
  // This is called for each marked row. A failed void blanks every cell of the grid rather than
  // leaving rows that may not match the file.
  RemoveMarkedRows(BatchGrid_, [this](int row) {
    if (!VoidBatchItem(row)) ClearGridCells();
  });
  ShowTotals();
}

bool frmEditAmexBatch::VoidBatchItem(int Row) {
  const size_t records = batch_.size() / kAmexRecordLength;
  // An empty batch counts as done. A batch read only as it lies is never written back, so its
  // voids fail.
  if (records == 0 || !deciphered_) return records == 0;
  const QTableWidgetItem* item = BatchGrid_->item(Row, 0);
  const std::string wanted = item == nullptr ? "" : ToRecordText(item->text());
  const QTableWidgetItem* header = BatchGrid_->verticalHeaderItem(Row);
  // A missing header gives place 0, which forces the search by Number.
  const size_t place = header == nullptr ? 0 : header->text().toULongLong();

  // Read afresh under the lock, so that a record the product appended since
  // the window filled is written back too; the record is the row's own when
  // it still holds the row's Number, else the first that does.
  FileLock lock;
  if (lock.Acquire(LoadedBatchFile_) != 0 || !lock.identity().exists) return false;
  std::string now;
  if (!state_.card_data().ReadBatchFileDeciphered(lock.target(), &now, nullptr, kAmexRecordLength)) return false;
  const size_t now_records = now.size() / kAmexRecordLength;
  size_t found = 0;
  // The row's own place wins when it still holds the Number. Otherwise the first record with that
  // Number is used, found by scanning from 1.
  if (place >= 1 && place <= now_records && Trim(AmexFields::Number(RecordOf(now, place))) == wanted) found = place;
  for (size_t k = 1; k <= now_records && found == 0; ++k) {
    if (Trim(AmexFields::Number(RecordOf(now, k))) == wanted) found = k;
  }
  // No record holds the Number, so nothing changes and the call reports success.
  if (found == 0) {
    Wipe(now);
    return true;
  }

  // The file and the database together: a void either of them cannot take
  // changes nothing, the setup included.
  VoidJournal journal;
  journal.batch_path = lock.target();
  journal.product_path = state_.ProductPath;
  journal.identity = lock.identity();
  journal.processor = "AMEX";
  JointVoidResult joint;
  {
    AmexVoidFile file(&state_.card_data(), LoadedBatchFile_, lock, now, journal);
    // The record's 1-based place and Number are given to the file writer.
    file.Add(static_cast<int64_t>(found), AmexFields::Number(RecordOf(now, found)));
    joint = VoidJointly(state_.ProductPath, {AmexFields::Number(RecordOf(now, found))}, file.Marks());
    // Finish is told whether the database took the void, so the file side follows the database's
    // result.
    file.Finish(joint.ok());
  }
  // A refusal of the only Number counts as failure, as does a failed joint call.
  const bool voided = joint.ok() && joint.refused.empty();
  if (voided) {
    // Bytes 31 to 33 become "V  ", which AmexFields::Void trims to "V". The fresh read, with any
    // records appended since, then replaces batch_.
    now.replace((found - 1) * kAmexRecordLength + 30, 3, "V  ");
    batch_.swap(now);
  }
  // After the swap, now holds the previous batch, which is wiped here.
  Wipe(now);
  if (!voided) return false;

  const std::string_view r = RecordOf(batch_, found);
  const int64_t cents = AmexFields::Cents(r);
  const Currency amount = Currency::FromCents(cents);
  --ListedCount_;
  std::shared_ptr<TlrAmexSettleSetup> settle = state_.gCreditSetup->TlrAmexSettleSetup();
  settle->setTransCount(settle->TransCount() - 1);
  // Taking out an 05 lowers the net total and taking out an 06 raises it. For example, a setup
  // total of 5000 cents minus an 05 of 1250 leaves 3750.
  if (AmexFields::Code(r) == "05") {
    ListedTotal_ -= amount;
    settle->setTotalTransAmt(static_cast<int32_t>(settle->TotalTransAmt() - cents));
  } else {
    ListedTotal_ += amount;
    settle->setTotalTransAmt(static_cast<int32_t>(settle->TotalTransAmt() + cents));
  }
  // The setup is saved only after both the file and the database took the void.
  settle->Save();
  return true;
}

// Rows stay in place, but their text and any mark colouring or font are cleared.
void frmEditAmexBatch::ClearGridCells() {
  for (int row = 0; row < BatchGrid_->rowCount(); ++row) {
    for (int col = 0; col < BatchGrid_->columnCount(); ++col) {
      if (QTableWidgetItem* cell = BatchGrid_->item(row, col)) {
        cell->setText("");
        cell->setData(Qt::BackgroundRole, QVariant());
        cell->setData(Qt::ForegroundRole, QVariant());
        cell->setData(Qt::FontRole, QVariant());
      }
    }
  }
}

// Closing goes through done, which releases the batch.
void frmEditAmexBatch::cmdCancel_Click() { done(QDialog::Rejected); }

void frmEditAmexBatch::Release() {
  // A batch that could not be put to rest when it was read gets one more
  // try, record by record as it was read: one that would not read back as it
  // lies stays as found.
  if (left_plain_) {
    // The reread is wiped at once; only the read's side effect of putting the file at rest is
    // wanted.
    std::string again;
    state_.card_data().ReadBatchFileAtRest(LoadedBatchFile_, &again, nullptr, kAmexRecordLength);
    Wipe(again);
  }
  left_plain_ = false;
  // Wiping before clear overwrites the deciphered bytes rather than just dropping them.
  Wipe(batch_);
  batch_.clear();
  deciphered_ = false;
}

void frmEditAmexBatch::done(int result) {
  // Releasing before Qt closes the dialog means no deciphered batch remains once it is shut.
  Release();
  unsetCursor();
  QDialog::done(result);
}

}  // namespace pellmark
