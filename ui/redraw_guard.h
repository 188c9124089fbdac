// Suspends a widget's redrawing while a bulk change runs, so a grid does not
// repaint once per row; redrawing resumes when the guard goes away.
#ifndef PELLMARK_UI_REDRAW_GUARD_H_
#define PELLMARK_UI_REDRAW_GUARD_H_

#include <QWidget>

namespace pellmark {

class RedrawGuard {
 public:
  explicit RedrawGuard(QWidget* widget) : widget_(widget), was_enabled_(widget->updatesEnabled()) {
    widget_->setUpdatesEnabled(false);
  }
  ~RedrawGuard() { widget_->setUpdatesEnabled(was_enabled_); }
  RedrawGuard(const RedrawGuard&) = delete;
  RedrawGuard& operator=(const RedrawGuard&) = delete;

 private:
  QWidget* const widget_;
  const bool was_enabled_;
};

}  // namespace pellmark

#endif  // PELLMARK_UI_REDRAW_GUARD_H_
