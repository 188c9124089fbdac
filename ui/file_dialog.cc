/*
 * Sends every folder and file question through Ask. Ask records the caption and starting folder,
 * then either returns a queued test answer once or runs the Qt dialog. The queued answer and the
 * last caption and folder are file-level state shared by all three questions, so one setNextAnswer
 * is taken by whichever question comes next.
 */
#include "ui/file_dialog.h"

#include <QFileDialog>

#include <optional>

namespace pellmark {
namespace {

// An empty optional means nothing is queued, while a queued empty text stands for a cancel.
std::optional<QString> g_next_answer;
QString g_last_caption;
QString g_last_directory;

template <typename Show>
QString Ask(const QString& caption, const QString& dir, Show show) {
  // These are recorded before the queue is checked, so tests see them even though no dialog is
  // shown.
  g_last_caption = caption;
  g_last_directory = dir;
  if (g_next_answer) {
    QString answer = *g_next_answer;
    // The answer is taken once, and the next question shows a dialog unless another answer is
    // queued.
    g_next_answer.reset();
    return answer;
  }
  return show();
}

}  // namespace

QString FileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return Ask(caption, dir, [&] { return QFileDialog::getExistingDirectory(parent, caption, dir); });
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
  return Ask(caption, dir, [&] { return QFileDialog::getOpenFileName(parent, caption, dir, filter); });
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, const QString& default_suffix) {
  return Ask(caption, dir, [&] {
    if (default_suffix.isEmpty()) return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    // The static call has no default suffix, so the overwrite question
    // would be asked for the name as typed rather than the one written.
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    // A cancelled dialog gives an empty text, as the static calls do. Otherwise the first selected
    // file is returned.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  });
}

void FileDialog::setNextAnswer(const QString& answer) { g_next_answer = answer; }
bool FileDialog::hasPendingAnswer() { return g_next_answer.has_value(); }
QString FileDialog::lastCaption() { return g_last_caption; }
QString FileDialog::lastDirectory() { return g_last_directory; }

}  // namespace pellmark
