/*
 * Keeps every stored row's texts end to end in one byte buffer, found through a start offset per
 * row and an end offset per text counted from that row's start. order_ maps each shown row to a
 * stored row. Appending writes the texts and gathers each column's longest length and widest pixel
 * width. Removing and sorting rewrite only order_, so stored texts and flags never move. One flag
 * byte per stored row holds the mark and the cleared state; data(), CellMarked and FormatRange all
 * read it through order_. Clear frees the storage and gathers the header lengths again.
 */
#include "ui/compact_grid_model.h"

#include <algorithm>
#include <numeric>

#include "platform/vb.h"
#include "ui/record_text.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// Characters of a UTF-8 text: every byte but the continuation bytes.
size_t Utf8Characters(std::string_view text) {
  // A byte is counted unless its top two bits are 10, the pattern of a continuation byte: "é"
  // stored as C3 A9 counts once.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool Ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// columns_ leaves out the row header's text, while longest_ and widest_ keep one entry per header.
// With row headers {"No", "A", "B"}, columns_ is 2 and both vectors hold 3 entries.
CompactGridModel::CompactGridModel(Options options, std::vector<std::string> headers, QObject* parent)
    : QAbstractTableModel(parent),
      options_(options),
      headers_(std::move(headers)),
      columns_(static_cast<int>(headers_.size()) - (options.row_headers ? 1 : 0)),
      longest_(headers_.size(), 0),
      widest_(headers_.size(), 0) {
  GatherHeaders();
}

CompactGridModel::~CompactGridModel() = default;

// Header lengths seed longest_, so a column is never narrower than its caption. widest_ restarts
// at 0 because headers are not measured. In record text each byte is one character.
void CompactGridModel::GatherHeaders() {
  for (size_t i = 0; i < headers_.size(); ++i) {
    const std::string_view trimmed = TrimView(headers_[i]);
    longest_[i] = options_.encoding == Encoding::kUtf8 ? Utf8Characters(trimmed) : trimmed.size();
    widest_[i] = 0;
  }
}

void CompactGridModel::Clear() {
  beginResetModel();
  // Swapped out, so that the memory goes with the rows.
  std::string().swap(buffer_);
  std::vector<uint64_t>().swap(row_start_);
  std::vector<uint32_t>().swap(text_end_);
  std::vector<uint8_t>().swap(flags_);
  std::vector<uint32_t>().swap(order_);
  // Gathering the headers again resets the lengths to the captions' lengths, not to zero.
  GatherHeaders();
  endResetModel();
}

void CompactGridModel::setLook(Look look) { look_ = std::move(look); }

void CompactGridModel::setMeasureFont(const QFont& font) { measure_ = std::make_unique<CharacterWidths>(font); }

// The length is taken of the trimmed text, but the width of the whole value. ASCII text counts
// bytes in either encoding. Non-ASCII UTF-8 text counts characters. Widths are gathered only once
// a measure font is set, and ASCII text is measured without being decoded.
void CompactGridModel::Gather(size_t text, std::string_view value) {
  const std::string_view trimmed = TrimView(value);
  const bool ascii = Ascii(value);
  const bool single_bytes = ascii || options_.encoding == Encoding::kRecordText;
  longest_[text] = std::max(longest_[text], single_bytes ? trimmed.size() : Utf8Characters(trimmed));
  if (measure_ != nullptr) {
    const int width = ascii ? measure_->OfAscii(value) : measure_->Of(Decoded(value));
    widest_[text] = std::max(widest_[text], width);
  }
}

// Each new row starts at the buffer's current size. text_end_ takes cumulative ends from that
// start, so texts "ab", "", "cde" give ends 2, 2, 5. A new stored row is shown last. After
// removals its stored index is larger than its shown row.
void CompactGridModel::AppendRows(size_t count,
                                  const std::function<std::string_view(size_t row, size_t text)>& texts) {
  // Returning early keeps an empty range, whose last row would come before its first, from being
  // told to the view.
  if (count == 0) return;
  const size_t per_row = TextsPerRow();
  const size_t first = order_.size();
  beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count - 1));
  for (size_t k = 0; k < count; ++k) {
    const uint64_t start = buffer_.size();
    row_start_.push_back(start);
    for (size_t i = 0; i < per_row; ++i) {
      const std::string_view value = texts(k, i);
      buffer_.append(value);
      text_end_.push_back(static_cast<uint32_t>(buffer_.size() - start));
      Gather(i, value);
    }
    flags_.push_back(0);
    order_.push_back(static_cast<uint32_t>(row_start_.size() - 1));
  }
  endInsertRows();
}

