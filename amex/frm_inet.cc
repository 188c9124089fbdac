/*
 * Builds the hidden window's timer, whose tick only pumps events, and resets its fields through
 * Form_Load. Handle gives the window's native id.
 */
#include "amex/frm_inet.h"

#include <QCoreApplication>
#include <QTimer>

namespace pellmark {

frmInet::frmInet(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmInet");
  setWindowTitle("Inet");
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  // Its tick only lets the window system run.
  connect(Timer1_, &QTimer::timeout, this, [] { QCoreApplication::processEvents(); });
  Form_Load();
}

void frmInet::Form_Load() {
  Timer1_->stop();
  // The timer is stopped until some caller starts it.
  Timer1_->setInterval(0);
  TimeOut_ = 0;
  InvalidResponse_ = false;
  RequestSent_ = false;
}

uintptr_t frmInet::Handle() { return static_cast<uintptr_t>(winId()); }

}  // namespace pellmark
