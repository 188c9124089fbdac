// Drawing a banded report: onto any paged device (a printer, a PDF file) and
// into a print preview window of its own.
#ifndef PELLMARK_UI_REPORT_PREVIEW_H_
#define PELLMARK_UI_REPORT_PREVIEW_H_

#include <QFont>
#include <QPrintPreviewDialog>
#include <QString>

#include <vector>

#include "ui/report_engine.h"

class QPagedPaintDevice;

namespace pellmark {

// The report's typeface: the designers' Times New Roman, found on Linux as
// Liberation Serif, which has its metrics.
QFont ReportFont(int point_size, bool bold);

// Draws every page of `pages` (laid out by report.Paginate()) on `device`,
// whose page layout becomes the report's page size without margins. False
// when painting cannot begin on the device.
bool DrawReport(const BandedReport& report, const std::vector<ReportPage>& pages, QPagedPaintDevice* device);

// Writes the report to a PDF file at `path`. False when the file cannot be
// written.
bool ExportReportPdf(const BandedReport& report, const QString& path);

// A print preview window that owns its report; the report's pages are laid
// out once, when it is made. Not modal unless shown with exec(). It opens at
// the page's width; Print (action "actPrint") comes first in the tool bar,
// takes Ctrl+P and is reached with Tab.
class ReportPreview : public QPrintPreviewDialog {
  Q_OBJECT

 public:
  ReportPreview(BandedReport report, const QString& title, QWidget* parent = nullptr);

  const BandedReport& report() const { return report_; }
  const std::vector<ReportPage>& pages() const { return pages_; }

 private:
  void MakePrintReachable();
  void OpenReadable();

  const BandedReport report_;
  const std::vector<ReportPage> pages_;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_REPORT_PREVIEW_H_
