#include "workbench/frm_batch_history.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <memory>

#include "platform/vb.h"
#include "settlement/dbio.h"
#include "ui/compact_grid_model.h"
#include "ui/grid_headers.h"
#include "ui/designed_controls.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/message_box.h"
#include "ui/path_cell_delegate.h"
#include "ui/redraw_guard.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// How many history rows go into the grid at once.
constexpr size_t kRowsPerSlice = 4096;

// The database holds its texts as UTF-8.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The history grid's order: numbers by value, before any text, and text by
// its letters regardless of case.
bool HistoryLess(std::string_view a, std::string_view b) {
  const bool a_number = IsNumeric(a);
  const bool b_number = IsNumeric(b);
  if (a_number && b_number) return Val(a) < Val(b);
  if (a_number != b_number) return a_number;
  return Text(a).compare(Text(b), Qt::CaseInsensitive) < 0;
}

}  // namespace

std::string HistoryCellText(std::string_view FieldName, const DbValue& value) {
  if (value.IsNull()) return "";
  std::string text = Trim(value.ToText());
  if (FieldName == "Amount" && IsNumeric(text)) return Format(Currency::Parse(text), "#####.00");
  return text;
}

frmBatchHistory::frmBatchHistory(RunState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("frmBatchHistory");
  setWindowTitle("Batch History");
  UseDesignedFont(this);
  BuildLayout();
}

frmBatchHistory::~frmBatchHistory() = default;

void frmBatchHistory::BuildLayout() {
  resize(TwipsToPixels(9585), TwipsToPixels(4440));

  flxSettle_ = new QTableView(this);
  flxSettle_->setObjectName("flxSettle");
  flxSettle_->setGeometry(TwipsRect(0, 0, 7695, 4335));
  flxSettle_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column 0 is the fixed column, so the table's own row header stays away.
  flxSettle_->verticalHeader()->hide();
  flxSettle_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  flxSettle_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  flxSettle_->horizontalHeader()->setSectionsClickable(true);
  flxSettle_->setWordWrap(true);
  path_cells_ = new PathCellDelegate(flxSettle_);
  SetGridHeaderHeight(flxSettle_);
  SetColumns({});

  cmdDelete_ = AddButton(this, "cmdDelete", "&Delete", {7920, 120, 1455, 375});
  cmdClose_ = AddButton(this, "cmdClose", "&Close", {7920, 600, 1455, 375});
  GrowWithWindow(this, flxSettle_);

  connect(cmdDelete_, &QPushButton::clicked, this, &frmBatchHistory::cmdDelete_Click);
  connect(cmdClose_, &QPushButton::clicked, this, &frmBatchHistory::cmdClose_Click);
  connect(flxSettle_->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmBatchHistory::SortByHeader);
}

void frmBatchHistory::SetColumns(std::vector<std::string> headers) {
  delete marks_;
  QItemSelectionModel* old_selection = flxSettle_->selectionModel();
  CompactGridModel* old_rows = rows_;
  rows_ = new CompactGridModel({.encoding = CompactGridModel::Encoding::kUtf8, .fixed_first_column = true},
                               std::move(headers), this);
  QFont bold = flxSettle_->font();
  bold.setBold(true);
  rows_->setLook({QBrush(BackColorSel(*flxSettle_)), QBrush(ForeColorSel(*flxSettle_)), flxSettle_->palette().button(),
                  bold, false});
  rows_->setMeasureFont(flxSettle_->font());
  flxSettle_->setModel(rows_);
  delete old_selection;
  delete old_rows;
  // A settle file's path keeps its file name, the batch's own, when its
  // column is too narrow.
  for (int col = 0; col < rows_->Cols(); ++col) {
    const bool path = rows_->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() == "SettleFileName";
    flxSettle_->setItemDelegateForColumn(col, path ? path_cells_ : nullptr);
  }
  // Marks are colours only here; the window reacts to presses, not to
  // selection changes, and a press on the Number marks its whole row.
  GridRowMarksAdapter::Options options;
  options.marks = {.fixed_rows = 0, .fixed_cols = 1, .selection_change_handler = false,
                   .allow_big_selection = true};
  marks_ = new GridRowMarksAdapter(flxSettle_, rows_, options);
}

