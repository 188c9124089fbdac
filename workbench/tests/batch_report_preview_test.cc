/*
 * Tests the batch report at three levels. First as laid-out data: headings and date only on page
 * one, column labels and "n of count" on every page, the total only on the last, and every row
 * once and in order. Then as a real PDF read back with pdftotext. Then through the windows:
 * frmFile's Report command, the plain-file and archive paths, and the preview's zoom, fit and
 * Print access. The GUI fixture installs a product folder for each test and deletes leftover
 * previews in TearDown, so no preview leaks into the next test.
 */
#include "workbench/batch_report_preview.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "testing/batch_builder.h"
#include "testing/gui/fit_checks.h"
#include "testing/gui/gui_test.h"
#include "platform/file_ops.h"
#include "testing/temp_dir.h"
#include "testing/test_peers.h"
#include "ui/report_preview.h"
#include "workbench/frm_file.h"
#include "workbench/core/tests/details_fixture.h"

namespace pellmark {
namespace {

// The ids are fixed-width ("TXN0000" to "TXN0099"), so a contains() check for one id can never
// match another, as "TXN1" would match "TXN10". The total "1234.50" is not the sum of the rows, so
// seeing it proves it came from the data's total field.
BatchReportData SampleData(int rows) {
  BatchReportData data{"VISA Batch Report", "12/17/26", {}, "1234.50"};
  for (int i = 0; i < rows; ++i) {
    char txnid[16];
    std::snprintf(txnid, sizeof txnid, "TXN%04d", i);
    data.rows.push_back({txnid, "12/15", "Visa", "4111........1111", "1228", "AB12", "12.50", "Sale"});
  }
  return data;
}

TEST(BatchReportDesignTest, PagesCarryHeadingsColumnsRowsAndTotal) {
  const BandedReport report = MakeBatchReport(SampleData(100));
  const std::vector<ReportPage> pages = report.Paginate();
  // 100 rows must fill at least three pages, so there are a first, a middle and a last page, each
  // with its own rules.
  ASSERT_GE(pages.size(), 3u);
  QStringList txnids;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const ReportPage& page = pages[p];
    EXPECT_EQ(page.TextsOf("lblReportHeader"), p == 0 ? QStringList{"VISA Batch Report"} : QStringList{});
    EXPECT_EQ(page.TextsOf("lblCurrentDate"), p == 0 ? QStringList{"12/17/26"} : QStringList{});
    QStringList labels;
    for (const char* name : {"lblTxnID", "lblDate", "lblIssuer", "lblCard", "lblExpDate", "lblAuthCode", "lblAmount",
                             "lblAction"}) {
      labels += page.TextsOf(name);
    }
    EXPECT_EQ(labels, (QStringList{"TxnID", "Date", "Issuer", "Card", "ExpDate", "AuthCode", "Amount", "Action"}));
    // Page numbers are 1-based: index 0 shows "1", and every page shows the same page count.
    EXPECT_EQ(page.TextsOf("txtPageNumber"), QStringList{QString::number(p + 1)});
    EXPECT_EQ(page.TextsOf("lblOf"), QStringList{"of"});
    EXPECT_EQ(page.TextsOf("txtPageCount"), QStringList{QString::number(pages.size())});
    const bool last = p + 1 == pages.size();
    EXPECT_EQ(page.TextsOf("lblTotal"), last ? QStringList{"Total:"} : QStringList{});
    EXPECT_EQ(page.TextsOf("fldTotal"), last ? QStringList{"1234.50"} : QStringList{});
    txnids += page.TextsOf("fldTxnID");
    // Every row on a page carries its action beside its id, so no row is split across a page
    // break.
    EXPECT_EQ(page.TextsOf("fldAction").size(), page.TextsOf("fldTxnID").size());
  }
  // Gathered page by page, the ids must be exactly TXN0000..TXN0099 in order: no row is lost,
  // doubled or moved at a break.
  ASSERT_EQ(txnids.size(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(txnids[i], QString::asprintf("TXN%04d", i));

  // Each column sits under its label.
  const ReportPage& first = pages.front();
  for (const char* field : {"TxnID", "Date", "Issuer", "Card", "ExpDate", "AuthCode", "Amount", "Action"}) {
    // The two differing start values make a missing label or field fail the comparison, rather
    // than pass as two equal unset values.
    int label_left = -1;
    int field_left = -2;
    for (const PlacedText& placed : first.texts) {
      if (placed.control == QString("lbl") + field) label_left = placed.twips.left();
      if (placed.control == QString("fld") + field) field_left = placed.twips.left();
    }
    EXPECT_EQ(label_left, field_left) << field;
  }
}

// The one report drawn for real: a PDF read back page by page.
TEST(BatchReportDesignTest, PdfPagesShowWhatWasLaidOut) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  // The reason text is empty only when pdftotext was found on the path; otherwise the test returns
  // without checking anything.
  if (!testing::PeerPresent(pdftotext.isEmpty() ? "pdftotext is not installed" : "")) return;
  testing::EnsureApplication();
  testing::TempDir dir;
  const BandedReport report = MakeBatchReport(SampleData(100));
  const std::vector<ReportPage> pages = report.Paginate();
  const QString path = QString::fromStdString(dir.File("report.pdf"));
  ASSERT_TRUE(ExportReportPdf(report, path));

  // Asks pdftotext for one page by giving the same 1-based number as first and last page, writing
  // to stdout ("-"). -layout keeps "n of count" on one line for the regex below.
  auto page_text = [&](size_t p) {
    QProcess process;
    const QString number = QString::number(p + 1);
    process.start(pdftotext, {"-layout", "-f", number, "-l", number, path, "-"});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
  };
  // Past the last page pdftotext finds nothing.
  EXPECT_EQ(page_text(pages.size()).trimmed(), "");
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const QString text = page_text(p);
    EXPECT_EQ(text.contains("VISA Batch Report"), p == 0);
    EXPECT_EQ(text.contains("12/17/26"), p == 0);
    EXPECT_TRUE(text.contains("TxnID") && text.contains("AuthCode") && text.contains("Action"));
    const QRegularExpression page_of(QString("\\b%1\\s+of\\s+%2\\b").arg(p + 1).arg(pages.size()));
    EXPECT_TRUE(page_of.match(text).hasMatch()) << text.toStdString();
    const bool last = p + 1 == pages.size();
    EXPECT_EQ(text.contains("Total:") && text.contains("1234.50"), last);
    for (int i = 0; i < 100; ++i) {
      const QString txnid = QString::asprintf("TXN%04d", i);
      // An id shows in a page's PDF text exactly when pagination put it on that page, so the drawn
      // pages match the laid-out ones row for row.
      EXPECT_EQ(text.contains(txnid), pages[p].TextsOf("fldTxnID").contains(txnid)) << txnid.toStdString();
    }
  }
}

class BatchReportCommandTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    install_.Install();
  }
  void TearDown() override {
    // Deleting one window can take others with it: hold them by guarded pointers.
    std::vector<QPointer<ReportPreview>> previews;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* preview = qobject_cast<ReportPreview*>(widget)) previews.emplace_back(preview);
    }
    for (const QPointer<ReportPreview>& preview : previews) delete preview.data();
    GuiTest::TearDown();
  }
  // Returns the last visible top-level preview with that object name, or nullptr when none is
  // open.
  static ReportPreview* OpenPreview(const char* name) {
    ReportPreview* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* preview = qobject_cast<ReportPreview*>(widget);
      if (preview != nullptr && preview->objectName() == name && preview->isVisible()) found = preview;
    }
    return found;
  }

  testing::DetailsInstall install_;
  RunState state_;
};

