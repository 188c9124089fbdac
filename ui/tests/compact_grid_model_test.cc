/*
 * Tests CompactGridModel in a shown QTableView with a GridRowMarksAdapter. Make sets a look whose
 * marked colours are the view's selection colours and fills rows through AppendRows. The helpers
 * read a column as text, find marked rows by CellIsMarked, and mark rows by clicking column 1. The
 * tests cover text decoding, header data, longest-text counts, and how marks and the current cell
 * follow rows through Sort, RemoveRows, ClearCells and Clear.
 */
#include "ui/compact_grid_model.h"

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/gui/gui_test.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

using Strings = std::vector<std::string>;
using Rows = std::vector<Strings>;

class CompactGridModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }

  // A grid over `rows` (row header first when `row_headers`), shown tall
  // enough for every row.
  void Make(CompactGridModel::Options options, Strings headers, const Rows& rows) {
    view_ = std::make_unique<QTableView>();
    model_ = new CompactGridModel(options, std::move(headers), view_.get());
    QFont bold = view_->font();
    bold.setBold(true);
    model_->setLook({QBrush(BackColorSel(*view_)), QBrush(ForeColorSel(*view_)), QBrush(Qt::gray), bold, true});
    model_->setMeasureFont(view_->font());
    view_->setModel(model_);
    Append(rows);
    view_->resize(500, 400);
    view_->show();
    GridRowMarksAdapter::Options marks;
    // With a fixed first column, column 0 never shows marks, which the mark test asserts.
    marks.marks.fixed_cols = options.fixed_first_column ? 1 : 0;
    adapter_ = new GridRowMarksAdapter(view_.get(), model_, marks);
  }
  void Append(const Rows& rows) {
    model_->AppendRows(rows.size(), [&](size_t row, size_t text) -> std::string_view { return rows[row][text]; });
  }
  Strings Column(int col) const {
    Strings texts;
    for (int row = 0; row < model_->rowCount(); ++row) {
      texts.push_back(model_->index(row, col).data().toString().toStdString());
    }
    return texts;
  }
  std::vector<int> Marked(int col = 0) const {
    std::vector<int> rows;
    for (int row = 0; row < model_->rowCount(); ++row) {
      if (CellIsMarked(*view_, row, col)) rows.push_back(row);
    }
    return rows;
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
    // The click lands at the centre of the row's column-1 cell; with ControlModifier it adds to
    // the marks instead of replacing them.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers,
                      view_->visualRect(model_->index(row, 1)).center());
  }

  std::unique_ptr<QTableView> view_;
  CompactGridModel* model_ = nullptr;
  GridRowMarksAdapter* adapter_ = nullptr;
};

