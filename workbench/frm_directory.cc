/*
 * A dialog for choosing a folder and saving it as the "Path" setting. The box starts with the run
 * state's ProductPath, and Browse can refill it from a folder chooser. OK trims the text, adds a
 * trailing slash, writes it, warns if no such folder exists, asks for a restart and closes. Cancel
 * reloads ProductPath from the stored setting. OK leaves ProductPath itself unchanged.
 */
#include "workbench/frm_directory.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "platform/file_ops.h"
#include "settlement/settings.h"
#include "ui/message_box.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// Adds a slash only when one is missing: "C:/data" becomes "C:/data/", and "C:/data/" stays as it
// is.
QString WithTrailingSeparator(QString folder) {
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}

// The button belongs to `parent` and takes its place in `layout`; an ampersand in the caption
// marks its shortcut key.
QPushButton* AddButton(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  layout->addWidget(button);
  return button;
}

}  // namespace

frmDirectory::frmDirectory(RunState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName("frmDirectory");
  setWindowTitle("Change Directory");

  auto* select = new QGroupBox("Select new Directory", this);
  auto* select_layout = new QHBoxLayout(select);
  txtDirectory_ = new QLineEdit(select);
  txtDirectory_->setObjectName("txtDirectory");
  txtDirectory_->setMinimumWidth(TwipsToPixels(4500));
  select_layout->addWidget(txtDirectory_);
  QPushButton* browse = AddButton(select, select_layout, "cmdBrowse", "&Browse");
  browse->setToolTip("Browse for new directory");
  // Enter in the folder box means OK, never Browse.
  browse->setAutoDefault(false);

  auto* buttons = new QGroupBox(this);
  auto* buttons_layout = new QHBoxLayout(buttons);
  buttons_layout->addStretch();
  QPushButton* ok = AddButton(buttons, buttons_layout, "cmdOK", "&OK");
  QPushButton* cancel = AddButton(buttons, buttons_layout, "cmdCancel", "&Cancel");
  ok->setDefault(true);
  cancel->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(select);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &frmDirectory::cmdBrowse_Click);
  connect(ok, &QPushButton::clicked, this, &frmDirectory::cmdOK_Click);
  connect(cancel, &QPushButton::clicked, this, &frmDirectory::cmdCancel_Click);

  // Uses the local 8-bit encoding, the same one cmdOK_Click uses when it writes the setting back.
  txtDirectory_->setText(QString::fromLocal8Bit(state_.ProductPath.c_str()));
  adjustSize();
  // The folder shows whole when the dialog opens.
  FitTextBoxToScreen(txtDirectory_);
  // A second layout pass, so the dialog takes on the box's fitted width before CenterForm places
  // it.
  adjustSize();
  CenterForm(this);
}

void frmDirectory::cmdBrowse_Click() {
  // An empty result leaves the box as it was.
  QString folder = BrowseForFolder(this, "Choose Folder to Browse", txtDirectory_->text().trimmed());
  if (!folder.isEmpty()) txtDirectory_->setText(WithTrailingSeparator(folder));
}

void frmDirectory::cmdOK_Click() {
  QString folder = txtDirectory_->text().trimmed();
  // An empty folder would point the program at the current directory; keep
  // the dialog open instead.
  if (folder.isEmpty()) return;
  folder = WithTrailingSeparator(folder);
  // The box shows exactly the text that is about to be stored.
  txtDirectory_->setText(folder);
  // When the write fails, `error` carries the code for the message and the dialog stays open.
  if (int error = 0; !WriteIniSetting("Path", folder.toLocal8Bit().toStdString(), &error)) {
    MessageBox::critical(this, "Attention!",
                         QString::fromStdString("The new directory was not saved: " + FileErrorDescription(error) + "."));
    return;
  }
  // Stored all the same, but an empty list and empty history would
  // otherwise be all the clerk saw of the mistake.
  if (std::error_code error; !std::filesystem::is_directory(folder.toLocal8Bit().toStdString(), error)) {
    MessageBox::exclamation(this, "Attention!",
                            "The folder " + folder +
                                " does not exist. No batch files or settlement history can be found there until it "
                                "is created.");
  }
  // Shown after every successful save, whether or not the folder exists.
  MessageBox::critical(this, "Encryption Status",
                       "You must restart the Pellmark Utility in order for changes to take effect.");
  accept();
}

void frmDirectory::cmdCancel_Click() {
  // Undoes nothing on disk: the setting is only read here, never written.
  state_.ProductPath = GetIniSetting("Path");
  reject();
}

}  // namespace pellmark
