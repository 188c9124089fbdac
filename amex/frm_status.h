// "Status": the small modeless window in which both Amex sends show their
// progress, and the settlement request that asks the payment product, which
// runs beside us, to settle the chosen terminal's Amex batch (the exchange
// itself is in amex/core/settle_request.h).
#ifndef PELLMARK_AMEX_FRM_STATUS_H_
#define PELLMARK_AMEX_FRM_STATUS_H_

#include <QWidget>

#include <string>
#include <string_view>

#include "amex/core/settle_request.h"
#include "settlement/run_state.h"

class QLabel;
class QPushButton;

namespace pellmark {

class frmStatus : public QWidget {
  Q_OBJECT

 public:
  // The one status window of the program: the one already open, or a new
  // one (Form_Load run), kept above the window of `owner` (when given). An
  // open one that another window showed moves above this one, unless a
  // settlement request still waits in it. Closing the window deletes it, so
  // the next use starts from its design captions.
  static frmStatus* Load(QWidget* owner);

  void Form_Load();
  void cmdClose_Click();

  QLabel* lblStatus() const { return lblStatus_; }
  QPushButton* cmdClose() const { return cmdClose_; }

  // True while a settlement request waits for its answer on this window.
  bool Waiting() const { return waiting_; }
  void setWaiting(bool waiting) { waiting_ = waiting; }
  // True once the window has been closed (it is deleted soon after).
  bool Closed() const { return closed_; }

 protected:
  // While Close is disabled the close box does nothing either: a waiting
  // send keeps its window.
  void closeEvent(QCloseEvent* event) override;
  // Once the result is shown, Enter and Escape close the window as Close does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  explicit frmStatus(QWidget* owner);

  QLabel* lblStatus_ = nullptr;
  QPushButton* cmdClose_ = nullptr;
  bool waiting_ = false;
  bool closed_ = false;
};

// How a settlement request ended, for callers and tests; the window shows it.
enum class SettleRequestOutcome {
  kAnswered,        // the AUTH_CODE text is in the status window
  kAlreadyWaiting,  // another request is still waiting: refused
  kStaleAnswer,     // an earlier "User1.oux" could not be removed: not sent
  kNotWritten,      // "User1.inx" could not be written
  kAnswerUnusable,  // "User1.oux" could not be read or holds no AUTH_CODE
  kQuit,            // the program is ending, or the window that asked was closed
};

// Sends the request for state.SelectedTerminal (reading the product folder
// afresh), shows progress in the status window of `owner` and waits, without
// a time limit, until an answer written since the request appears. Answers
// left from before (in any letter case) are removed first; while one
// remains the request is not sent. The window's Close button is enabled
// again on every way out. Runs on the window thread, handing control
// to the window system during each pause.
SettleRequestOutcome SendSettlementRequest(RunState& state, QWidget* owner);

}  // namespace pellmark

#endif  // PELLMARK_AMEX_FRM_STATUS_H_
