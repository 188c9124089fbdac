/*
 * Builds the "Select Merchant Number" dialog and the AMEX Files step that leads to the chosen
 * terminal's live Amex batch file. ChooseAmexBatchFile refreshes the product folder, the setup
 * object and the terminal count, runs Slist modally, then loads the terminal's Amex settlement
 * record and checks its file. The dialog talks to its caller only through RunState: Form_Load
 * reads MerchantNumbers and SelectedTerminal, OK writes SelectedTerminal and a loaded
 * gCreditSetup, and reject writes 0, which the caller reads as cancel. Form_Load must run before
 * exec, since the constructor leaves the list empty.
 */
#include "amex/slist.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include <filesystem>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/vb.h"
#include "platform/veve32.h"
#include "settlement/settings.h"
#include "settlement/terminal_file.h"
#include "ui/designed_controls.h"
#include "ui/message_box.h"
#include "ui/record_text.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

// Length of one Amex batch record; only whole records count, so a 399-byte file holds 399 / 200 =
// 1 record and is listed, while a 199-byte one holds 0 and is not.
constexpr int kAmexRecordLength = 200;
// Carriage-return code that TIDList_KeyPress acts on; eventFilter turns both Qt Return and Enter
// into it.
constexpr int kEnterKey = 13;


}  // namespace

Slist::Slist(RunState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("Slist");
  setWindowTitle("Select Merchant Number");
  setModal(true);
  UseDesignedFont(this);
  setFixedSize(TwipsToPixels(3960), TwipsToPixels(3720));

  TabStrip1_ = new QTabBar(this);
  TabStrip1_->setObjectName("TabStrip1");
  TabStrip1_->setGeometry(TwipsRect(120, 120, 3720, 360));
  QGroupBox* frame = AddFrame(this, "Frame1", "", {120, 480, 3720, 2280});
  TIDList_ = new QListWidget(frame);
  TIDList_->setObjectName("TIDList");
  TIDList_->setGeometry(TwipsRect(120, 120, 3480, 1620));
  AddLabel(frame, "sivbLB1", "Merchant #:", {120, 1860, 1080, 255});
  SettleTID_ = AddValueLabel(frame, "SettleTID", {1260, 1830, 2340, 285});
  QPushButton* ok = AddButton(this, "ListOk", "&OK", {720, 3000, 1215, 375});
  QPushButton* cancel = AddButton(this, "ListCancel", "&Cancel", {2040, 3000, 1215, 375});

  connect(ok, &QPushButton::clicked, this, &Slist::ListOk_Click);
  connect(cancel, &QPushButton::clicked, this, &Slist::ListCancel_Click);
  connect(TabStrip1_, &QTabBar::tabBarClicked, this, &Slist::TabStrip1_Click);
  // A row chosen by mouse or arrow keys, or set from code, counts as a click;
  // a row that merely has the focus (Tab into the list) is no choice.
  connect(TIDList_, &QListWidget::itemSelectionChanged, this, &Slist::TIDList_Click);
  connect(TIDList_, &QListWidget::itemDoubleClicked, this, &Slist::TIDList_DblClick);
  TIDList_->installEventFilter(this);
}

int Slist::SelectedRow() const {
  const QList<QListWidgetItem*> selected = TIDList_->selectedItems();
  return selected.isEmpty() ? -1 : TIDList_->row(selected.first());
}

// Terminals are 1-based positions in MerchantNumbers; 0, negatives and anything past the end give
// "", so a missing selection (row -1 plus 1) blanks the label instead of indexing out of range.
std::string Slist::MerchantNumberAt(int terminal) const {
  if (terminal < 0 || static_cast<size_t>(terminal) >= state_.MerchantNumbers.size()) return "";
  return state_.MerchantNumbers[static_cast<size_t>(terminal)];
}

