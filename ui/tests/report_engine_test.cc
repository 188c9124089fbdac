/*
 * Checks BandedReport pagination and PDF export on a small report. Paginate turns the sections,
 * controls and data rows into ReportPage values whose PlacedText entries carry a control name, its
 * section and its place in twips; the tests read these back through TextsOf and Extent. The checks
 * cover row order across pages, which pages get which headers and footers, page numbering, text
 * set through setText, strips taller than a page, and a PDF written to a path that cannot exist.
 */
#include "ui/report_engine.h"

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "testing/temp_dir.h"
#include "ui/report_preview.h"

namespace pellmark {
namespace {

using Kind = ReportSectionKind;

// A small report on a small page: report header 300, page header 200,
// detail 100, page footer 200, report footer 150, body 1,600 twips high.
BandedReport SmallReport(int rows) {
  BandedReport report;
  report.setPageSetup({3000, 2000, 200});
  report.section(Kind::kReportHeader).height = 300;
  report.AddControl(Kind::kReportHeader, {"lblTitle", ReportControlKind::kText, {0, 0, 2000, 300}, "Title"});
  report.section(Kind::kPageHeader).height = 200;
  report.AddControl(Kind::kPageHeader, {"lblName", ReportControlKind::kText, {0, 0, 1000, 200}, "Name"});
  report.section(Kind::kDetail).height = 100;
  report.AddField("Name");
  report.AddField("Other");
  report.AddControl(Kind::kDetail, {"fldName", ReportControlKind::kBoundField, {0, 0, 1000, 100}, "Name"});
  report.AddControl(Kind::kDetail, {"fldOther", ReportControlKind::kBoundField, {1000, 0, 1000, 100}, "Other"});
  report.section(Kind::kPageFooter).height = 200;
  report.AddControl(Kind::kPageFooter, {"txtPageNumber", ReportControlKind::kPageNumber, {0, 0, 500, 200}, {}});
  report.AddControl(Kind::kPageFooter, {"txtPageCount", ReportControlKind::kPageCount, {600, 0, 500, 200}, {}});
  report.section(Kind::kReportFooter).height = 150;
  report.AddControl(Kind::kReportFooter, {"fldTotal", ReportControlKind::kText, {0, 0, 1000, 150}, "T"});
  // Each row gives its values in field order, Name then Other, which the two bound detail controls
  // pick up by field name.
  for (int i = 0; i < rows; ++i) report.AddRow({QString("row%1").arg(i), QString("x%1").arg(i)});
  return report;
}

// Bottom edge of the strips above the page footer, and the footer's top.
struct PageExtent {
  int body_bottom = 0;
  // Stays -1 until a page footer text is seen.
  int footer_top = -1;
  int footers = 0;
};

PageExtent Extent(const ReportPage& page) {
  PageExtent extent;
  for (const PlacedText& placed : page.texts) {
    if (placed.section == Kind::kPageFooter) {
      // Both footer controls sit at the top of their section, so either one gives the footer's
      // top.
      extent.footer_top = placed.twips.top();
      ++extent.footers;
    } else {
      // bottom() + 1 turns the inclusive bottom edge into the first free twip, which compares
      // directly with footer_top.
      extent.body_bottom = std::max(extent.body_bottom, placed.twips.bottom() + 1);
    }
  }
  return extent;
}

TEST(ReportEngineTest, PagesHoldEveryRowOnceInOrderAndBreakOnlyWhenFull) {
  // Row counts around the page capacities: none, one, just below and above
  // a page break, and the report footer pushed to a page of its own.
  for (int rows : {0, 1, 7, 8, 9, 10, 11, 12, 20, 23, 24, 25, 100}) {
    SCOPED_TRACE(rows);
    const BandedReport report = SmallReport(rows);
    const std::vector<ReportPage> pages = report.Paginate();
    ASSERT_FALSE(pages.empty());
    const ReportPageSetup& setup = report.pageSetup();
    // Where the page footer must start: the bottom of the body less the footer's height.
    const int footer_top = setup.margin + setup.body_height() - report.section(Kind::kPageFooter).height;

    QStringList names;
    QStringList others;
    for (size_t p = 0; p < pages.size(); ++p) {
      const ReportPage& page = pages[p];
      const bool first = p == 0;
      const bool last = p + 1 == pages.size();
      EXPECT_EQ(page.TextsOf("lblTitle").size(), first ? 1 : 0) << "page " << p;
      EXPECT_EQ(page.TextsOf("lblName"), QStringList{"Name"}) << "page " << p;
      EXPECT_EQ(page.TextsOf("txtPageNumber"), QStringList{QString::number(p + 1)});
      EXPECT_EQ(page.TextsOf("txtPageCount"), QStringList{QString::number(pages.size())});
      EXPECT_EQ(page.TextsOf("fldTotal").size(), last ? 1 : 0) << "page " << p;
      names += page.TextsOf("fldName");
      others += page.TextsOf("fldOther");

      const PageExtent extent = Extent(page);
      EXPECT_EQ(extent.footers, 2);
      EXPECT_EQ(extent.footer_top, footer_top);
      EXPECT_LE(extent.body_bottom, footer_top) << "page " << p << " overlaps its footer";
      if (!last) {
        // The page was closed only because the next strip would not fit.
        const int next = names.size() < rows ? report.section(Kind::kDetail).height
                                              : report.section(Kind::kReportFooter).height;
        // With a 100-twip detail next, a page filled to 50 twips above the footer top had to
        // close, while one filled to 100 above it should not have.
        EXPECT_GT(extent.body_bottom + next, footer_top) << "page " << p << " closed early";
      }
    }
    ASSERT_EQ(names.size(), rows);
    for (int i = 0; i < rows; ++i) {
      EXPECT_EQ(names[i], QString("row%1").arg(i));
      EXPECT_EQ(others[i], QString("x%1").arg(i));
    }
    // The report footer comes after the last row.
    const ReportPage& last = pages.back();
    int last_row_top = -1;
    int total_top = -1;
    for (const PlacedText& placed : last.texts) {
      if (placed.control == "fldName") last_row_top = std::max(last_row_top, placed.twips.top());
      if (placed.control == "fldTotal") total_top = placed.twips.top();
    }
    // On the last page the report footer's top lies below the top of the last row.
    EXPECT_GT(total_top, last_row_top);
  }
}

// The single row has no second value and fldMissing names no field; both print as empty text.
TEST(ReportEngineTest, ShortRowsAndUnknownFieldsPrintEmpty) {
  BandedReport report = SmallReport(0);
  report.AddRow({"only"});
  report.AddControl(Kind::kDetail, {"fldMissing", ReportControlKind::kBoundField, {2000, 0, 500, 100}, "Missing"});
  const ReportPage page = report.Paginate().front();
  EXPECT_EQ(page.TextsOf("fldName"), QStringList{"only"});
  EXPECT_EQ(page.TextsOf("fldOther"), QStringList{""});
  EXPECT_EQ(page.TextsOf("fldMissing"), QStringList{""});
}

TEST(ReportEngineTest, SetTextChangesOnlyNamedTextControls) {
  BandedReport report = SmallReport(1);
  // Only plain text controls take setText, and the new text shows where the control prints.
  EXPECT_TRUE(report.setText("fldTotal", "12.50"));
  EXPECT_EQ(report.text("fldTotal"), "12.50");
  EXPECT_EQ(report.Paginate().back().TextsOf("fldTotal"), QStringList{"12.50"});
  // Bound fields and page numbers take their texts from the data, and a
  // name that no control has is refused.
  for (const char* name : {"fldName", "txtPageNumber", "nothing"}) {
    EXPECT_FALSE(report.setText(name, "x")) << name;
    // A null text rather than an empty one marks a name that takes no text.
    EXPECT_TRUE(report.text(name).isNull()) << name;
  }
}

TEST(ReportEngineTest, AStripTallerThanAPageGetsAPageOfItsOwn) {
  BandedReport report = SmallReport(3);
  // At 5,000 twips a detail row can never fit a page, so each row is placed on a page of its own.
  report.section(Kind::kDetail).height = 5000;
  const std::vector<ReportPage> pages = report.Paginate();
  ASSERT_EQ(pages.size(), 4u);  // one row per page, the report footer alone on the last
  for (int p = 0; p < 3; ++p) EXPECT_EQ(pages[p].TextsOf("fldName"), QStringList{QString("row%1").arg(p)});
  EXPECT_EQ(pages[3].TextsOf("fldTotal"), QStringList{"T"});
}

TEST(ReportEngineTest, PdfExportReportsAFileItCannotWrite) {
  testing::EnsureApplication();
  testing::TempDir dir;
  const BandedReport report = SmallReport(30);
  ASSERT_TRUE(ExportReportPdf(report, QString::fromStdString(dir.File("report.pdf"))));
  EXPECT_EQ(dir.Read("report.pdf").substr(0, 5), "%PDF-");
  // A missing directory makes the export fail, and the export must not create that directory.
  EXPECT_FALSE(ExportReportPdf(report, QString::fromStdString(dir.File("missing/report.pdf"))));
  EXPECT_FALSE(dir.Exists("missing"));
}

}  // namespace
}  // namespace pellmark
