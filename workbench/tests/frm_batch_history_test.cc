/*
 * Tests the batch history window, starting with HistoryCellText's formatting of single values and
 * then the window built over a SettleManager table that ProductDbBuilder writes into the product
 * folder's database. Each fixture test writes rows and opens the window through Open. It then
 * reads the flxSettle grid's model through the helpers, clicks rows or header sections, and calls
 * commands directly. Message boxes are answered by queuing Answer before the call that shows them,
 * and TakeShown returns what was shown. The last test reaches the same window through the main
 * window's cmdBatchHistory button.
 */
#include "workbench/frm_batch_history.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "testing/product_db_builder.h"
#include "testing/product_folder.h"
#include "ui/grid_row_marks_adapter.h"
#include "ui/twips.h"
#include "workbench/frm_file.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::ProductDbBuilder;

// Only a field named exactly "Amount" gets two decimals: -3.456 rounds to "-3.46", zero gives
// ".00" with no leading digit, and text " 7 " is trimmed and read as 7.00. Unreadable text such as
// "n/a" stays as it is, and a null gives an empty cell. Other fields are only trimmed, so
// "ItemCount" 12.5 stays "12.5", and lower-case "amount" is not formatted, which makes the field
// match case-sensitive.
TEST(HistoryCellTextTest, FormatsAmountsAndTrimsTheRest) {
  const struct {
    const char* field;
    DbValue value;
    const char* text;
  } cases[] = {
      {"Amount", DbValue::Real(12.5), "12.50"},
      {"Amount", DbValue::Real(1234.5), "1234.50"},
      {"Amount", DbValue::Integer(0), ".00"},
      {"Amount", DbValue::Real(-3.456), "-3.46"},
      {"Amount", DbValue::Text(" 7 "), "7.00"},
      {"Amount", DbValue::Text("n/a"), "n/a"},
      {"Amount", DbValue::Null(), ""},
      {"SettleDate", DbValue::Null(), ""},
      {"Processor", DbValue::Text("  VISA  "), "VISA"},
      {"ItemCount", DbValue::Real(12.5), "12.5"},
      {"amount", DbValue::Real(12.5), "12.5"},
  };
  for (const auto& c : cases) {
    // Names the field and value of a failing case in the test output.
    SCOPED_TRACE(std::string(c.field) + " " + c.value.ToText());
    EXPECT_EQ(HistoryCellText(c.field, c.value), c.text);
  }
}

class FrmBatchHistoryTest : public testing::GuiTest {
 protected:
  // Writes settings into the test's own product folder and points state_.ProductPath there, so the
  // window reads that folder's database.
  void SetUp() override {
    GuiTest::SetUp();
    folder_.WriteSettings();
    state_.ProductPath = folder_.product_dir();
  }
  // The window is destroyed before idle connections are closed, so its connection is among the
  // ones closed.
  void TearDown() override {
    window_.reset();
    Database::CloseIdleConnections();
    GuiTest::TearDown();
  }
  // product_dir is joined without a separator, so it ends in one.
  std::string db_path() const { return folder_.product_dir() + "tlrw.mdb"; }
  // History rows numbered `numbers`, each with an amount and a file name;
  // row "3" has no settle date.
  void WriteHistory(const std::vector<std::string>& numbers) {
    ProductDbBuilder db(db_path());
    for (const std::string& n : numbers) {
      // Amount is 1.5 times the number, e.g. "3" gives 4.5, shown as "4.50".
      db.Insert("SettleManager", {{"Number", n},
                                  {"SettleDate", n == "3" ? DbCell{} : DbCell{std::string("2026-12-0") + n}},
                                  {"Processor", std::string("VISA")},
                                  {"Amount", 1.5 * static_cast<double>(std::stoi(n))},
                                  {"SettleFileName", "/p/VISA" + n + ".TLQ"}});
    }
    ASSERT_TRUE(db.ok()) << db.error();
  }
  // The window is shown before Form_Load runs, so any box Form_Load raises needs its answer queued
  // before Open.
  void Open() {
    window_ = std::make_unique<frmBatchHistory>(state_);
    window_->show();
    window_->Form_Load();
  }
  QTableView* Grid() { return testing::Find<QTableView>(window_.get(), "flxSettle"); }
  int RowCount() { return Grid()->model()->rowCount(); }
  QString Cell(int row, int col) { return Grid()->model()->index(row, col).data().toString(); }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> texts;
    for (int row = 0; row < RowCount(); ++row) texts.push_back(Cell(row, col).toStdString());
    return texts;
  }
  std::vector<std::string> Headers() {
    std::vector<std::string> texts;
    for (int col = 0; col < Grid()->model()->columnCount(); ++col) {
      texts.push_back(Grid()->model()->headerData(col, Qt::Horizontal).toString().toStdString());
    }
    return texts;
  }
  // A row counts as marked when its column-1 cell is marked; other columns are not checked.
  std::vector<int> MarkedRows() {
    std::vector<int> rows;
    for (int row = 0; row < RowCount(); ++row) {
      if (CellIsMarked(*Grid(), row, 1)) rows.push_back(row);
    }
    return rows;
  }
  // Clicks the centre of the row's column-1 cell; with Qt::ControlModifier the row is added to the
  // marks instead of replacing them.
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers,
                      Grid()->visualRect(Grid()->model()->index(row, 1)).center());
  }
  // Scrolls the column into view first, because sectionViewportPosition is relative to the visible
  // part and column 8 may lie beyond it; y = 5 lands inside the header.
  void ClickHeader(int col) {
    Grid()->scrollTo(Grid()->model()->index(0, col));
    QHeaderView* header = Grid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, 5));
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmBatchHistory> window_;
};

