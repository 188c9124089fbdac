// Readies Corvane's card-data protection for the run: points the key manager
// at the key store in the system folder, loads the store's current key, makes
// it the active key and keys the shared cipher with it.
#ifndef PELLMARK_SETTLEMENT_INIT_ENCRYPTION_H_
#define PELLMARK_SETTLEMENT_INIT_ENCRYPTION_H_

#include <string>

#include "cardprotect/card_data.h"
#include "settlement/run_state.h"

namespace pellmark {

// Title of the critical message box that shows InitEncryption's message.
inline constexpr char kEncryptionErrorTitle[] = "Encryption Error";
// The message under that title when an Amex file cannot be put to rest
// enciphered and is left as it lies.
inline constexpr char kUnableToEncryptFile[] = "Unable to encrypt settlement file.";

// Returns the message the window shows in a critical box titled
// kEncryptionErrorTitle ("Key Load Failed.", "Key Validation Failed.",
// "Key Store Validation Failed." or "Failed To Create Encryption Object."),
// or "" when everything is ready. Never fails otherwise: after a key failure
// the active key stays unset and the cipher unkeyed, and later card-field
// reads try the load again.
std::string InitEncryption(CardData& card_data);

// The start-up form: also creates the shared processor setup object
// `state.gCreditSetup` with its two Amex sub-objects (none of them loaded),
// whatever the key outcome, and keys `state.card_data()`.
std::string InitEncryption(RunState& state);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_INIT_ENCRYPTION_H_
