#include "workbench/frm_file.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include "amex/frm_amex_archive.h"
#include "amex/frm_amex_settle_setup.h"
#include "amex/frm_status.h"
#include "amex/slist.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/vb.h"
#include "platform/veve32.h"
#include "settlement/dbio.h"
#include "settlement/indeterminate_batch.h"
#include "settlement/init_encryption.h"
#include "settlement/settings.h"
#include "settlement/setup_config.h"
#include "settlement/terminal_file.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/void_recovery.h"
#include "ui/web_page.h"
#include "ui/window_fit.h"
#include "workbench/core/batch_file_names.h"
#include "workbench/batch_report_preview.h"
#include "workbench/frm_about.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_batch_history.h"
#include "workbench/frm_directory.h"
#include "workbench/core/settle_batch.h"

namespace pellmark {
namespace {

constexpr int kButtonLeft = 120;
constexpr int kButtonWidth = 1455;
constexpr int kButtonHeight = 375;
// The designed client area; the window's designed height of 4050 twips holds
// it plus caption and menu bar.
constexpr int kClientWidth = 6075;
constexpr int kClientHeight = 3315;

QRect ButtonAt(int top) { return {kButtonLeft, top, kButtonWidth, kButtonHeight}; }

QString Local(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

frmFile::frmFile(RunState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
  setObjectName("frmFile");
  setWindowTitle("Pellmark Utility");
  UseDesignedFont(this);
  BuildLayout();
}

void frmFile::BuildLayout() {
  auto* client = new QWidget(this);
  client->setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
  setCentralWidget(client);

  QGroupBox* types = AddFrame(client, "fraTypes", "Batch File Types", {120, 0, 1695, 3255});
  cmdENC_ = AddButton(types, "cmdENC", "EN&C Files", ButtonAt(360), "Encrypted Batch Files");
  cmdIndeterminate_ = AddButton(types, "cmdIndeterminate", "I&ndeterminate", ButtonAt(960), "Indeterminate Batch Files");
  cmdAmex_ = AddButton(types, "cmdAmex", "&AMEX Files", ButtonAt(1560), "Amex Batch Files");
  cmdArchive_ = AddButton(types, "cmdArchive", "AMEX A&rchive", ButtonAt(2160), "Archived Amex Batch Files");
  cmdSend_ = AddButton(types, "cmdSend", "&Send to Amex", ButtonAt(2760));

  QGroupBox* list_frame = AddFrame(client, "frmList", "Batch Files", {1920, 0, 2295, 3255});
  lstFiles_ = new QListWidget(list_frame);
  lstFiles_->setObjectName("lstFiles");
  lstFiles_->setGeometry(TwipsRect(120, 240, 2055, 2790));
  AddLabel(client, "lblFiles", "Files:", {1800, 240, 1215, 255})->hide();  // plays no part

  QGroupBox* functions = AddFrame(client, "Frame1", "Batch Functions", {4320, 0, 1695, 2175});
  cmdDisplay_ = AddButton(functions, "cmdDisplay", "&Display", ButtonAt(240), "Display Contents of Batch File");
  cmdUpdate_ = AddButton(functions, "cmdUpdate", "&Update Database", ButtonAt(720));
  cmdReport_ = AddButton(functions, "cmdReport", "&Batch Report", ButtonAt(1200));
  cmdBatchHistory_ = AddButton(functions, "cmdBatchHistory", "Batch &History", ButtonAt(1680));

  QGroupBox* details = AddFrame(client, "fraBatchDetails", "Batch Details", {4320, 2280, 1695, 975});
  AddLabel(details, "lblTxnCnt", "Count :", {120, 240, 615, 255});
  lblTxnCntBox_ = AddValueLabel(details, "lblTxnCntBox", {720, 240, 855, 255});
  AddLabel(details, "lblTotalTransAmt", "Total :", {120, 600, 615, 255});
  lblTotalTransAmtBox_ = AddValueLabel(details, "lblTotalTransAmtBox", {720, 600, 855, 255});
  FitButtons({cmdENC_, cmdIndeterminate_, cmdAmex_, cmdArchive_, cmdSend_});
  FitButtons({cmdDisplay_, cmdUpdate_, cmdReport_, cmdBatchHistory_});
  FitValueBoxes({lblTxnCntBox_, lblTotalTransAmtBox_}, WidestValueTexts(ValueKind::kAmount));
  // The right-hand column keeps one width.
  const int column = std::max(functions->width(), details->width());
  functions->resize(column, functions->height());
  details->resize(column, details->height());

  QMenu* file_menu = menuBar()->addMenu("F&ile");
  file_menu->setObjectName("MnFile");
  QAction* change = file_menu->addAction("&Change...", this, &frmFile::MnChange_Click);
  change->setObjectName("MnChange");
  QAction* exit = file_menu->addAction("&Exit", this, &frmFile::MnExit_Click);
  exit->setObjectName("MnExit");
  QMenu* help_menu = menuBar()->addMenu("H&elp");
  help_menu->setObjectName("MnHelp");
  help_menu->addAction("&Quenvale on the Web", this, &frmFile::MnWeb_Click)->setObjectName("MnWeb");
  help_menu->addAction("&About", this, &frmFile::MnAbout_Click)->setObjectName("MnAbout");

  connect(cmdENC_, &QPushButton::clicked, this, &frmFile::cmdENC_Click);
  connect(cmdIndeterminate_, &QPushButton::clicked, this, &frmFile::cmdIndeterminate_Click);
  connect(cmdDisplay_, &QPushButton::clicked, this, &frmFile::cmdDisplay_Click);
  connect(cmdReport_, &QPushButton::clicked, this, &frmFile::cmdReport_Click);
  connect(cmdUpdate_, &QPushButton::clicked, this, &frmFile::cmdUpdate_Click);
  connect(cmdBatchHistory_, &QPushButton::clicked, this, &frmFile::cmdBatchHistory_Click);
  connect(cmdAmex_, &QPushButton::clicked, this, &frmFile::cmdAmex_Click);
  connect(cmdSend_, &QPushButton::clicked, this, &frmFile::cmdSend_Click);
  connect(cmdArchive_, &QPushButton::clicked, this, &frmFile::cmdArchive_Click);
  // Setting the current row from code selects exactly as a click does.
  connect(lstFiles_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) lstFiles_Click();
  });
  setFixedSize(sizeHint());
}

void frmFile::Form_Load() {
  // The setup records show their boxes and the Amex settings editor through
  // this window.
  state_.setup_ui.critical = [window = QPointer<frmFile>(this)](const std::string& title, const std::string& text) {
    MessageBox::critical(window, Local(title), Local(text));
  };
  RegisterAmexSettleSetupEditor(state_, this);
  LocalCreditSetup_ = std::make_shared<TlrCreditSetup>(state_);
  const std::string path = GetIniSetting("Path");
  if (path.empty()) {
    state_.ProductPath = WithTrailingSlash(ProgramFolder());
    WriteIniSetting("Path", state_.ProductPath);
  } else {
    state_.ProductPath = path;
  }

  const std::string message = InitEncryption(state_);
  if (!message.empty()) MessageBox::critical(this, kEncryptionErrorTitle, QString::fromStdString(message));

  state_.CurrentBatchFile = state_.ProductPath + kTerminalFileName;
  if (Exist(ResolveInFolder(state_.ProductPath, kTerminalFileName))) {
    // A terminal file that cannot be opened is passed over: no terminals.
    int count_error = 0;
    const int32_t count = CountTerminals(state_, &count_error);
    if (count_error == kVbOk) state_.TerminalCount = count;
  }
  state_.ProcessorIDs.assign(static_cast<size_t>(state_.TerminalCount) + 1, "");
  state_.MerchantNumbers.assign(static_cast<size_t>(state_.TerminalCount) + 1, "");
  // A terminal file that cannot be read leaves the entries it did not reach
  // empty; the start-up goes on without them.
  LoadTerminalTables(state_, 0, ReadSetupConfig());
  state_.SelectedTerminal = 0;

  ResolveInterruptedVoidsInFolder(this, state_.card_data(), state_.ProductPath);
  if (!ShowListing(ListBatchFiles(state_.ProductPath, ".ENC", /*require_digit=*/true))) {
    SetValueLabels("", "");
    SetBatchCommands(false, /*include_send=*/true);
  }
  CenterForm(this);
}

bool frmFile::ShowListing(const BatchFileListing& listing) {
  ListedFiles_.assign(listing.candidates + 1, "");
  for (size_t i = 0; i < listing.names.size(); ++i) {
    ListedFiles_[i + 1] = listing.names[i];
    lstFiles_->addItem(Local(listing.names[i]));
  }
  if (lstFiles_->count() == 0) return false;
  lstFiles_->setCurrentRow(0);
  return true;
}

void frmFile::ListCommand(std::string_view mark) {
  lstFiles_->clear();
  state_.ProductPath = ProductFolderSetting();
  ResolveInterruptedVoidsInFolder(this, state_.card_data(), state_.ProductPath);
  if (!ShowListing(ListBatchFiles(state_.ProductPath, mark, /*require_digit=*/false))) {
    SetValueLabels("0", "0.00");
    SetBatchCommands(false, /*include_send=*/false);
  }
}

void frmFile::cmdENC_Click() {
  ListCommand(".ENC");
  if (lstFiles_->count() > 0) cmdUpdate_->setEnabled(false);
}

void frmFile::cmdIndeterminate_Click() { ListCommand(".TLQ"); }

void frmFile::lstFiles_Click() {
  const size_t index = static_cast<size_t>(lstFiles_->currentRow()) + 1;
  SelectedFileName_ = index < ListedFiles_.size() ? ListedFiles_[index] : "";
  const std::string code = ProcessorCodeFromName(SelectedFileName_);
  // Update Database settles by this code; a live Amex batch is never settled
  // there, so it leaves the code of the last other selection in place.
  if (!Contains(SelectedFileName_, ".AMX")) SelectedProcessor_ = code;
  state_.CurrentProcessor = code;
  // The name exactly as listed: here a name may end in a blank, and the name
  // without it is another file.
  state_.CurrentBatchFile = state_.ProductPath + SelectedFileName_;

  if (!Exist(state_.CurrentBatchFile) ||
      !ResolveInterruptedVoidFor(this, state_.card_data(), state_.CurrentBatchFile)) {
    SetBatchCommands(false, /*include_send=*/true);
    SetValueLabels("0", "0.00");
    return;
  }
  TotalSelectedFile();
}

void frmFile::TotalSelectedFile() {
  // A fresh totaller per selection, gone at the end of the click.
  TlrIndeterminateBatch gIndBatch(&state_.card_data());
  gIndBatch.setProcessor(state_.CurrentProcessor);
  const bool formed = gIndBatch.GetIndBatchTotal(state_.CurrentBatchFile);
  // A file that could not be read (a damaged record, a read error) is passed
  // over like a formed total: its commands come on, its labels stay as the
  // fresh totaller has them, and the file is kept.
  if (formed || gIndBatch.GetErrorCode() > 0) {
    cmdDisplay_->setEnabled(true);
    cmdUpdate_->setEnabled(Contains(state_.CurrentBatchFile, ".TLQ"));
    if (Contains(state_.CurrentBatchFile, ".AMX")) cmdSend_->setEnabled(true);
    cmdReport_->setEnabled(true);
    SetValueLabels(FromRecordText(gIndBatch.ItemCount()), FromRecordText(gIndBatch.Balance()));
    return;
  }
  // A file without a single whole record is of no use to anyone; a file whose
  // processor has no layout may belong to a newer product and stays.
  if (gIndBatch.GetErrorCode() == kIndBatchNoTransactions) DeleteFile(state_.CurrentBatchFile);
  SetBatchCommands(false, /*include_send=*/true);
  SetValueLabels("0", "0.00");
}

void frmFile::SetBatchCommands(bool enabled, bool include_send) {
  cmdDisplay_->setEnabled(enabled);
  cmdUpdate_->setEnabled(enabled);
  cmdReport_->setEnabled(enabled);
  if (include_send) cmdSend_->setEnabled(enabled);
}

void frmFile::SetValueLabels(const QString& count, const QString& total) {
  lblTxnCntBox_->setText(count);
  lblTotalTransAmtBox_->setText(total);
}

void frmFile::MnWeb_Click() { OpenWebPage(QUrl(QString::fromLatin1(kMakerWebAddress))); }

void frmFile::cmdDisplay_Click() {
  state_.CurrentBatchFile = state_.ProductPath + SelectedFileName_;
  if (!Exist(state_.CurrentBatchFile)) {
    MessageBox::critical(this, "File Does Not Exist Error",
                         "This file no longer exists.\n" + Local(state_.CurrentBatchFile),
                         MessageBox::Ok | MessageBox::Cancel);
    return;
  }
  frmBatchDetails details(state_, this);
  details.LoadBatchData(state_.CurrentBatchFile);
  // A void there changed the file, or removed it with its last item.
  SelectAgain();
}

void frmFile::SelectAgain() {
  if (lstFiles_->currentRow() >= 0) lstFiles_Click();
}

void frmFile::cmdUpdate_Click() {
  state_.CurrentBatchFile = state_.ProductPath + SelectedFileName_;
  if (MessageBox::question(this, "Database Update",
                           "Do you wish to update the database?\n"
                           "You may wish to contact Technical Support before proceeding.",
                           MessageBox::Yes | MessageBox::No) != MessageBox::Yes) {
    return;
  }
  if (!ResolveInterruptedVoidFor(this, state_.card_data(), state_.CurrentBatchFile)) return;
  const SettleBatchResult result =
      SettleIndeterminateBatch(state_.ProductPath, state_.CurrentBatchFile, SelectedProcessor_);
  switch (result.outcome) {
    case SettleBatchResult::Outcome::kNoRecords:
      return;
    case SettleBatchResult::Outcome::kFailed:
      MessageBox::critical(this, "Database Error",
                           QStringLiteral("Error #%1has occurred.\n%2")
                               .arg(result.error.number)
                               .arg(Local(result.error.description)));
      return;
    case SettleBatchResult::Outcome::kSettled:
      break;
  }
  std::string text = "Batch transactions have been updated as 'Settled' in the database.";
  // A batch file left behind would be listed and could be settled again.
  if (result.delete_result != kVbOk && result.delete_result != kVbFileNotFound) {
    text += "\nThe batch file " + state_.CurrentBatchFile + " could not be deleted: " +
            FileErrorReason(state_.CurrentBatchFile, result.delete_result) + ". It is settled; do not settle it again.";
  }
  MessageBox::plain(this, "Corvane", Local(text));
  // The list keeps the settled file's name until the next list command.
  cmdUpdate_->setEnabled(false);
  cmdReport_->setEnabled(false);
  SetValueLabels("", "");
}

// The report reads the batch that the last selection named.
void frmFile::cmdReport_Click() {
  if (ResolveInterruptedVoidFor(this, state_.card_data(), state_.CurrentBatchFile)) ShowBatchReport(state_, this);
}

void frmFile::cmdBatchHistory_Click() {
  if (OpenRS(state_.ProductPath, kSettleHistoryQuery, "", nullptr) == nullptr) {
    MessageBox::plain(this, "Recordset Error", "There are no records available.");
    return;
  }
  frmBatchHistory history(state_, this);
  history.Form_Load();
  history.exec();
}

void frmFile::cmdAmex_Click() {
  const std::string name = ChooseAmexBatchFile(state_, LocalCreditSetup_, this);
  // The list and its names change together, and only when there is a file.
  if (name.empty()) return;
  lstFiles_->clear();
  ListedFiles_.assign({"", name});
  lstFiles_->addItem(Local(name));
  lstFiles_->setCurrentRow(0);
  cmdSend_->setEnabled(true);
}

void frmFile::cmdSend_Click() {
  // They come back when the user selects a file again.
  cmdDisplay_->setEnabled(false);
  cmdSend_->setEnabled(false);
  cmdReport_->setEnabled(false);
  if (ResolveInterruptedVoidsInFolder(this, state_.card_data(), state_.ProductPath)) SendSettlementRequest(state_, this);
}

void frmFile::cmdArchive_Click() {
  AmexArchiveViewers viewers;
  viewers.display = [this](const std::string& path, QWidget* owner) {
    frmBatchDetails details(state_, owner);
    details.LoadBatchData(path);
  };
  viewers.batch_report = [this](QWidget* owner) { ShowAmexReportModal(state_, owner); };
  frmAmexArchive archive(state_, std::move(viewers), this);
  archive.Form_Load();
  archive.exec();
  // The archive's selection left its own batch and processor in the run
  // state, where this window's Batch Report would read them.
  SelectAgain();
}

void frmFile::MnAbout_Click() {
  corvane::frmAbout about(this);
  about.Form_Load();
  about.exec();
}

void frmFile::MnChange_Click() {
  frmDirectory dialog(state_, this);
  dialog.exec();
  cmdENC_Click();
}

void frmFile::MnExit_Click() {
  close();
  QCoreApplication::exit(0);
}

}  // namespace pellmark