TEST_F(FrmBatchHistoryTest, ShowsEveryFieldInTableOrderWithNullsAsEmptyCells) {
  WriteHistory({"1", "2", "3"});
  Open();
  EXPECT_EQ(window_->windowTitle(), "Batch History");
  // Headers are the table's own column names in table order.
  EXPECT_EQ(Headers(), ProductDbBuilder::Columns("SettleManager"));
  EXPECT_TRUE(Grid()->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  // The header is two default row heights tall.
  EXPECT_EQ(Grid()->horizontalHeader()->height(), 2 * Grid()->verticalHeader()->defaultSectionSize());
  ASSERT_EQ(RowCount(), 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"2026-12-01", "2026-12-02", ""}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"VISA", "VISA", "VISA"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"1.50", "3.00", "4.50"}));
  EXPECT_EQ(Column(8), (std::vector<std::string>{"/p/VISA1.TLQ", "/p/VISA2.TLQ", "/p/VISA3.TLQ"}));
  // "SettleFileName" (14) is longer than any of its cells.
  EXPECT_EQ(Grid()->columnWidth(8), TwipsToPixels(15 * 110));
  // The date column's longest text, header and cells alike, is 10 characters, giving 11 × 110
  // twips, the same one-extra-character rule as column 8.
  EXPECT_EQ(Grid()->columnWidth(1), TwipsToPixels(11 * 110));
  EXPECT_TRUE(testing::IsEnabled(window_.get(), "cmdDelete"));
}

// The database holds its texts as UTF-8: a settle file under a folder named
// with accents shows as the path it is.
TEST_F(FrmBatchHistoryTest, ShowsDatabaseTextsAsStored) {
  ProductDbBuilder db(db_path());
  db.Insert("SettleManager", {{"Number", std::string("1")}, {"SettleFileName", std::string("/home/jos\u00e9/VISA1.TLQ")}});
  ASSERT_TRUE(db.ok()) << db.error();
  Open();
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, 8), QString::fromUtf8("/home/jos\u00e9/VISA1.TLQ"));
}

TEST_F(FrmBatchHistoryTest, AnEmptyOrMissingHistoryIsReportedAndCannotBeDeleted) {
  // The first pass has a database with an empty table; that pass removes the file, so the second
  // pass has no database at all.
  for (bool database : {true, false}) {
    SCOPED_TRACE(database);
    if (database) WriteHistory({});
    // Form_Load shows the "no records" box, so its answer is queued before Open.
    Answer(MessageBox::Ok);
    Open();
    EXPECT_TRUE(testing::OneBox(TakeShown(), "Recordset Error", "There are no records available.",
                                MessageBox::Icon::None, MessageBox::Ok));
    EXPECT_FALSE(testing::IsEnabled(window_.get(), "cmdDelete"));
    EXPECT_EQ(RowCount(), 0);
    // An empty table still gives its 9 columns; a missing database gives none.
    EXPECT_EQ(Grid()->model()->columnCount(), database ? 9 : 0);
    // The window and its connection are released first so the database file can be removed.
    window_.reset();
    Database::CloseIdleConnections();
    std::remove(db_path().c_str());
  }
}

