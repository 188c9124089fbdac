// Window placement of Skelmet's dialogs, in twips as the window system
// reports them for windows.
#ifndef PELLMARK_EXPORTER_WINDOW_UTIL_H_
#define PELLMARK_EXPORTER_WINDOW_UTIL_H_

class QWidget;

namespace pellmark {

// Moves `child` so that its middle lies on the middle of `parent` (outer
// frames, in twips); the child may end up partly off the screen.
void CenterOverForm(const QWidget* parent, QWidget* child);

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_WINDOW_UTIL_H_