// Form_Load selects the first listed file, VISA1.ENC, which is what sets CurrentProcessor to
// "VISA" before Report is clicked.
TEST_F(BatchReportCommandTest, CreditOrAmexReportByTheSelectedProcessor) {
  install_.folder().WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", {{"54", "12.50", "1001"}}));
  install_.WriteDatabase({"1001"});
  frmFile window(state_);
  window.Form_Load();
  window.show();
  ASSERT_EQ(state_.CurrentProcessor, "VISA");

  testing::Click(&window, "cmdReport");
  ReportPreview* credit = OpenPreview("arepCreditReport");
  ASSERT_NE(credit, nullptr);
  EXPECT_FALSE(credit->isModal());
  EXPECT_TRUE(credit->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(credit->pages().front().TextsOf("lblReportHeader"), QStringList{"VISA Batch Report"});
  EXPECT_EQ(credit->pages().front().TextsOf("fldAction"), QStringList{"Sale"});
  EXPECT_EQ(credit->pages().back().TextsOf("fldTotal"), QStringList{"12.50"});

  // The live Amex batch, as the AMEX Files command selects it.
  CardData& card_data = state_.card_data();
  const std::string amex = testing::BuildSampleBatch("AMEX", {{"05", "1250", "1"}, {"06", "250", "2"}});
  // Sets the state as the AMEX Files command would. Report then picks the Amex report from
  // CurrentProcessor alone.
  state_.CurrentBatchFile = install_.product_dir() + "1.AMX";
  ASSERT_TRUE(card_data.WriteBatchFileEnciphered(state_.CurrentBatchFile, amex));
  state_.CurrentProcessor = "AMEX";
  testing::Click(&window, "cmdReport");
  ReportPreview* amex_preview = OpenPreview("arepAmexReport");
  ASSERT_NE(amex_preview, nullptr);
  EXPECT_FALSE(amex_preview->isModal());
  EXPECT_EQ(amex_preview->pages().front().TextsOf("lblReportHeader"), QStringList{"Amex for AMEX Batch Report"});
  EXPECT_EQ(amex_preview->pages().front().TextsOf("fldAction"), (QStringList{"", "", "Sale", "Credit"}));
  EXPECT_EQ(amex_preview->pages().back().TextsOf("fldTotal"), QStringList{"10.00"});
  // Reading the batch for the report leaves the file enciphered on disk.
  EXPECT_TRUE(install_.EncipheredAtRest("1.AMX"));
  // Both previews stay open beside the main window.
  EXPECT_TRUE(credit->isVisible());
  EXPECT_TRUE(window.isEnabled());
}

// The Amex file is written plain, and renames are made to fail, so the batch cannot be enciphered.
// The user is told so, yet the report is still built from the plain file.
TEST_F(BatchReportCommandTest, AmexFileThatStaysPlainIsReported) {
  state_.CurrentProcessor = "AMEX";
  state_.CurrentBatchFile = install_.folder().WriteProductFile("1.AMX", testing::BuildSampleBatch("AMEX", {}));
  testing::DetailsInstall::Key(state_.card_data());
  // The old setting is kept and restored right after the call, so later tests rename normally.
  const bool old = SetRenameFailureForTesting(true);
  ExpectBox();
  // The date is passed in so the date label can be checked: 15 Dec 2004 shows as "12/15/04".
  ReportPreview* preview = ShowBatchReport(state_, nullptr, QDate(2004, 12, 15));
  SetRenameFailureForTesting(old);
  EXPECT_TRUE(testing::OneBox(TakeShown(), QCoreApplication::applicationName(), "File is not Encrypted",
                              MessageBox::Icon::None, MessageBox::Ok));
  // The report still shows.
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pages().front().TextsOf("lblCurrentDate"), QStringList{"12/15/04"});
  EXPECT_EQ(preview->pages().back().TextsOf("fldTotal"), QStringList{"0.00"});
}

