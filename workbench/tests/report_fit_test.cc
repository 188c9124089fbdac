// The batch reports in their real typeface: every heading and the widest
// value each column can hold print whole, on screen and in a PDF.
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "testing/gui/gui_test.h"
#include "testing/temp_dir.h"
#include "testing/test_peers.h"
#include "ui/report_preview.h"
#include "workbench/batch_report_preview.h"

namespace pellmark {
namespace {

// Column headings, in the order the report prints them.
const QStringList kHeadings = {"TxnID", "Date", "Issuer", "Card", "ExpDate", "AuthCode", "Amount", "Action"};
// The widest text each column can be given: a ten-digit TxnID, a date, every
// card type, a 19-digit card masked, an expiry, six capital letters, a
// 12-character amount field, the longest action name.
const std::vector<QStringList> kWidest = {
    {"8888888888", "12/31/26", "AMEX", "6011...........9424", "1228", "WWWWWW", "-99999999.99", "Sale with Gratuity"},
    {"0000000000", "08/08/08", "ENRT", "3714...........8431", "0808", "MMMMMM", "999999999.99", "Gift Card Balance"},
    {"1", "1", "DCCB", "", "", "", "", "Post-Auth PCard"},
    {"1", "1", "CBLN", "", "", "", "", "Void Post-Auth"},
    {"1", "1", "MC  ", "", "", "", "", "Credit PCard"},
    {"1", "1", "UnKn", "", "", "", "", "Double ID"},
};
const char kWidestTotal[] = "-922337203685477.58";

// Turns each list in kWidest into a report row by column position, under a fixed title, date and
// the widest total.
BandedReport WidestReport() {
  BatchReportData data{"VISA Batch Report", "12/17/26", {}, kWidestTotal};
  for (const QStringList& values : kWidest) {
    BatchReportRow row;
    for (int i = 0; i < values.size(); ++i) row[static_cast<size_t>(i)] = values[i].toStdString();
    data.rows.push_back(row);
  }
  return MakeBatchReport(data);
}

TEST(BatchReportFitTest, EveryTextFitsItsPlaceInTheReportFont) {
  testing::EnsureApplication();
  // The widths below mean something only in the expected family, so the font is checked first.
  EXPECT_EQ(QFontInfo(ReportFont(10, false)).family(), "Liberation Serif");
  std::vector<std::string> misfits;
  for (const ReportPage& page : WidestReport().Paginate()) {
    for (const PlacedText& placed : page.texts) {
      const QFontMetricsF metrics(ReportFont(placed.point_size, placed.bold));
      // A text misfits when its advance, in its own size and weight, exceeds the width of its
      // placed box; collecting them lets one run report every misfit.
      if (metrics.horizontalAdvance(placed.text) > placed.twips.width()) {
        misfits.push_back((placed.control + ": " + placed.text).toStdString());
      }
    }
  }
  EXPECT_EQ(misfits, std::vector<std::string>{});
}

TEST(BatchReportFitTest, PdfShowsEveryHeadingAndTheWidestValuesWhole) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  // Returns early when pdftotext is not found, giving that as the reason.
  if (!testing::PeerPresent(pdftotext.isEmpty() ? "pdftotext is not installed" : "")) return;
  testing::EnsureApplication();
  testing::TempDir dir;
  const QString path = QString::fromStdString(dir.File("widest.pdf"));
  ASSERT_TRUE(ExportReportPdf(WidestReport(), path));
  QProcess process;
  // -layout keeps the page positions, so separate cells stay apart by whitespace in the output.
  process.start(pdftotext, {"-layout", path, "-"});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString text = QString::fromUtf8(process.readAllStandardOutput());

  QStringList expected = kHeadings;
  expected << "Total:" << kWidestTotal;
  for (const QStringList& values : kWidest) {
    for (const QString& value : values) {
      // Blank values are skipped, and the padded "MC  " is looked for as "MC".
      if (!value.trimmed().isEmpty()) expected << value.trimmed();
    }
  }
  for (const QString& word : expected) {
    // Whitespace or an edge is required on both sides, so a clipped or merged value fails;
    // escaping keeps "." and "-" literal.
    const QRegularExpression whole("(^|\\s)" + QRegularExpression::escape(word) + "(\\s|$)");
    EXPECT_TRUE(whole.match(text).hasMatch()) << word.toStdString() << "\n" << text.toStdString();
  }
}

}  // namespace
}  // namespace pellmark
