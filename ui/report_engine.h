// A small banded report: report header, page header, detail, page footer and
// report footer, each a strip of controls placed in twips. The caller fills
// the report's unbound data (named fields, then rows of values) and sets the
// texts of the other controls; Paginate then lays everything out on pages.
// Drawing, print preview and PDF output are in report_preview.h, and draw
// exactly what Paginate placed, so tests can read a report page by page
// without painting it.
#ifndef PELLMARK_UI_REPORT_ENGINE_H_
#define PELLMARK_UI_REPORT_ENGINE_H_

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace pellmark {

enum class ReportSectionKind : int { kReportHeader, kPageHeader, kDetail, kPageFooter, kReportFooter };
inline constexpr int kReportSectionCount = 5;

enum class ReportControlKind {
  kText,        // shows its own text: a label, or an unbound field set by code
  kBoundField,  // shows the current row's value of the field named by its text
  kPageNumber,  // the number of the page it is drawn on, from 1
  kPageCount,   // the number of pages of the report
};

struct ReportControl {
  QString name;
  ReportControlKind kind = ReportControlKind::kText;
  // Left, top, width, height in twips, from the top-left of the section's
  // strip (which starts at the left margin).
  QRect twips;
  // kText: the text shown; kBoundField: the name of the field.
  QString text;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  int point_size = 10;
  bool bold = false;
};

struct ReportSection {
  int height = 0;  // twips
  std::vector<ReportControl> controls;
};

// Page size and margins in twips; US Letter with one-inch margins by default.
struct ReportPageSetup {
  int page_width = 12240;
  int page_height = 15840;
  int margin = 1440;
  int body_width() const { return page_width - 2 * margin; }
  int body_height() const { return page_height - 2 * margin; }
};

// One text as it lands on a page.
struct PlacedText {
  ReportSectionKind section;
  QString control;
  QString text;
  QRect twips;  // from the page's top-left corner
  Qt::Alignment alignment;
  int point_size;
  bool bold;
};

struct ReportPage {
  std::vector<PlacedText> texts;
  // The texts of the controls named `control`, top to bottom.
  QStringList TextsOf(const QString& control) const;
};

class BandedReport {
 public:
  ReportSection& section(ReportSectionKind kind) { return sections_[static_cast<size_t>(kind)]; }
  const ReportSection& section(ReportSectionKind kind) const {
    return sections_[static_cast<size_t>(kind)];
  }
  void AddControl(ReportSectionKind kind, ReportControl control);

  // The text of the kText control `name` in any section. False (nothing
  // changed) when there is no such control.
  bool setText(const QString& name, const QString& text);
  // Its text, or a null QString when there is no such control.
  QString text(const QString& name) const;

  // The unbound data. Fields are named in the order rows give their values;
  // a row with fewer values leaves the rest empty.
  void AddField(const QString& name) { fields_.append(name); }
  const QStringList& fields() const { return fields_; }
  void AddRow(QStringList values) { rows_.push_back(std::move(values)); }
  const std::vector<QStringList>& rows() const { return rows_; }

  void setPageSetup(const ReportPageSetup& setup) { page_setup_ = setup; }
  const ReportPageSetup& pageSetup() const { return page_setup_; }

  // The report laid out on pages: the report header at the top of the first
  // page, the page header at the top of every page, then one detail strip
  // per row while it fits above the page footer, which closes every page;
  // the report footer follows the last row (on a page of its own when it
  // does not fit). A strip taller than a page still gets a page to itself.
  // A report always has at least one page.
  std::vector<ReportPage> Paginate() const;

 private:
  std::array<ReportSection, kReportSectionCount> sections_;
  QStringList fields_;
  std::vector<QStringList> rows_;
  ReportPageSetup page_setup_;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_REPORT_ENGINE_H_