TEST_F(FrmBatchHistoryTest, DeletesTheMarkedRowsFromTableAndGrid) {
  WriteHistory({"1", "2", "3", "4", "5"});
  Open();
  ClickRow(1);
  ClickRow(3, Qt::ControlModifier);
  ASSERT_EQ(MarkedRows(), (std::vector<int>{1, 3}));
  // Colours only: a marked row's text stays as it was.
  EXPECT_FALSE(Grid()->model()->index(1, 1).data(Qt::FontRole).value<QFont>().bold());

  // Answering No leaves both the table and the grid at five rows.
  Answer(MessageBox::No);
  window_->cmdDelete_Click();
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path(), "SettleManager"), 5);
  EXPECT_EQ(RowCount(), 5);

  Answer(MessageBox::Yes);
  window_->cmdDelete_Click();
  const auto shown = TakeShown();
  // One confirmation from the No pass and one from the Yes pass.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "Database Update");
  EXPECT_EQ(shown[1].text, "Do you wish to delete selected record(s) from the database?");
  EXPECT_EQ(shown[1].icon, MessageBox::Icon::Question);
  // Rows 1 and 3 held numbers "2" and "4", so "1", "3" and "5" remain.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_TRUE(ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Number", "2").empty());
  EXPECT_TRUE(ProductDbBuilder::ReadValues(db_path(), "SettleManager", "Number", "4").empty());
  EXPECT_EQ(ProductDbBuilder::CountRows(db_path(), "SettleManager"), 3);
  // The current row was the removed "4": it moves up to the "3" above it.
  EXPECT_EQ(Grid()->currentIndex().row(), 1);
  // The deletion clears every mark.
  EXPECT_TRUE(MarkedRows().empty());
}

TEST_F(FrmBatchHistoryTest, ARecordThatCannotBeDeletedStaysInTheGrid) {
  WriteHistory({"1", "2"});
  Open();
  ClickRow(0);
  // The table is dropped after the grid was filled, so the delete itself fails; the Ok answer
  // closes the resulting error box.
  ASSERT_TRUE(ProductDbBuilder(db_path()).Exec("DROP TABLE SettleManager"));
  Answer(MessageBox::Yes);
  Answer(MessageBox::Ok);
  window_->cmdDelete_Click();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "Database Error");
  EXPECT_TRUE(shown[1].text.startsWith("Error #3078has occurred.\n")) << shown[1].text.toStdString();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
  // The failed row keeps its mark as well as its place.
  EXPECT_EQ(MarkedRows(), std::vector<int>{0});
}

TEST_F(FrmBatchHistoryTest, HeaderClicksSortAscendingThenDescending) {
  WriteHistory({"2", "10", "9"});
  Open();
  ASSERT_EQ(Column(0), (std::vector<std::string>{"10", "2", "9"}));  // the table's text order
  // The first click sorts numerically ascending: 2, 9, 10. The Amount cells follow their rows: 1.5
  // × 2, × 9 and × 10 give 3.00, 13.50 and 15.00.
  ClickHeader(0);
  EXPECT_TRUE(window_->SortedAscending());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "9", "10"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"3.00", "13.50", "15.00"}));
  ClickHeader(0);
  EXPECT_FALSE(window_->SortedAscending());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "9", "2"}));
  // A newly clicked column starts ascending and compares as text, so "VISA10" sorts before
  // "VISA2".
  ClickHeader(8);
  EXPECT_EQ(Column(8), (std::vector<std::string>{"/p/VISA10.TLQ", "/p/VISA2.TLQ", "/p/VISA9.TLQ"}));
  EXPECT_TRUE(MarkedRows().empty());
}

TEST_F(FrmBatchHistoryTest, MainWindowOpensTheHistoryOnlyWhenItCanBeRead) {
  // The installed product has no history yet, so the first click only reports "no records" and
  // leaves no modal window open.
  ASSERT_TRUE(folder_.Install());
  frmFile main(state_);
  main.Form_Load();
  main.show();

  Answer(MessageBox::Ok);
  testing::Click(&main, "cmdBatchHistory");
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Recordset Error");
  EXPECT_EQ(shown[0].text, "There are no records available.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  WriteHistory({"1", "2"});
  int rows = -1;
  std::string title;
  // A zero-delay timer runs once the history window's modal loop takes events; it records the
  // title and row count, then closes the window so Click returns.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle().toStdString();
    rows = testing::Find<QTableView>(modal, "flxSettle")->model()->rowCount();
    modal->close();
  });
  testing::Click(&main, "cmdBatchHistory");
  EXPECT_EQ(title, "Batch History");
  EXPECT_EQ(rows, 2);
  // A readable history opens without any message box.
  EXPECT_TRUE(TakeShown().empty());
}

}  // namespace
}  // namespace pellmark
