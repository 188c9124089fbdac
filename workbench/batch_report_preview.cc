/*
 * Lays out the batch report as a banded report in twips and shows it in a preview window.
 * MakeBatchReport fills the five sections, with one header label and one bound detail field per
 * batch field, and adds the rows. ShowBatchReport picks the report builder by processor and
 * returns a preview that deletes itself on close. ShowAmexReportModal runs the same layout
 * modally.
 */
#include "workbench/batch_report_preview.h"

#include <QCoreApplication>

#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/report_preview.h"
#include "workbench/core/amex_report.h"

namespace pellmark {
namespace {

using Kind = ReportSectionKind;

// Column lefts and widths in twips across the 9,360-twip body of a Letter
// page with one-inch margins, each wide enough for the widest text its field
// can hold in the report font (ten-digit TxnID, six-letter AuthCode, the
// longest action name, a total to the end of the currency range) and a gap.
struct Column {
  int left;
  int width;
};
// Each left is the previous left plus its width, and the last column ends at 7450 + 1910 = 9360,
// exactly the body width.
constexpr std::array<Column, kBatchReportColumns> kColumns = {{
    {0, 1150}, {1150, 850}, {2000, 700}, {2700, 1450}, {4150, 850}, {5000, 1200}, {6200, 1250}, {7450, 1910}}};
// Text stops this far short of the next column.
constexpr int kColumnGap = 60;
constexpr int kBodyWidth = 9360;
constexpr int kLineHeight = 270;

// Defaults give 10-point plain text, left-aligned and vertically centred.
ReportControl Text(const char* name, QRect twips, const QString& text, int point_size = 10, bool bold = false,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  return {QString::fromLatin1(name), ReportControlKind::kText, twips, text, alignment, point_size, bold};
}

// Column 0 gives a rectangle 1150 − 60 = 1090 twips wide and one line high at `top`.
QRect ColumnRect(int column, int top = 0) {
  return {kColumns[column].left, top, kColumns[column].width - kColumnGap, kLineHeight};
}

}  // namespace

BandedReport MakeBatchReport(const BatchReportData& data) {
  BandedReport report;
  // The 900-twip header holds the heading from 0 to 420 and the date from 480 to 750.
  report.section(Kind::kReportHeader).height = 900;
  report.AddControl(Kind::kReportHeader, Text("lblReportHeader", {0, 0, kBodyWidth, 420}, FromRecordText(data.heading), 14,
                                              true, Qt::AlignCenter));
  report.AddControl(Kind::kReportHeader, Text("lblCurrentDate", {0, 480, kBodyWidth, kLineHeight},
                                              FromRecordText(data.current_date), 10, false, Qt::AlignCenter));

  report.section(Kind::kPageHeader).height = 360;
  report.section(Kind::kDetail).height = kLineHeight;
  // Each field gets a bold caption in the page header and a bound field in the detail band, both
  // in the same column rectangle. AddField registers the field for the rows added below.
  for (int column = 0; column < kBatchReportColumns; ++column) {
    const QString field = QString::fromLatin1(kBatchReportFields[column].data(),
                                              static_cast<qsizetype>(kBatchReportFields[column].size()));
    report.AddControl(Kind::kPageHeader, {"lbl" + field, ReportControlKind::kText, ColumnRect(column, 30), field,
                                          Qt::AlignLeft | Qt::AlignVCenter, 10, true});
    report.AddControl(Kind::kDetail, {"fld" + field, ReportControlKind::kBoundField, ColumnRect(column), field,
                                      Qt::AlignLeft | Qt::AlignVCenter, 10, false});
    report.AddField(field);
  }

  report.section(Kind::kPageFooter).height = 360;
  // The page number, "of" and the page count sit in adjacent boxes at 7000, 7650 and 8000, forming
  // "N of M" at the right of the footer.
  report.AddControl(Kind::kPageFooter, {"txtPageNumber", ReportControlKind::kPageNumber, {7000, 60, 600, kLineHeight},
                                        {}, Qt::AlignRight | Qt::AlignVCenter, 10, false});
  report.AddControl(Kind::kPageFooter, Text("lblOf", {7650, 60, 300, kLineHeight}, "of", 10, false, Qt::AlignCenter));
  report.AddControl(Kind::kPageFooter, {"txtPageCount", ReportControlKind::kPageCount, {8000, 60, 600, kLineHeight},
                                        {}, Qt::AlignLeft | Qt::AlignVCenter, 10, false});

  report.section(Kind::kReportFooter).height = 450;
  // The label and the total take the last two columns, 120 twips below the footer's top.
  report.AddControl(Kind::kReportFooter, Text("lblTotal", ColumnRect(6, 120), "Total:", 10, true));
  report.AddControl(Kind::kReportFooter, Text("fldTotal", ColumnRect(7, 120), FromRecordText(data.total), 10, true));

  // Every row is converted from record text before it is added.
  for (const BatchReportRow& row : data.rows) {
    QStringList values;
    for (const std::string& value : row) values.append(FromRecordText(value));
    report.AddRow(std::move(values));
  }
  return report;
}

namespace {

BatchReportData AmexData(RunState& state, QWidget* parent, const std::string& date) {
  AmexReport amex = BuildAmexReport({state.CurrentBatchFile, state.CurrentProcessor, &state.card_data(), date});
  // The warning box is only a notice; the report data is still returned and shown.
  if (amex.not_encrypted) MessageBox::plain(parent, QCoreApplication::applicationName(), "File is not Encrypted");
  return std::move(amex.data);
}

std::string DateText(const QDate& today) { return ReportDateText(today.year(), today.month(), today.day()); }

constexpr char kAmexReportName[] = "arepAmexReport";

}  // namespace

ReportPreview* ShowBatchReport(RunState& state, QWidget* parent, const QDate& today) {
  const std::string date = DateText(today);
  BatchReportData data;
  const char* name = kAmexReportName;
  // Only this processor name uses the report built by AmexData. Every other processor gets the
  // credit report, which also reads the product path.
  if (state.CurrentProcessor == "AMEX") {
    data = AmexData(state, parent, date);
  } else {
    name = "arepCreditReport";
    data = BuildCreditReport(
        {state.CurrentBatchFile, state.CurrentProcessor, state.ProductPath, &state.card_data(), date});
  }
  // The parent owns the preview and it deletes itself when closed, so the returned pointer is
  // valid only while the window is open.
  auto* preview = new ReportPreview(MakeBatchReport(data), FromRecordText(data.heading), parent);
  preview->setObjectName(QString::fromLatin1(name));
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->show();
  return preview;
}

void ShowAmexReportModal(RunState& state, QWidget* parent, const QDate& today) {
  const BatchReportData data = AmexData(state, parent, DateText(today));
  // A stack object is used because exec blocks until the user closes it, so it needs no
  // delete-on-close.
  ReportPreview preview(MakeBatchReport(data), FromRecordText(data.heading), parent);
  preview.setObjectName(QString::fromLatin1(kAmexReportName));
  preview.exec();
}

}  // namespace pellmark
