/*
 * Shows the Amex archive dialog: it lists the archive files in the product's archive folder, shows
 * the selected one's dates, item count and net total, and passes the selection to the display,
 * report and send commands. Form_Load fills ArchiveFiles_ so that entry k matches list row k - 1.
 * Selecting a row runs ShowArchiveDetails, which sets ArchiveFilePath_, TerminalIndex_ and the
 * shared state_.CurrentBatchFile that the commands later read. An archive's contents are read into
 * memory, summarised by ReadArchiveValues, then wiped.
 */
#include "amex/frm_amex_archive.h"

#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "amex/core/submission_file.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"
#include "settlement/init_encryption.h"
#include "settlement/settings.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/void_recovery.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

constexpr char kTotalPattern[] = "####0.00";
constexpr char kUnknown[] = "Unknown";


// Archive names are MMDD, a two-digit terminal index and two free
// characters before ".AMX"; anything else in the folder (a submission copy
// left by an interrupted send, for one) is not an archive.
bool IsArchiveName(const std::string& folder, const std::string& name) {
  // The ".AMX" test matches anywhere in the upper-cased name. For "031402AB.AMX" the first six
  // characters are digits, so it is listed when the file exists; "TEMP.AMX" fails the digit test.
  if (!Contains(UCase(name), ".AMX") || name.size() < 6) return false;
  for (size_t i = 0; i < 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return FileExists(folder + name);
}

struct ArchiveValues {
  bool known = false;
  std::string created, settled, count, total;
};

// The details of the deciphered archive `bytes` named `name`: the product's
// two header records, detail and addendum records, then the batch trailer
// and the file summary.
ArchiveValues ReadArchiveValues(std::string_view bytes, const std::string& name) {
  ArchiveValues values;
  // A trailing partial record is ignored. With fewer than two records, known stays false and the
  // window shows "Unknown".
  const size_t records = bytes.size() / kAmexRecordLength;
  if (records < 2) return values;
  // Records are numbered from 1: record(1) is the first kAmexRecordLength bytes.
  const auto record = [bytes](size_t n) { return bytes.substr((n - 1) * kAmexRecordLength, kAmexRecordLength); };
  const std::string_view first = record(1);
  const std::string year = Mid(first, 10, 2);
  values.created = Mid(first, 12, 2) + "/" + Mid(first, 14, 2) + "/" + year;
  // The settled date takes month and day from the file name, but the year from the first record.
  values.settled = Mid(name, 1, 2) + "/" + Mid(name, 3, 2) + "/" + year;

  Currency sales, credits;
  int64_t count = 0;
  // n stops two short of the last record, which leaves out the batch trailer and the file summary.
  // With exactly two records the loop is skipped: a count of 0, a total of 0.00, still known.
  for (size_t n = 3; n + 2 <= records; ++n) {
    const std::string_view r = record(n);
    const std::string code = Mid(r, 34, 2);
    // Only codes 05 (added to sales) and 06 (added to credits) count. The count includes both,
    // while the total is sales minus credits.
    if (code != "05" && code != "06") continue;
    // Whole cents.
    const Currency amount = Currency::FromUnits(Currency::Parse(Mid(r, 36, 8)).units() / 100);
    (code == "05" ? sales : credits) += amount;
    ++count;
  }
  values.count = std::to_string(count);
  values.total = Format(sales - credits, kTotalPattern);
  values.known = true;
  return values;
}

}  // namespace

frmAmexArchive::frmAmexArchive(RunState& state, AmexArchiveViewers viewers, QWidget* parent)
    : QDialog(parent), state_(state), viewers_(std::move(viewers)) {
  setObjectName("frmAmexArchive");
  setWindowTitle("Amex Batch Archive");
  setModal(true);
  UseDesignedFont(this);
  BuildLayout();
}

frmAmexArchive::~frmAmexArchive() = default;

