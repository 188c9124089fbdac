// Window-side procedures shared by the windows of both programs.
#ifndef PELLMARK_UI_SHARED_PROCEDURES_H_
#define PELLMARK_UI_SHARED_PROCEDURES_H_

#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

class QLineEdit;
class QWidget;

namespace pellmark {

// Keeps the windows alive (pending events run, other commands included) until
// `Seconds` have passed on a steady clock, so a change of the time of day,
// midnight included, does not stretch or cut the wait. All calls share one
// start time: a pause begun inside another restarts the outer one's count.
// Returns early when the application is quitting.
void Pause(float Seconds);

// Seam for tests: the clock Pause reads. An empty function restores the
// steady clock.
void SetPauseClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock);

// Moves `window` so that its middle lies in the middle of its screen, without
// changing its size (a window larger than the screen gets negative coordinates).
// A window not shown yet is placed with the frame it will get (FrameExtent).
void CenterForm(QWidget* window);

// What the window frame adds to `window`'s width and height. A window not
// shown yet has no frame; the desktop will give it what it gave the windows
// it shows.
QSize FrameExtent(const QWidget* window);

// True when `window` is one of the application's top-level windows.
bool IsFormLoaded(const QWidget* window);

// Selects the whole text of `box`.
void SelectAllText(QLineEdit* box);

// True when `name` may be joined to a folder (IsBaseName); otherwise shows
// the error that refuses it, over `parent`, and returns false.
bool CheckBaseName(QWidget* parent, const std::string& name);

// What a program says, before it ends, when HardenProcess failed at start.
inline constexpr char kHardeningFailedText[] =
    "This program could not keep its memory from being written to disk, where keys and card numbers "
    "could be read. It will now close.";

// When `hardened` (HardenProcess's result) is false, shows
// kHardeningFailedText in a critical box titled `title`; the caller then
// ends the program rather than hold secrets a crash could write out.
// Returns `hardened`.
bool ReportHardening(bool hardened, const QString& title);

// Asks for a folder with `Title` as prompt, starting in `start` when given:
// its path, or "" when the user cancels.
QString BrowseForFolder(QWidget* owner, const QString& Title, const QString& start = {});

}  // namespace pellmark

#endif  // PELLMARK_UI_SHARED_PROCEDURES_H_