TEST_F(CompactGridModelTest, ShowsRecordTextsWithTheirRowHeaders) {
  Make({.row_headers = true, .alignment = Qt::AlignCenter}, {" ", " Number ", " Card Number "},
       {{"1", "701", "4111........1111"}, {"3", " 703 ", "caf\xe9 \x80"}});
  EXPECT_EQ(model_->columnCount(), 2);
  EXPECT_EQ(model_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), " Card Number ");
  EXPECT_TRUE(model_->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(model_->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "3");
  EXPECT_EQ(Column(0), (Strings{"701", " 703 "}));
  // One byte a character, in the record files' own encoding.
  EXPECT_EQ(model_->index(1, 1).data().toString(), QString::fromUtf8("caf\u00e9 \u20ac"));
  EXPECT_EQ(model_->Text(1, 1), "caf\xe9 \x80");
  EXPECT_EQ(model_->Text(1, -1), "3");
  EXPECT_EQ(model_->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
  // Longest trimmed texts, headers included: " 703 " is 3, " Card Number " 11.
  EXPECT_EQ(model_->LongestTexts(), (std::vector<size_t>{1, 6, 16}));
  // (16 + 1) * 110 = 1870 twips.
  EXPECT_EQ(TextColumnTwips(model_->LongestTexts()[2]), (16 + 1) * 110);
  EXPECT_GT(model_->WidestTexts()[2], model_->WidestTexts()[1]);
}

TEST_F(CompactGridModelTest, CountsUtf8TextsInCharacters) {
  Make({.encoding = CompactGridModel::Encoding::kUtf8}, {"A", "Number"},
       {{"jos\u00e9\u20ac", "123456789"}, {"", " VISA "}});
  // UTF-8 counts characters, not bytes, giving 5 for the first cell; in the second column, " VISA
  // " trims to 4 and "123456789" gives 9.
  EXPECT_EQ(model_->LongestTexts(), (std::vector<size_t>{5, 9}));
  EXPECT_EQ(TextColumnTwips(model_->LongestTexts()[0]), 660);
  EXPECT_EQ(model_->index(0, 0).data().toString(), QString::fromUtf8("jos\u00e9\u20ac"));
}

// Marks are whole rows, found by the cells' background; they go with their
// rows through removals and sorting, and a fixed column never shows one.
TEST_F(CompactGridModelTest, MarksFollowTheirRows) {
  Rows rows;
  for (const char* n : {"5", "2", "9", "2", "7", "1"}) rows.push_back({n, std::string("r") + n});
  Make({.fixed_first_column = true}, {"Number", "Text"}, rows);
  Click(1);
  Click(3, Qt::ControlModifier);
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(Marked(1), (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(Marked(0).empty());
  EXPECT_EQ(model_->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(), ForeColorSel(*view_));
  EXPECT_TRUE(model_->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(model_->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::gray));

  // Equal keys keep their order: the "2" of row 1 before that of row 3.
  const auto by_text = [](std::string_view a, std::string_view b) { return a < b; };
  model_->Sort(0, true, by_text);
  EXPECT_EQ(Column(0), (Strings{"1", "2", "2", "5", "7", "9"}));
  // Ascending and stable: row 1's "2" goes to 1, row 3's "2" to 2 and "7" to 4, so the marks read
  // 1, 2, 4.
  EXPECT_EQ(Marked(1), (std::vector<int>{1, 2, 4}));
  model_->Sort(0, false, by_text);
  EXPECT_EQ(Column(0), (Strings{"9", "7", "5", "2", "2", "1"}));
  // Descending gives "7" at 1 and both "2"s at 3 and 4.
  EXPECT_EQ(Marked(1), (std::vector<int>{1, 3, 4}));

  // The mask removes "7" and the second "2" at rows 1 and 4; the sixth row, past the mask's end,
  // stays. The marked "2" at row 3 becomes row 2.
  model_->RemoveRows({false, true, false, false, true});
  EXPECT_EQ(Column(0), (Strings{"9", "5", "2", "1"}));
  EXPECT_EQ(Column(1), (Strings{"r9", "r5", "r2", "r1"}));
  EXPECT_EQ(Marked(1), (std::vector<int>{2}));

  model_->ClearCells();
  EXPECT_EQ(Column(1), Strings(4, ""));
  EXPECT_TRUE(Marked(1).empty());
  model_->AppendEmptyRows(2);
  EXPECT_EQ(Column(0), Strings(6, ""));

  model_->Clear();
  EXPECT_EQ(model_->rowCount(), 0);
  // With no rows left, only the headers count: "Number" 6 and "Text" 4.
  EXPECT_EQ(model_->LongestTexts(), (std::vector<size_t>{6, 4}));
}

// A sort keeps the current cell on its row, as a table of items does.
TEST_F(CompactGridModelTest, TheCurrentCellStaysWithItsRowThroughASort) {
  Make({}, {"Number"}, {{"3"}, {"1"}, {"2"}});
  view_->setCurrentIndex(model_->index(0, 0));
  model_->Sort(0, true, [](std::string_view a, std::string_view b) { return a < b; });
  // "3" starts at row 0 and sorts last, to row 2.
  EXPECT_EQ(view_->currentIndex().row(), 2);
}

}  // namespace
}  // namespace pellmark