void frmAmexArchive::BuildLayout() {
  // As high as its buttons need, with the margin the sides have.
  resize(TwipsToPixels(6360), TwipsToPixels(3495));
  AddLabel(this, "lblSelectMsg", "Select a previously settled batch :", {120, 120, 3600, 255});
  lstBatchArchive_ = new QListWidget(this);
  lstBatchArchive_->setObjectName("lstBatchArchive");
  lstBatchArchive_->setGeometry(TwipsRect(120, 420, 3600, 2220));

  QGroupBox* details = AddFrame(this, "fraBatchDetails", "Batch Details", {3840, 360, 2400, 2280});
  AddLabel(details, "lblDateCreated", "Created :", {120, 300, 855, 255});
  lblDateCreatedBox_ = AddValueLabel(details, "lblDateCreatedBox", {1020, 300, 1215, 255});
  AddLabel(details, "lblSettledDate", "Settled :", {120, 780, 855, 255});
  lblSettledDateBox_ = AddValueLabel(details, "lblSettledDateBox", {1020, 780, 1215, 255});
  AddLabel(details, "lblTxnCnt", "Count :", {120, 1260, 855, 255});
  lblTxnCntBox_ = AddValueLabel(details, "lblTxnCntBox", {1020, 1260, 1215, 255});
  AddLabel(details, "lblTotalTransAmt", "Total :", {120, 1740, 855, 255});
  lblTotalTransAmtBox_ = AddValueLabel(details, "lblTotalTransAmtBox", {1020, 1740, 1215, 255});

  cmdDisplay_ = AddButton(this, "cmdDisplay", "&Display", {120, 3000, 1455, 375});
  cmdBatchReport_ = AddButton(this, "cmdBatchReport", "Batch Report", {1680, 3000, 1455, 375});
  cmdSend_ = AddButton(this, "cmdSend", "&Send to Amex", {3240, 3000, 1455, 375});
  QPushButton* cancel = AddButton(this, "cmdCancel", "&Close", {4800, 3000, 1440, 375});
  FitValueBoxes({lblDateCreatedBox_, lblSettledDateBox_, lblTxnCntBox_, lblTotalTransAmtBox_},
                WidestValueTexts(ValueKind::kAmount) + WidestValueTexts(ValueKind::kDate));
  GrowWithWindow(this, lstBatchArchive_);

  // Clearing the list reports row -1, which must not show details.
  connect(lstBatchArchive_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) lstBatchArchive_Click();
  });
  connect(cmdDisplay_, &QPushButton::clicked, this, &frmAmexArchive::cmdDisplay_Click);
  connect(cmdBatchReport_, &QPushButton::clicked, this, &frmAmexArchive::cmdBatchReport_Click);
  connect(cmdSend_, &QPushButton::clicked, this, &frmAmexArchive::cmdSend_Click);
  connect(cancel, &QPushButton::clicked, this, &frmAmexArchive::cmdCancel_Click);
}

std::string frmAmexArchive::ArchiveFolder() const { return AmexArchiveFolder(state_.ProductPath); }

void frmAmexArchive::Form_Load() {
  lstBatchArchive_->clear();
  // The product folder is read from the setting again on each load, so a change made since the
  // last load is picked up.
  state_.ProductPath = ProductFolderSetting();

  const std::string folder = ArchiveFolder();
  // The listed year is today's, not the archive's: 2024 gives "24", and 2005 gives "05" through
  // the zero padding.
  const int year = year_clock_ ? year_clock_() : QDate::currentDate().year();
  const std::string yy = QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')).toStdString();
  // Entry 0 is the empty placeholder that makes ArchiveFiles_[row + 1] the file of a row.
  ArchiveFiles_.assign(1, "");
  // Interrupted voids in the folder are resolved before its names are read.
  ResolveInterruptedVoidsInFolder(this, state_.card_data(), folder);
  for (const std::string& name : ListFolder(folder)) {
    if (!IsArchiveName(folder, name)) continue;
    ArchiveFiles_.push_back(name);
    // Characters 5 and 6 are the terminal index; an index past the end of ProcessorIDs gives an
    // empty processor name. For "031402AB.AMX" in 2024 the line is "Amex for ", ProcessorIDs[2],
    // then " 03/14/24 AB".
    const size_t terminal = static_cast<size_t>(Val(Mid(name, 5, 2)));
    const std::string processor = terminal < state_.ProcessorIDs.size() ? state_.ProcessorIDs[terminal] : "";
    lstBatchArchive_->addItem(FromRecordText("Amex for " + processor + " " + Mid(name, 1, 2) + "/" + Mid(name, 3, 2) + "/" +
                                    yy + " " + Mid(name, 7, 2)));
  }

  // With nothing listed there is nothing for the commands to work on.
  SetArchiveCommands(lstBatchArchive_->count() > 0);
  if (lstBatchArchive_->count() > 0) {
    // Selecting row 0 raises currentRowChanged, which shows the first archive's details.
    lstBatchArchive_->setCurrentRow(0);
  } else {
    // With no archive, the boxes show empty dates, a count of 0 and a total of 0.00.
    SetValues("", "", "0", "0.00");
  }
  CenterForm(this);
}