void Slist::Form_Load() {
  TIDList_->clear();
  // The tables may hold fewer terminals than a fresh count when the terminal
  // file grew since start-up.
  const int highest = static_cast<int>(state_.MerchantNumbers.size()) - 1;
  // Row r shows terminal r + 1; with TerminalCount 5 but only three table entries (highest 2), the
  // rows end at terminal 2.
  const int rows = std::min(state_.TerminalCount, highest);
  for (int t = 1; t <= rows; ++t) TIDList_->addItem(FromRecordText(MerchantNumberAt(t)));

  while (TabStrip1_->count() > 0) TabStrip1_->removeTab(0);
  // TIDList_Click acts only while this single tab, index 0, is current.
  const int tab = TabStrip1_->addTab("&Credit");
  TabStrip1_->setTabData(tab, QStringLiteral("Credit"));

  const int selected = state_.SelectedTerminal;
  if (selected >= 1 && selected <= highest) {
    SettleTID_->setText(FromRecordText(MerchantNumberAt(selected)));
    // Preselection is skipped when the terminal lies past the rows listed, e.g. SelectedTerminal 4
    // with TerminalCount 2; the label still shows its number.
    if (selected - 1 < TIDList_->count()) TIDList_->setCurrentRow(selected - 1);
  } else {
    SettleTID_->setText("");
    TIDList_->setCurrentRow(-1);
  }
  // Arrows and Enter work on the list from the start.
  TIDList_->setFocus();
}

void Slist::TIDList_Click() {
  if (TabStrip1_->currentIndex() != 0) return;
  // No selected row gives terminal 0, which MerchantNumberAt turns into an empty label.
  SettleTID_->setText(FromRecordText(MerchantNumberAt(SelectedRow() + 1)));
}

void Slist::TIDList_DblClick() { ListOk_Click(); }

void Slist::TIDList_KeyPress(int KeyAscii) {
  if (KeyAscii != kEnterKey) return;
  SettleTID_->setText(FromRecordText(MerchantNumberAt(SelectedRow() + 1)));
  ListOk_Click();
}

bool Slist::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TIDList_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Consuming the key here keeps Enter from also reaching the list; every other key goes on to
    // the default handling.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TIDList_KeyPress(kEnterKey);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Slist::ListOk_Click() {
  // The shared object is replaced even when no row is chosen.
  state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
  // With no row selected this is 0, the same value reject leaves, so the chooser stays open after
  // the error instead of returning a terminal.
  state_.SelectedTerminal = SelectedRow() + 1;
  if (state_.SelectedTerminal == 0) {
    QApplication::beep();
    MessageBox::plain(this, "Error", "Must Select Number to Process");
    return;
  }
  state_.gCreditSetup->setIndex(static_cast<int16_t>(state_.SelectedTerminal));
  state_.gCreditSetup->Load();
  accept();
}

void Slist::ListCancel_Click() { reject(); }

// Cancel, Escape and the close box all leave the chooser without a terminal.
void Slist::reject() {
  // 0 is the cancel signal ChooseAmexBatchFile checks after exec.
  state_.SelectedTerminal = 0;
  QDialog::reject();
}

std::string ChooseAmexBatchFile(RunState& state, std::shared_ptr<TlrCreditSetup>& local_setup,
                                QWidget* parent) {
  state.ProductPath = ProductFolderSetting();
  local_setup = std::make_shared<TlrCreditSetup>(state);
  // With no terminals counted the chooser is skipped and the earlier SelectedTerminal is used as
  // it stands.
  state.TerminalCount = CountTerminals(state);

  if (state.TerminalCount > 0) {
    // reject sets SelectedTerminal to 0, so the earlier choice is saved here to be put back on
    // cancel.
    const int32_t kept = state.SelectedTerminal;
    Slist chooser(state, parent);
    chooser.Form_Load();
    CenterForm(&chooser);
    chooser.exec();
    if (state.SelectedTerminal == 0) {
      state.SelectedTerminal = kept;
      return "";
    }
  }

  // The settlement record comes from the new local_setup, not from the gCreditSetup that OK
  // replaced.
  std::shared_ptr<TlrAmexSettleSetup> settle = local_setup->TlrAmexSettleSetup();
  settle->setIndex(static_cast<int16_t>(state.SelectedTerminal));
  settle->Load();
  const std::string name = Trim(settle->SettlementFileName());
  // The record names a file in the product folder and nothing else.
  if (!name.empty() && !CheckBaseName(parent, name)) return "";
  // An empty name gives no path, and the check below then reports no transactions.
  const std::string path = name.empty() ? "" : ResolveInFolder(state.ProductPath, name);

  bool listed = !name.empty() && Exist(path) != 0;
  if (listed) {
    // Only whole records count; an unreadable size counts as none.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    listed = !error && size / kAmexRecordLength > 0;
  }
  if (!listed) {
    QApplication::beep();
    MessageBox::plain(parent, "Problem", "No Transactions Available!");
    return "";
  }
  // Only the file name is returned; the caller finds it inside ProductPath.
  return std::filesystem::path(path).filename().string();
}

}  // namespace pellmark