void frmBatchHistory::Form_Load() {
  CenterForm(this);
  SetColumns({});

  // A history that cannot be read shows as an empty one.
  std::unique_ptr<Recordset> rs = OpenRS(state_.ProductPath, kSettleHistoryQuery, "", nullptr);
  if (rs == nullptr || rs->RecordCount() == 0) {
    MessageBox::plain(this, "Recordset Error", "There are no records available.");
    cmdDelete_->setEnabled(false);
  }
  if (rs == nullptr) return;

  RedrawGuard guard(flxSettle_);
  std::vector<std::string> headers;
  for (int f = 0; f < rs->FieldCount(); ++f) headers.push_back(rs->FieldName(f));
  const size_t fields = headers.size();
  SetColumns(headers);
  // A slice of rows at a time, so that only the grid holds them all.
  std::vector<std::string> slice;
  for (bool more = rs->MoveFirst(); more;) {
    slice.clear();
    for (; more && slice.size() < kRowsPerSlice * fields; more = rs->MoveNext()) {
      for (size_t f = 0; f < fields; ++f) {
        DbValue value;
        // A field that cannot be read leaves its cell empty.
        slice.push_back(rs->Field(static_cast<int>(f), &value).ok() ? HistoryCellText(headers[f], value) : "");
      }
    }
    rows_->AppendRows(slice.size() / fields,
                      [&](size_t row, size_t text) -> std::string_view { return slice[row * fields + text]; });
    if (rows_->Rows() == static_cast<int>(slice.size() / fields)) rows_->Reserve(static_cast<size_t>(rs->RecordCount()));
  }
  FitColumns();
}

void frmBatchHistory::FitColumns() {
  const std::vector<size_t>& longest = rows_->LongestTexts();
  for (int col = 0; col < rows_->Cols(); ++col) {
    flxSettle_->setColumnWidth(col, TwipsToPixels(TextColumnTwips(longest[static_cast<size_t>(col)])));
  }
  // The widths are designed for a narrower font than ours: columns widen to
  // their texts, and the window to its columns as far as the screen allows.
  FitColumnsToWidths(flxSettle_, rows_->WidestTexts());
  const int lacking = WidenForColumns(this, flxSettle_);
  // What the screen cannot give comes off the settle files' paths, which
  // give up their folders as far as their file names still show.
  for (int col = 0; col < rows_->Cols() && lacking > 0; ++col) {
    if (flxSettle_->itemDelegateForColumn(col) != path_cells_) continue;
    flxSettle_->setColumnWidth(col, std::max(FileNamesWidth(col), flxSettle_->columnWidth(col) - lacking));
  }
  CenterForm(this);
}

int frmBatchHistory::FileNamesWidth(int col) const {
  CharacterWidths widths(flxSettle_->font());
  int widest = 0;
  for (int row = 0; row < rows_->Rows(); ++row) {
    const std::string_view path = rows_->Text(row, col);
    const size_t slash = path.rfind('/');
    widest = std::max(widest, widths.Of(Text(slash == std::string_view::npos ? path : path.substr(slash))));
  }
  return widest + widths.Of(QString(QChar(0x2026))) + CellTextMargins(flxSettle_);
}

void frmBatchHistory::cmdDelete_Click() {
  if (MessageBox::question(this, "Database Update", "Do you wish to delete selected record(s) from the database?",
                           MessageBox::Yes | MessageBox::No) != MessageBox::Yes) {
    return;
  }
  // Marks are read from the first data column: the fixed column never has one.
  const int marked_col = 1;
  DbError first_failure;
  {
    RedrawGuard guard(flxSettle_);
    int remembered = flxSettle_->currentIndex().row();
    const int col = std::max(flxSettle_->currentIndex().column(), 0);
    std::vector<bool> gone(static_cast<size_t>(rows_->Rows()), false);
    // Bottom up, so the rows still to visit keep their numbers.
    for (int row = rows_->Rows() - 1; row >= 0; --row) {
      if (!CellIsMarked(*flxSettle_, row, marked_col)) continue;
      const DbError error = DeleteTransaction(state_.ProductPath, std::string(rows_->Text(row, 0)), kTableSettleManager);
      // A record still in the table stays in the grid, marked, so the grid
      // never shows a deletion that did not happen.
      if (!error.ok()) {
        if (first_failure.ok()) first_failure = error;
        continue;
      }
      gone[static_cast<size_t>(row)] = true;
      if (remembered >= row) --remembered;
    }
    rows_->RemoveRows(gone);
    if (remembered >= 0 && remembered < rows_->Rows()) {
      flxSettle_->setCurrentIndex(rows_->index(remembered, col));
    } else if (rows_->Rows() > 0) {
      flxSettle_->setCurrentIndex(rows_->index(0, col));
    }
  }
  if (!first_failure.ok()) {
    MessageBox::critical(this, "Database Error",
                         QStringLiteral("Error #%1has occurred.\n%2")
                             .arg(first_failure.number)
                             .arg(Text(first_failure.description)));
  }
}

void frmBatchHistory::cmdClose_Click() { close(); }

void frmBatchHistory::SortByHeader(int Col) {
  if (Col < 0 || Col >= rows_->Cols()) return;
  SortedAscending_ = !SortedAscending_;
  rows_->Sort(Col, SortedAscending_, HistoryLess);
}

}  // namespace pellmark
