// "Inet": a window that is never shown. Each archive send makes a fresh one
// and hands its window handle to the dial as the parent of anything the
// dial-up layer might show. It carries nothing else that runs.
#ifndef PELLMARK_AMEX_FRM_INET_H_
#define PELLMARK_AMEX_FRM_INET_H_

#include <QWidget>

#include <cstdint>

class QTimer;

namespace pellmark {

class frmInet : public QWidget {
  Q_OBJECT

 public:
  explicit frmInet(QWidget* parent = nullptr);

  // Disables Timer1 with interval 0; TimeOut 0 and both flags false.
  void Form_Load();

  // A value below 1 is stored as 0. Nothing reads it.
  int32_t TimeOut() const { return TimeOut_; }
  void setTimeOut(int32_t value) { TimeOut_ = value < 1 ? 0 : value; }
  bool InvalidResponse() const { return InvalidResponse_; }
  bool RequestSent() const { return RequestSent_; }

  QTimer* Timer1() const { return Timer1_; }

  // The native handle the dial takes as its parent window (loads the
  // window's handle without showing it).
  uintptr_t Handle();

 private:
  QTimer* Timer1_ = nullptr;
  int32_t TimeOut_ = 0;
  bool InvalidResponse_ = false;
  bool RequestSent_ = false;
};

}  // namespace pellmark

#endif  // PELLMARK_AMEX_FRM_INET_H_
