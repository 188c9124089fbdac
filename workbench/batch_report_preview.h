// The two batch reports on paper: the designer both share (headings, the
// eight columns, page numbers, the total) and the Batch Report command,
// which shows the report of the selected batch in a modeless print preview.
#ifndef PELLMARK_WORKBENCH_BATCH_REPORT_PREVIEW_H_
#define PELLMARK_WORKBENCH_BATCH_REPORT_PREVIEW_H_

#include <QDate>

#include "settlement/run_state.h"
#include "ui/report_engine.h"
#include "workbench/core/credit_report.h"

class QWidget;

namespace pellmark {

class ReportPreview;

// The batch report designer filled with `data`.
BandedReport MakeBatchReport(const BatchReportData& data);

// Builds the report of `state.CurrentBatchFile`: the Amex report when
// `state.CurrentProcessor` is "AMEX", else the credit report, dated `today`,
// and shows it in a preview window that is not modal and deletes itself
// when closed (objectName "arepAmexReport" or "arepCreditReport"). An Amex
// file that could not be put back enciphered is reported first with
// "File is not Encrypted".
ReportPreview* ShowBatchReport(RunState& state, QWidget* parent, const QDate& today = QDate::currentDate());

// The Amex report of `state.CurrentBatchFile` in a modal preview, as the
// Amex archive window shows an archived batch; returns when it is closed.
// The heading names `state.CurrentProcessor` as it stands.
void ShowAmexReportModal(RunState& state, QWidget* parent, const QDate& today = QDate::currentDate());

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_BATCH_REPORT_PREVIEW_H_
