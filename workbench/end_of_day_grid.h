// TlrTransEndOfDay: the helper behind an end-of-day (batch close) window of
// the payment product. It captions the window's totals for debit or EBT, sets
// up and clears its result grid, and signals a settlement to the product.
// The window is handed in as frmCaller and its controls are found by name:
// the labels BCloseCSLabel2, BCloseLabel1 and BCloseLabel2, and the grid
// flxResult (a QTableWidget).
//
// Every operation returns 0 or the VB error number of what stopped it, and
// changes nothing on the window when it fails: kEodNoCaller without a caller
// window, kEodNoSuchControl when the window lacks a control it needs.
#ifndef PELLMARK_WORKBENCH_END_OF_DAY_GRID_H_
#define PELLMARK_WORKBENCH_END_OF_DAY_GRID_H_

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "settlement/run_state.h"

namespace pellmark {

inline constexpr int kEodSubscriptOutOfRange = 9;
inline constexpr int kEodNoCaller = 91;
inline constexpr int kEodNoSuchControl = 438;

class TlrTransEndOfDay {
 public:
  // `state` must outlive the object.
  explicit TlrTransEndOfDay(const RunState& state) : state_(state) {}
  TlrTransEndOfDay(const TlrTransEndOfDay&) = delete;
  TlrTransEndOfDay& operator=(const TlrTransEndOfDay&) = delete;

  // The caller window; it becomes null when that window goes away.
  QWidget* frmCaller() const { return frmCaller_; }
  void setFrmCaller(QWidget* window) { frmCaller_ = window; }

  // The selected terminal's batch file: ProductPath, its processor code and
  // its number, then ".TLR" ("NOVA3.TLR"). kEodSubscriptOutOfRange when
  // SelectedTerminal has no entry in ProcessorIDs.
  int TerminalBatchFile(std::string* path) const;

  // Makes sure the terminal's batch file exists (an empty one when missing;
  // an existing one keeps its bytes), then writes the product's signal file
  // "SYS.TLR" with the line "1" and deletes it again at once.
  int InitSettle();

  // Captions the totals for debit (Index 0) or EBT (Index 1); any other
  // Index changes nothing.
  int BoptTotalsType_Click(int16_t Index);

  // Five resizable, unsorted columns with their headers and widths.
  int InitGrid();

  // Clears every cell of the grid, headers included; rows and columns stay.
  int ClearGrid();

 private:
  const RunState& state_;
  QPointer<QWidget> frmCaller_;
};

}  // namespace pellmark

#endif  // PELLMARK_WORKBENCH_END_OF_DAY_GRID_H_
