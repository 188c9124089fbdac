/*
 * Lays a BandedReport out on pages. Paginate drives one PageWriter through StartPage, a PlaceBody
 * per row and one for the report footer, then FinishPage. The writer keeps a running top offset y_
 * in twips and appends each control's PlacedText to the last page. The page count is not known
 * until every page exists, so Paginate fills kPageCount texts in a second pass over the page
 * footers.
 */
#include "ui/report_engine.h"

namespace pellmark {
namespace {

using Kind = ReportSectionKind;

// Places strips on pages top to bottom and knows when one no longer fits.
class PageWriter {
 public:
  PageWriter(const BandedReport& report, std::vector<ReportPage>* pages)
      : report_(report), setup_(report.pageSetup()), pages_(pages) {}

  // pages_ has size 1 only right after the first emplace_back, so the report header lands on the
  // first page alone.
  void StartPage() {
    pages_->emplace_back();
    y_ = setup_.margin;
    has_strips_ = false;
    if (pages_->size() == 1) Place(Kind::kReportHeader, nullptr);
    Place(Kind::kPageHeader, nullptr);
    has_strips_ = false;  // the headers alone never force a further page
  }

  // Places a detail or report footer strip, on a new page when it does not fit.
  void PlaceBody(Kind kind, const QStringList* row) {
    // The lowest a strip may end leaves room for the page footer: with the default setup and a
    // 720-twip footer, 1440 + 12960 - 720 = 13680. A strip moves on only when the page already
    // holds one, so a strip taller than the body is still placed rather than starting empty pages
    // forever.
    const int bottom = setup_.margin + setup_.body_height() - Height(Kind::kPageFooter);
    if (has_strips_ && y_ + Height(kind) > bottom) {
      FinishPage();
      StartPage();
    }
    Place(kind, row);
    has_strips_ = true;
  }

  void FinishPage() {
    // The footer is pinned to the bottom of the body, wherever the last strip ended.
    y_ = setup_.margin + setup_.body_height() - Height(Kind::kPageFooter);
    Place(Kind::kPageFooter, nullptr);
  }

 private:
  int Height(Kind kind) const { return report_.section(kind).height; }

  void Place(Kind kind, const QStringList* row) {
    const ReportSection& section = report_.section(kind);
    for (const ReportControl& control : section.controls) {
      QString text;
      switch (control.kind) {
        case ReportControlKind::kText: text = control.text; break;
        case ReportControlKind::kBoundField: {
          // A field name missing from fields(), or a row shorter than that index, leaves the text
          // empty; row is null for every non-detail strip.
          const qsizetype index = report_.fields().indexOf(control.text);
          if (row != nullptr && index >= 0 && index < row->size()) text = row->at(index);
          break;
        }
        // The page being written is always the last one, so the count so far is its number from 1.
        case ReportControlKind::kPageNumber: text = QString::number(pages_->size()); break;
        case ReportControlKind::kPageCount: break;  // known once every page is laid out
      }
      pages_->back().texts.push_back({kind, control.name, text,
                                      control.twips.translated(setup_.margin, y_), control.alignment,
                                      control.point_size, control.bold});
    }
    y_ += section.height;
  }

  const BandedReport& report_;
  const ReportPageSetup setup_;
  std::vector<ReportPage>* pages_;
  int y_ = 0;
  bool has_strips_ = false;
};

// The kText control named `name`, const or not as `sections` is.
template <typename Sections>
auto* FindText(Sections& sections, const QString& name) {
  // Declaring none with the loop's pointer type makes both returns deduce one type, const exactly
  // when sections is.
  decltype(&sections[0].controls[0]) none = nullptr;
  for (auto& section : sections) {
    for (auto& control : section.controls) {
      if (control.kind == ReportControlKind::kText && control.name == name) return &control;
    }
  }
  return none;
}

}  // namespace

QStringList ReportPage::TextsOf(const QString& control) const {
  QStringList found;
  for (const PlacedText& placed : texts) {
    if (placed.control == control) found.append(placed.text);
  }
  return found;
}

void BandedReport::AddControl(ReportSectionKind kind, ReportControl control) {
  section(kind).controls.push_back(std::move(control));
}

bool BandedReport::setText(const QString& name, const QString& text) {
  ReportControl* control = FindText(sections_, name);
  if (control == nullptr) return false;
  control->text = text;
  return true;
}

QString BandedReport::text(const QString& name) const {
  const ReportControl* control = FindText(sections_, name);
  return control == nullptr ? QString() : control->text;
}

std::vector<ReportPage> BandedReport::Paginate() const {
  std::vector<ReportPage> pages;
  PageWriter writer(*this, &pages);
  writer.StartPage();
  for (const QStringList& row : rows_) writer.PlaceBody(Kind::kDetail, &row);
  writer.PlaceBody(Kind::kReportFooter, nullptr);
  writer.FinishPage();

  const QString count = QString::number(pages.size());
  for (ReportPage& page : pages) {
    for (PlacedText& placed : page.texts) {
      if (placed.section != Kind::kPageFooter) continue;
      for (const ReportControl& control : section(Kind::kPageFooter).controls) {
        if (control.name == placed.control && control.kind == ReportControlKind::kPageCount) placed.text = count;
      }
    }
  }
  return pages;
}

}  // namespace pellmark
