// Resolving an interrupted void (settlement/void_journal.h) before a window
// reads a batch, telling the user, with the batch named, when it cannot be
// resolved now: the command that met it then does nothing.
#ifndef PELLMARK_UI_VOID_RECOVERY_H_
#define PELLMARK_UI_VOID_RECOVERY_H_

#include <string>

class QWidget;

namespace pellmark {

class CardData;

// True when the batch file at `batch_path` may be read: it had no journal,
// or its journal was resolved.
bool ResolveInterruptedVoidFor(QWidget* parent, CardData& card_data, const std::string& batch_path);
// The same for every batch of `folder`.
bool ResolveInterruptedVoidsInFolder(QWidget* parent, CardData& card_data, const std::string& folder);

}  // namespace pellmark

#endif  // PELLMARK_UI_VOID_RECOVERY_H_
