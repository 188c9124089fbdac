#include "ui/report_preview.h"

#include <QAction>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace pellmark {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr int kTwipsPerPoint = 20;

QPageLayout LayoutOf(const ReportPageSetup& setup) {
  const QSizeF inches(setup.page_width / kTwipsPerInch, setup.page_height / kTwipsPerInch);
  return QPageLayout(QPageSize(inches, QPageSize::Inch), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void DrawPage(QPainter& painter, const ReportPage& page) {
  for (const PlacedText& placed : page.texts) {
    if (placed.text.isEmpty()) continue;
    painter.setFont(ReportFont(placed.point_size, placed.bold));
    painter.drawText(placed.twips, static_cast<int>(placed.alignment) | Qt::TextSingleLine, placed.text);
  }
}

}  // namespace

QFont ReportFont(int point_size, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")});
  font.setStyleHint(QFont::Serif);
  // Painting is in twips, so the size is given in twips too.
  font.setPixelSize(point_size * kTwipsPerPoint);
  font.setBold(bold);
  return font;
}

bool DrawReport(const BandedReport& report, const std::vector<ReportPage>& pages, QPagedPaintDevice* device) {
  device->setPageLayout(LayoutOf(report.pageSetup()));
  QPainter painter;
  if (!painter.begin(device)) return false;
  painter.scale(device->logicalDpiX() / kTwipsPerInch, device->logicalDpiY() / kTwipsPerInch);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) device->newPage();
    DrawPage(painter, pages[i]);
  }
  return painter.end();
}

bool ExportReportPdf(const BandedReport& report, const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(1200);
  return DrawReport(report, report.Paginate(), &writer);
}

ReportPreview::ReportPreview(BandedReport report, const QString& title, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(std::move(report)), pages_(report_.Paginate()) {
  setWindowTitle(title);
  printer()->setFullPage(true);
  printer()->setPageLayout(LayoutOf(report_.pageSetup()));
  connect(this, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { DrawReport(report_, pages_, printer); });
  MakePrintReachable();
  OpenReadable();
}

void ReportPreview::MakePrintReachable() {
  auto* toolbar = findChild<QToolBar*>();
  if (toolbar == nullptr || toolbar->actions().isEmpty()) return;
  const QString caption = QPrintPreviewDialog::tr("Print");
  QAction* print = nullptr;
  for (QAction* action : toolbar->actions()) {
    if (action->text() == caption) print = action;
  }
  if (print == nullptr) return;
  print->setObjectName("actPrint");
  print->setShortcut(QKeySequence::Print);
  // First in the bar, where a narrow window cannot push it into the
  // overflow menu.
  QAction* first = toolbar->actions().first();
  if (first != print) {
    toolbar->insertAction(first, print);
    toolbar->insertSeparator(first);
  }
  // The bar's buttons take no focus of their own; this one the keys reach.
  if (QWidget* button = toolbar->widgetForAction(print)) button->setFocusPolicy(Qt::TabFocus);
}

void ReportPreview::OpenReadable() {
  // The whole page at once is too small to read; its full width is not.
  if (auto* fit_width = findChild<QAction*>("fitWidthAction")) fit_width->trigger();
  // As wide as the page at its size plus the window's bars, where the
  // screen has room, and most of the screen's height.
  const QRect free = screen()->availableGeometry();
  const QSizeF inches = printer()->pageLayout().fullRect(QPageLayout::Inch).size();
  const int page_width = static_cast<int>(inches.width() * logicalDpiX());
  resize(std::min(page_width + page_width / 8, free.width() * 9 / 10), free.height() * 9 / 10);
}

}  // namespace pellmark