// The buffer estimate is the mean bytes per stored row, times `rows`, plus an eighth. For 50,000
// bytes over 1,000 rows with 8,000 asked: 50 × 8,000 / 8 × 9 = 450,000. With no rows stored there
// is no mean, so the buffer is left alone.
void CompactGridModel::Reserve(size_t rows) {
  const size_t stored = row_start_.size();
  if (rows <= stored) return;
  row_start_.reserve(rows);
  text_end_.reserve(rows * TextsPerRow());
  flags_.reserve(rows);
  order_.reserve(rows);
  // An eighth more text than the rows so far suggest.
  if (stored > 0) buffer_.reserve(buffer_.size() / stored * rows / 8 * 9);
}

void CompactGridModel::AppendEmptyRows(size_t count) {
  AppendRows(count, [](size_t, size_t) { return std::string_view(); });
}

// `gone` is indexed by shown row. Rows past its end are kept, and only order_ shrinks, so the
// removed rows' texts stay in the buffer.
void CompactGridModel::RemoveRows(const std::vector<bool>& gone) {
  const auto first = std::find(gone.begin(), gone.end(), true);
  if (first == gone.end()) return;
  // One change for all, however scattered the rows: the rows kept between
  // the first and the last gone one move up over the gaps, which the view
  // learns as a removal at the end of that stretch and a change of the rows
  // that moved.
  const int top = static_cast<int>(first - gone.begin());
  const int last = static_cast<int>(gone.size()) - 1 -
                   static_cast<int>(std::find(gone.rbegin(), gone.rend(), true) - gone.rbegin());
  std::vector<uint32_t> kept;
  kept.reserve(order_.size());
  for (size_t row = 0; row < order_.size(); ++row) {
    if (row >= gone.size() || !gone[row]) kept.push_back(order_[row]);
  }
  // Example: six rows with gone = {0,1,0,1,0,0}. Then top is 1, last is 3, and one row is kept
  // between them, so moved_end is 2. Rows 2–3 are told as removed, and row 1, which now holds the
  // former row 2, as changed.
  const int moved_end = top + static_cast<int>(std::count(gone.begin() + top, gone.begin() + last + 1, false));
  beginRemoveRows(QModelIndex(), moved_end, last);
  order_ = std::move(kept);
  endRemoveRows();
  // The changed stretch is told only when a kept row moved into it. The vertical header changes
  // too, because row header texts move with their rows.
  if (moved_end > top) {
    emit dataChanged(index(top, 0), index(moved_end - 1, columns_ - 1));
    if (options_.row_headers) emit headerDataChanged(Qt::Vertical, top, moved_end - 1);
  }
}

// Assigning kCleared replaces the whole flag byte, so marks go as well, and Stored then gives
// empty texts. The buffer and the gathered lengths and widths are kept.
void CompactGridModel::ClearCells() {
  for (uint32_t stored : order_) flags_[stored] = kCleared;
  if (!order_.empty()) {
    emit dataChanged(index(0, 0), index(Rows() - 1, columns_ - 1));
    if (options_.row_headers) emit headerDataChanged(Qt::Vertical, 0, Rows() - 1);
  }
}

// The sort works on shown positions 0..n-1, keyed through Text. Descending swaps the arguments to
// `less`, so the stable sort keeps equal rows in their current order either way. An out-of-range
// column, including the row header's -1, returns before the view is told anything.
void CompactGridModel::Sort(int col, bool ascending,
                            const std::function<bool(std::string_view, std::string_view)>& less) {
  if (col < 0 || col >= columns_) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<uint32_t> rows(order_.size());
  std::iota(rows.begin(), rows.end(), 0u);
  auto key = [&](uint32_t row) { return Text(static_cast<int>(row), col); };
  if (ascending) {
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return less(key(a), key(b)); });
  } else {
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return less(key(b), key(a)); });
  }
  // Where each row went, for the indexes the view keeps (its current cell).
  std::vector<int> moved_to(rows.size());
  std::vector<uint32_t> sorted(rows.size());
  // Example: rows = {2,0,1} puts shown row 2 first. Then moved_to[2] = 0, moved_to[0] = 1 and
  // moved_to[1] = 2.
  for (size_t to = 0; to < rows.size(); ++to) {
    moved_to[rows[to]] = static_cast<int>(to);
    sorted[to] = order_[rows[to]];
  }
  order_ = std::move(sorted);
  // The persistent indexes are remapped after order_ is replaced. The row count is unchanged, so
  // every old row number still maps through moved_to.
  const QModelIndexList kept = persistentIndexList();
  QModelIndexList now;
  for (const QModelIndex& old : kept) now.append(index(moved_to[static_cast<size_t>(old.row())], old.column()));
  changePersistentIndexList(kept, now);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// `at` indexes text_end_. A text begins where the previous text of the same row ends, or at 0 for
