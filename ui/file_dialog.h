// The one way windows ask the user for a folder or a file. Tests queue the
// answers (an empty text is a cancel) so windows run headless.
#ifndef PELLMARK_UI_FILE_DIALOG_H_
#define PELLMARK_UI_FILE_DIALOG_H_

#include <QString>

class QWidget;

namespace pellmark {

class FileDialog {
 public:
  // The chosen folder, or an empty text when the user cancels.
  static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});
  // The chosen file, or an empty text when the user cancels.
  static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                 const QString& filter = {});
  // `default_suffix` (without the dot) is added to a name typed without
  // one before the dialog asks whether to replace an existing file.
  static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                 const QString& filter = {}, const QString& default_suffix = {});

  // Testing: the next call returns `answer` instead of showing a dialog.
  static void setNextAnswer(const QString& answer);
  // Testing: true while an answer is queued and no dialog has taken it.
  static bool hasPendingAnswer();
  // Testing: the caption of the last dialog asked for.
  static QString lastCaption();
  // Testing: the folder the last dialog asked for would have started in.
  static QString lastDirectory();
};

}  // namespace pellmark

#endif  // PELLMARK_UI_FILE_DIALOG_H_