void frmAmexArchive::lstBatchArchive_Click() { ShowArchiveDetails(); }

void frmAmexArchive::ShowArchiveDetails() {
  state_.ProductPath = ProductFolderSetting();
  const std::string name = SelectedArchiveName();
  // Val reads the two digits, so "02" is stored as "2".
  TerminalIndex_ = std::to_string(static_cast<int64_t>(Val(Mid(name, 5, 2))));
  ArchiveFilePath_ = ArchiveFolder() + name;
  // The batch report reads this path, so every selection moves it.
  state_.CurrentBatchFile = ArchiveFilePath_;
  // When the interrupted void cannot be resolved, the file is not read at all.
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), ArchiveFilePath_)) {
    SetValues(kUnknown, kUnknown, kUnknown, kUnknown);
    return;
  }

  std::string bytes;
  bool left_plain = false;
  if (!state_.card_data().ReadBatchFileAtRest(ArchiveFilePath_, &bytes, &left_plain, kAmexRecordLength) &&
      !ReadWholeFile(ArchiveFilePath_, &bytes)) {
    // Read as it lies when it cannot be deciphered; unreadable, it has no values.
    bytes.clear();
  }
  const ArchiveValues values = ReadArchiveValues(bytes, name);
  // The plain bytes of the archive are wiped as soon as its values are taken.
  Wipe(bytes);
  if (values.known) {
    SetValues(FromRecordText(values.created), FromRecordText(values.settled), FromRecordText(values.count), FromRecordText(values.total));
  } else {
    SetValues(kUnknown, kUnknown, kUnknown, kUnknown);
  }
  // The encryption error box follows the values, so the details are already on screen while it is
  // open.
  if (left_plain) MessageBox::critical(this, kEncryptionErrorTitle, kUnableToEncryptFile);
}

void frmAmexArchive::SetValues(const QString& created, const QString& settled, const QString& count,
                               const QString& total) {
  lblDateCreatedBox_->setText(created);
  lblSettledDateBox_->setText(settled);
  lblTxnCntBox_->setText(count);
  lblTotalTransAmtBox_->setText(total);
}

void frmAmexArchive::SetArchiveCommands(bool enabled) {
  cmdDisplay_->setEnabled(enabled);
  cmdBatchReport_->setEnabled(enabled);
  cmdSend_->setEnabled(enabled);
}

void frmAmexArchive::cmdDisplay_Click() {
  // Nothing happens when no display viewer was handed in.
  if (viewers_.display) viewers_.display(Trim(ArchiveFilePath_), this);
}

// The report reads CurrentBatchFile, which the last selection set; the
// heading keeps the processor code the main window set last.
void frmAmexArchive::cmdBatchReport_Click() {
  // The check runs on CurrentBatchFile, the same file the report reads.
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), state_.CurrentBatchFile)) return;
  if (viewers_.batch_report) viewers_.batch_report(this);
}

void frmAmexArchive::cmdCancel_Click() { accept(); }

}  // namespace pellmark
