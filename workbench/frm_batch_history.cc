#include "workbench/frm_batch_history.h"

#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <memory>

#include "platform/vb.h"
#include "settlement/dbio.h"
#include "ui/grid_headers.h"
#include "ui/designed_controls.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/message_box.h"
#include "ui/redraw_guard.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

constexpr int kTwipsPerCharacter = 110;

// The database holds its texts as UTF-8.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Characters of a UTF-8 text: every byte but the continuation bytes.
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A cell that sorts numbers by value, before any text, and text by its
// letters regardless of case, as the history grid always sorted.
class HistoryItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;

  bool operator<(const QTableWidgetItem& other) const override {
    const std::string a = Bytes(text());
    const std::string b = Bytes(other.text());
    const bool a_number = IsNumeric(a);
    const bool b_number = IsNumeric(b);
    if (a_number && b_number) return Val(a) < Val(b);
    if (a_number != b_number) return a_number;
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

std::string HistoryCellText(std::string_view FieldName, const DbValue& value) {
  if (value.IsNull()) return "";
  std::string text = Trim(value.ToText());
  if (FieldName == "Amount" && IsNumeric(text)) return Format(Currency::Parse(text), "#####.00");
  return text;
}

std::vector<int> HistoryColumnWidthsTwips(const std::vector<std::string>& headers,
                                          const std::vector<std::vector<std::string>>& rows) {
  std::vector<int> widths;
  widths.reserve(headers.size());
  for (size_t col = 0; col < headers.size(); ++col) {
    size_t longest = CharacterCount(Trim(headers[col]));
    for (const auto& row : rows) {
      if (col < row.size()) longest = std::max(longest, CharacterCount(Trim(row[col])));
    }
    widths.push_back(static_cast<int>(longest + 1) * kTwipsPerCharacter);
  }
  return widths;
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

  flxSettle_ = new QTableWidget(this);
  flxSettle_->setObjectName("flxSettle");
  flxSettle_->setGeometry(TwipsRect(0, 0, 7695, 4335));
  flxSettle_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column 0 is the fixed column, so the table's own row header stays away.
  flxSettle_->verticalHeader()->hide();
  flxSettle_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  flxSettle_->horizontalHeader()->setSectionsClickable(true);
  flxSettle_->setWordWrap(true);
  // Marks are colours only here; the window reacts to presses, not to
  // selection changes, and a press on the Number marks its whole row.
  GridRowMarksAdapter::Options options;
  options.marks = {.fixed_rows = 0, .fixed_cols = 1, .selection_change_handler = false,
                   .allow_big_selection = true};
  options.bold = false;
  marks_ = new GridRowMarksAdapter(flxSettle_, options);

  cmdDelete_ = AddButton(this, "cmdDelete", "&Delete", {7920, 120, 1455, 375});
  cmdClose_ = AddButton(this, "cmdClose", "&Close", {7920, 600, 1455, 375});
  GrowWithWindow(this, flxSettle_);

  connect(cmdDelete_, &QPushButton::clicked, this, &frmBatchHistory::cmdDelete_Click);
  connect(cmdClose_, &QPushButton::clicked, this, &frmBatchHistory::cmdClose_Click);
  connect(flxSettle_->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmBatchHistory::SortByHeader);
}

void frmBatchHistory::Form_Load() {
  CenterForm(this);
  flxSettle_->clear();
  flxSettle_->setRowCount(0);
  flxSettle_->setColumnCount(0);

  // A history that cannot be read shows as an empty one.
  std::unique_ptr<Recordset> rs = OpenRS(state_.ProductPath, kSettleHistoryQuery, "", nullptr);
  if (rs == nullptr || rs->RecordCount() == 0) {
    MessageBox::plain(this, "Recordset Error", "There are no records available.");
    cmdDelete_->setEnabled(false);
  }
  if (rs == nullptr) return;

  std::vector<std::string> headers;
  for (int f = 0; f < rs->FieldCount(); ++f) headers.push_back(rs->FieldName(f));
  std::vector<std::vector<std::string>> rows;
  for (bool more = rs->MoveFirst(); more; more = rs->MoveNext()) {
    std::vector<std::string> cells;
    for (int f = 0; f < rs->FieldCount(); ++f) {
      DbValue value;
      // A field that cannot be read leaves its cell empty.
      cells.push_back(rs->Field(f, &value).ok() ? HistoryCellText(headers[static_cast<size_t>(f)], value) : "");
    }
    rows.push_back(std::move(cells));
  }

  RedrawGuard guard(flxSettle_);
  const int columns = static_cast<int>(headers.size());
  QStringList captions;
  for (const std::string& header : headers) captions << Text(header);
  SetGridHeaders(flxSettle_, captions);

  flxSettle_->setRowCount(static_cast<int>(rows.size()));
  const QBrush fixed = flxSettle_->palette().button();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int col = 0; col < columns; ++col) {
      auto* item = new HistoryItem(Text(rows[r][static_cast<size_t>(col)]));
      if (col == 0) item->setBackground(fixed);
      flxSettle_->setItem(static_cast<int>(r), col, item);
    }
  }
  const std::vector<int> widths = HistoryColumnWidthsTwips(headers, rows);
  for (int col = 0; col < columns; ++col) flxSettle_->setColumnWidth(col, TwipsToPixels(widths[static_cast<size_t>(col)]));
  // The widths are designed for a narrower font than ours: columns widen to
  // their texts, and the window to its columns as far as the screen allows.
  FitColumnsToTexts(flxSettle_, flxSettle_->font());
  WidenForColumns(this, flxSettle_);
  CenterForm(this);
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
    int remembered = flxSettle_->currentRow();
    // Bottom up, so the rows still to visit keep their numbers.
    for (int row = flxSettle_->rowCount() - 1; row >= 0; --row) {
      if (!CellIsMarked(*flxSettle_, row, marked_col)) continue;
      const QTableWidgetItem* number = flxSettle_->item(row, 0);
      const DbError error =
          DeleteTransaction(state_.ProductPath, number == nullptr ? "" : Bytes(number->text()), kTableSettleManager);
      // A record still in the table stays in the grid, marked, so the grid
      // never shows a deletion that did not happen.
      if (!error.ok()) {
        if (first_failure.ok()) first_failure = error;
        continue;
      }
      flxSettle_->removeRow(row);
      if (remembered >= row) --remembered;
    }
    const int col = std::max(flxSettle_->currentColumn(), 0);
    if (remembered >= 0 && remembered < flxSettle_->rowCount()) {
      flxSettle_->setCurrentCell(remembered, col);
    } else if (flxSettle_->rowCount() > 0) {
      flxSettle_->setCurrentCell(0, col);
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
  if (Col < 0 || Col >= flxSettle_->columnCount()) return;
  SortedAscending_ = !SortedAscending_;
  flxSettle_->sortItems(Col, SortedAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace pellmark