// ShowAmexReportModal returns only once its preview closes. So a zero-delay timer, which fires
// inside the modal loop, reads the preview, closes it, and stores the findings for checking after
// the call.
TEST_F(BatchReportCommandTest, ArchivedAmexBatchInAModalPreview) {
  // The archive window leaves the processor code of the last selection.
  state_.CurrentProcessor = "VISA";
  state_.CurrentBatchFile = install_.product_dir() + "AMEX0001.ARC";
  testing::DetailsInstall::Key(state_.card_data());
  ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(
      state_.CurrentBatchFile, testing::BuildSampleBatch("AMEX", {{"06", "300", "1"}})));

  QStringList headings;
  QStringList totals;
  bool was_modal = false;
  QTimer::singleShot(0, [&] {
    auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
    ASSERT_NE(preview, nullptr);
    was_modal = preview->objectName() == "arepAmexReport" && preview->isModal();
    headings = preview->pages().front().TextsOf("lblReportHeader");
    totals = preview->pages().back().TextsOf("fldTotal");
    preview->close();
  });
  ShowAmexReportModal(state_, nullptr, QDate(2026, 12, 17));
  EXPECT_TRUE(was_modal);
  // The heading takes the stale "VISA" processor code, not "AMEX", as the comment above says.
  EXPECT_EQ(headings, QStringList{"Amex for VISA Batch Report"});
  EXPECT_EQ(totals, QStringList{"-3.00"});
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX0001.ARC"));
}

