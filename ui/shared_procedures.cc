/*
 * Window helpers. Pause waits on a replaceable clock while running short nested event loops.
 * CenterForm places a window using FrameExtent's estimate of its frame. The rest wrap a line edit
 * selection, the top-level window list, the folder dialog and two error boxes.
 */
#include "ui/shared_procedures.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/file_ops.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/record_text.h"

namespace pellmark {
namespace {

std::function<std::chrono::steady_clock::time_point()> g_pause_clock;
std::chrono::steady_clock::time_point g_pause_start;

std::chrono::steady_clock::time_point PauseNow() {
  return g_pause_clock ? g_pause_clock() : std::chrono::steady_clock::now();
}

}  // namespace

void Pause(float Seconds) {
  using namespace std::chrono;
  g_pause_start = PauseNow();
  // Seconds becomes steady-clock ticks; 0.5 becomes 500 ms, while zero or a negative value skips
  // the loop and returns at once.
  const auto wanted = duration_cast<steady_clock::duration>(duration<float>(Seconds));
  while (PauseNow() - g_pause_start < wanted) {
    if (QCoreApplication::closingDown() || QCoreApplication::instance() == nullptr) return;
    // Runs events as they arrive and sleeps between them: no busy spin.
    QEventLoop loop;
    // Each loop ends after at most 50 ms, so Pause rechecks the clock and the quitting state at
    // least that often.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void SetPauseClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock) {
  g_pause_clock = std::move(clock);
}

void CenterForm(QWidget* window) {
  QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // The outer size is centred: an 800x600 window with a 0x30 frame on a 1920x1080 screen at the
  // origin moves to ((1920-800)/2, (1080-630)/2) = (560, 225).
  const QSize size = window->size() + FrameExtent(window);
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

QSize FrameExtent(const QWidget* window) {
  QSize extent = window->frameGeometry().size() - window->size();
  if (window->isVisible()) return extent;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    // For a hidden window, each dimension takes the largest frame growth among visible top-level
    // windows; with none visible, the window's own difference is kept.
    if (other->isVisible()) extent = extent.expandedTo(other->frameGeometry().size() - other->size());
  }
  return extent;
}

bool IsFormLoaded(const QWidget* window) {
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == window) return true;
  }
  return false;
}

void SelectAllText(QLineEdit* box) { box->setSelection(0, static_cast<int>(box->text().size())); }

QString BrowseForFolder(QWidget* owner, const QString& Title, const QString& start) {
  return FileDialog::getExistingDirectory(owner, Title, start);
}

bool CheckBaseName(QWidget* parent, const std::string& name) {
  if (IsBaseName(name)) return true;
  MessageBox::critical(parent, kRefusedFileNameTitle, FromRecordText(RefusedFileNameText(name)));
  return false;
}

bool ReportHardening(bool hardened, const QString& title) {
  if (!hardened) MessageBox::critical(nullptr, title, kHardeningFailedText);
  return hardened;
}

}  // namespace pellmark
