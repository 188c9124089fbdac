/*
 * Wraps the journal resolution so windows get a yes or no answer. When a void cannot be resolved,
 * the user is told why with the batch path named.
 */
#include "ui/void_recovery.h"

#include "platform/file_ops.h"
#include "settlement/void_journal.h"
#include "ui/message_box.h"
#include "ui/record_text.h"

namespace pellmark {
namespace {

// Builds the reason from the database error when there is one, and otherwise from the file error.
// A file that is already open gets its own wording.
bool Told(QWidget* parent, const VoidResolution& resolution) {
  if (resolution.ok()) return true;
  std::string reason = resolution.db_error.description;
  // A database error that is ok means the failure lies with the batch file.
  if (resolution.db_error.ok()) {
    reason = resolution.file_error == kVbFileAlreadyOpen
                 ? "another program is using it"
                 : FileErrorReason(resolution.batch_path, resolution.file_error);
  }
  MessageBox::critical(parent, "Batch File Error",
                       FromRecordText("A void of " + resolution.batch_path +
                                      " was interrupted and cannot be completed now: " + reason +
                                      ".\nThe batch was not opened; try again later."));
  return false;
}

}  // namespace

bool ResolveInterruptedVoidFor(QWidget* parent, CardData& card_data, const std::string& batch_path) {
  return Told(parent, ResolveInterruptedVoid(batch_path, &card_data));
}

bool ResolveInterruptedVoidsInFolder(QWidget* parent, CardData& card_data, const std::string& folder) {
  return Told(parent, ResolveInterruptedVoidsIn(folder, &card_data));
}

}  // namespace pellmark