// The preview on whatever screen the run gives it (CTest runs it on a
// 1366 x 768 laptop screen scaled by 1.5 too): the page reads at its width,
// and Print is in sight and reached by the keys.
class BatchReportPreviewTest : public BatchReportCommandTest {
 protected:
  // Writes a one-record VISA batch and its database, points the state at it, and waits for the
  // preview to be exposed so its zoom and geometry are real.
  ReportPreview* Open() {
    install_.folder().WriteProductFile("VISA1.ENC", testing::BuildSampleBatch("VISA", {{"54", "12.50", "1001"}}));
    install_.WriteDatabase({"1001"});
    state_.CurrentProcessor = "VISA";
    state_.CurrentBatchFile = install_.product_dir() + "VISA1.ENC";
    state_.ProductPath = install_.product_dir();
    ReportPreview* preview = ShowBatchReport(state_, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
    return preview;
  }
  // Finds the toolbar button that shows actPrint; nullptr when the action or toolbar is absent, or
  // when the toolbar holds no widget for the action.
  static QToolButton* PrintButton(ReportPreview* preview) {
    auto* print = preview->findChild<QAction*>("actPrint");
    auto* toolbar = preview->findChild<QToolBar*>();
    if (print == nullptr || toolbar == nullptr) return nullptr;
    return qobject_cast<QToolButton*>(toolbar->widgetForAction(print));
  }
  // Runs `keys` on the preview and tells whether they brought up the print
  // dialog (which is then cancelled).
  static bool OpensThePrintDialog(const std::function<void()>& keys) {
    // The timer is queued before the keys. If they open the print dialog, its modal loop runs the
    // timer, which rejects the dialog and lets the keys return.
    bool opened = false;
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
        opened = true;
        dialog->reject();
      }
    });
    keys();
    // Without a dialog the timer has not run yet.
    QCoreApplication::processEvents();
    return opened;
  }
};

TEST_F(BatchReportPreviewTest, OpensAtPageWidthOnItsScreenWithPrintInSight) {
  ReportPreview* preview = Open();
  auto* view = preview->findChild<QPrintPreviewWidget*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
  // A 10-point line reads at no less than three quarters of its size.
  EXPECT_GE(view->zoomFactor(), 0.75);
  EXPECT_TRUE(testing::FitsItsScreen(preview));

  QToolButton* print = PrintButton(preview);
  ASSERT_NE(print, nullptr);
  auto* toolbar = preview->findChild<QToolBar*>();
  // Also when the window is made narrow, Print stays out of the overflow.
  for (int width : {preview->width(), 360}) {
    SCOPED_TRACE(width);
    preview->resize(width, preview->height());
    QCoreApplication::processEvents();
    // At 360 pixels wide the button must still be visible and inside the toolbar's rect.
    EXPECT_TRUE(print->isVisible());
    EXPECT_TRUE(toolbar->rect().contains(print->geometry()));
  }
}

TEST_F(BatchReportPreviewTest, CtrlPOrTabToPrintPrints) {
  ReportPreview* preview = Open();
  EXPECT_TRUE(OpensThePrintDialog([&] { QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier); }));

  QToolButton* print = PrintButton(preview);
  ASSERT_NE(print, nullptr);
  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
  bool reached = false;
  // Tabs at most 20 times from the current focus until the Print button holds it; needing more
  // counts as not reachable.
  for (int tab = 0; tab < 20 && !reached; ++tab) {
    QTest::keyClick(preview->focusWidget() != nullptr ? preview->focusWidget() : preview, Qt::Key_Tab);
    reached = preview->focusWidget() == print;
  }
  ASSERT_TRUE(reached);
  EXPECT_TRUE(OpensThePrintDialog([&] { QTest::keyClick(print, Qt::Key_Space); }));
}

}  // namespace
}  // namespace pellmark
