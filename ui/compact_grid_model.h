// The rows of a transaction grid held compactly, for a QTableView: a million
// rows must fit. Every text lies in one byte buffer (record text, one byte a
// character, or UTF-8, as the grid's source gives them) found through offsets,
// and each row carries one mark byte. A marked row shows the grid's
// selection colours (bold where asked) through the model's roles, so the
// commands find marked rows by a cell's background colour, as they do on a
// table of items.
//
// Rows are appended, removed, cleared and sorted here; removing and sorting
// move only a row order, never texts. The longest text of each column is
// gathered as rows come in, so that widths never need the rows again.
#ifndef PELLMARK_UI_COMPACT_GRID_MODEL_H_
#define PELLMARK_UI_COMPACT_GRID_MODEL_H_

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/grid_row_marks.h"

namespace pellmark {

class CharacterWidths;

class CompactGridModel : public QAbstractTableModel, public RowMarkGrid {
  Q_OBJECT

 public:
  enum class Encoding { kRecordText, kUtf8 };
  struct Options {
    Encoding encoding = Encoding::kRecordText;
    // Each row's first text is its row header (the grid's fixed column
    // drawn by the view), the others its cells.
    bool row_headers = false;
    // Column 0 is a fixed column: drawn in the fixed cells' colour, never
    // marked.
    bool fixed_first_column = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  };
  // What a marked row looks like, and how fixed cells are drawn.
  struct Look {
    QBrush back_sel;
    QBrush fore_sel;
    QBrush fixed;
    // The header's font, and a marked row's unless marks are colours only.
    QFont bold;
    bool bold_marks = true;
  };

  // `headers` in the model's encoding: the row header's caption first
  // when rows have headers, then one per column.
  CompactGridModel(Options options, std::vector<std::string> headers, QObject* parent = nullptr);
  ~CompactGridModel() override;

  void setLook(Look look);
  // Text widths are measured in `font` as rows come in (the widest look a
  // cell takes). Until it is set, only lengths are gathered.
  void setMeasureFont(const QFont& font);

  // Drops every row and what was gathered of them.
  void Clear();
  // Appends rows: `texts(k, i)` is text i of new row k (row header first
  // when rows have headers), for k < count. One insertion is told.
  void AppendRows(size_t count, const std::function<std::string_view(size_t row, size_t text)>& texts);
  // Makes room for `rows` rows in all, their texts taken as long as those of
  // the rows so far, so that a grid whose size is known grows in one step.
  void Reserve(size_t rows);
  // Appends `count` rows whose texts are all empty.
  void AppendEmptyRows(size_t count);
  // Removes the rows whose flag in `gone` (one per row, as numbered now) is
  // set, in one change.
  void RemoveRows(const std::vector<bool>& gone);
  // Empties every text and mark; the rows stay.
  void ClearCells();
  // Orders the rows by column `col`, keeping the order of equal rows:
  // ascending by `less`, or descending. Marks go with their rows.
  void Sort(int col, bool ascending, const std::function<bool(std::string_view, std::string_view)>& less);

  // Text of column `col` of row `row` (row header: col -1), as stored.
  std::string_view Text(int row, int col) const;
  // The longest trimmed text of each column seen (header included), in
  // characters; index 0 is the row header's when rows have headers.
  const std::vector<size_t>& LongestTexts() const { return longest_; }
  // The widest text of each column seen, in pixels of the measure font,
  // headers not included; indexed as LongestTexts.
  const std::vector<int>& WidestTexts() const { return widest_; }
  // Bytes the rows take, for figures and tests.
  size_t MemoryBytes() const;

  // QAbstractTableModel.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // RowMarkGrid: marks are whole rows.
  int Rows() const override { return static_cast<int>(order_.size()); }
  int Cols() const override { return columns_; }
  bool CellMarked(int row, int col) const override;
  void FormatRange(int row1, int col1, int row2, int col2, bool marked) override;

 private:
  static constexpr uint8_t kMarked = 1;
  static constexpr uint8_t kCleared = 2;

  size_t TextsPerRow() const { return static_cast<size_t>(columns_) + (options_.row_headers ? 1 : 0); }
  std::string_view Stored(uint32_t stored, size_t text) const;
  QString Decoded(std::string_view text) const;
  void GatherHeaders();
  void Gather(size_t text, std::string_view value);

  const Options options_;
  const std::vector<std::string> headers_;
  const int columns_;
  Look look_;
  std::unique_ptr<CharacterWidths> measure_;

  std::string buffer_;
  std::vector<uint64_t> row_start_;  // per stored row, into buffer_
  std::vector<uint32_t> text_end_;   // per stored text, from its row's start
  std::vector<uint8_t> flags_;       // per stored row
  std::vector<uint32_t> order_;      // stored row of each row shown
  std::vector<size_t> longest_;
  std::vector<int> widest_;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_COMPACT_GRID_MODEL_H_