// the first. Example: a row starting at 100 with ends {2,2,5} gives text 2 as buffer bytes
// 102–104.
std::string_view CompactGridModel::Stored(uint32_t stored, size_t text) const {
  if (flags_[stored] & kCleared) return {};
  const size_t at = static_cast<size_t>(stored) * TextsPerRow() + text;
  const uint32_t begin = text == 0 ? 0 : text_end_[at - 1];
  return std::string_view(buffer_).substr(row_start_[stored] + begin, text_end_[at] - begin);
}

// Column -1 passes only when rows have headers. The stored text index is then the column plus one,
// so -1 reads text 0.
std::string_view CompactGridModel::Text(int row, int col) const {
  if (row < 0 || row >= Rows() || col < (options_.row_headers ? -1 : 0) || col >= columns_) return {};
  return Stored(order_[static_cast<size_t>(row)], static_cast<size_t>(col + (options_.row_headers ? 1 : 0)));
}

QString CompactGridModel::Decoded(std::string_view text) const {
  if (options_.encoding == Encoding::kRecordText) return FromRecordText(text);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Capacities are counted, not sizes, so memory reserved but not yet filled is included.
size_t CompactGridModel::MemoryBytes() const {
  return buffer_.capacity() + row_start_.capacity() * sizeof(uint64_t) + text_end_.capacity() * sizeof(uint32_t) +
         flags_.capacity() + order_.capacity() * sizeof(uint32_t);
}

int CompactGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }

int CompactGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Marks cover whole rows, except the fixed first column. That column always takes look_.fixed as
// its background and never shows a mark. An out-of-range column displays empty text, because Text
// checks the range.
QVariant CompactGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Rows()) return {};
  const bool fixed = options_.fixed_first_column && index.column() == 0;
  const bool marked = !fixed && (flags_[order_[static_cast<size_t>(index.row())]] & kMarked) != 0;
  switch (role) {
    case Qt::DisplayRole:
      return Decoded(Text(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(options_.alignment);
    case Qt::BackgroundRole:
      if (fixed) return look_.fixed;
      return marked ? QVariant(look_.back_sel) : QVariant();
    case Qt::ForegroundRole:
      return marked ? QVariant(look_.fore_sel) : QVariant();
    case Qt::FontRole:
      return marked && look_.bold_marks ? QVariant(look_.bold) : QVariant();
    default:
      return {};
  }
}

// Vertical sections show the row header text when rows have headers, and otherwise 1-based row
// numbers. Horizontal captions skip the row header's caption, which comes first in headers_.
QVariant CompactGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (role == Qt::DisplayRole && options_.row_headers && section >= 0 && section < Rows()) {
      return Decoded(Text(section, -1));
    }
    return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  }
  if (section < 0 || section >= columns_) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Decoded(headers_[static_cast<size_t>(section + (options_.row_headers ? 1 : 0))]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::FontRole:
      return look_.bold;
    default:
      return {};
  }
}

bool CompactGridModel::CellMarked(int row, int col) const {
  if (row < 0 || row >= Rows() || col < 0 || col >= columns_) return false;
  if (options_.fixed_first_column && col == 0) return false;
  return (flags_[order_[static_cast<size_t>(row)]] & kMarked) != 0;
}

// The row range is clamped to the shown rows. The single change told runs from the first to the
// last row whose mark changed, and may include unchanged rows between them.
void CompactGridModel::FormatRange(int row1, int /*col1*/, int row2, int /*col2*/, bool marked) {
  // Marks are whole rows; only rows whose mark changes are told.
  int first = -1, last = -1;
  for (int row = std::max(row1, 0); row <= std::min(row2, Rows() - 1); ++row) {
    uint8_t& flags = flags_[order_[static_cast<size_t>(row)]];
    if (((flags & kMarked) != 0) == marked) continue;
    flags = marked ? (flags | kMarked) : (flags & ~kMarked);
    if (first < 0) first = row;
    last = row;
  }
  if (first >= 0) emit dataChanged(index(first, 0), index(last, columns_ - 1));
}

}  // namespace pellmark
