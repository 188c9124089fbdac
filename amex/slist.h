// "Select Merchant Number": the terminal chooser of the AMEX Files command,
// and the part of that command which finds the chosen terminal's live Amex
// batch file.
//
// The chooser's result travels through the run state: SelectedTerminal is
// 0 after Cancel (the close box and Escape count as Cancel) and the chosen
// terminal (1-based) after OK, which also hands the run a freshly loaded
// gCreditSetup for that terminal.
#ifndef PELLMARK_AMEX_SLIST_H_
#define PELLMARK_AMEX_SLIST_H_

#include <QDialog>

#include <memory>
#include <string>

#include "settlement/run_state.h"

class QLabel;
class QListWidget;
class QTabBar;

namespace pellmark {

class Slist : public QDialog {
  Q_OBJECT

 public:
  // `state` must outlive the dialog.
  explicit Slist(RunState& state, QWidget* parent = nullptr);

  // Lists the merchant numbers and preselects SelectedTerminal's row.
  void Form_Load();
  void ListOk_Click();
  void ListCancel_Click();
  void TIDList_Click();
  void TIDList_DblClick();
  // Only the Enter key (13) does anything: it takes the row and presses OK.
  void TIDList_KeyPress(int KeyAscii);
  void TabStrip1_Click() {}

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The selected row (0-based), -1 when none is.
  int SelectedRow() const;
  std::string MerchantNumberAt(int terminal) const;

  RunState& state_;
  QTabBar* TabStrip1_ = nullptr;
  QListWidget* TIDList_ = nullptr;
  QLabel* SettleTID_ = nullptr;
  bool unloading_ = false;
};

// The AMEX Files command up to the point where the main window lists the
// file: reads the product folder afresh, replaces `local_setup` with a new
// processor setup object, lets the user choose a terminal (when there are
// any) and loads its Amex settlement record. Returns the live batch file's
// name inside ProductPath, or "" when the command ends here: the chooser was
// cancelled (SelectedTerminal keeps its earlier value) or there is no
// transaction to send ("No Transactions Available!" has been shown).
std::string ChooseAmexBatchFile(RunState& state, std::shared_ptr<TlrCreditSetup>& local_setup,
                                QWidget* parent);

}  // namespace pellmark

#endif  // PELLMARK_AMEX_SLIST_H_
