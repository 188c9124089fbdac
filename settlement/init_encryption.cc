/*
 * Readies card-data protection: the CardData form loads the key through the key manager, makes the
 * index the manager reports the active one and keys the shared cipher with that key. The RunState
 * form first builds the shared credit setup and its two Amex parts, so they exist whatever the key
 * outcome.
 */
#include "settlement/init_encryption.h"

#include "platform/folders.h"

namespace pellmark {

std::string InitEncryption(CardData& card_data) {
  clsKeyManager& keys = card_data.gKeyManager();
  clsEncrypt& cipher = card_data.gEncrypt();
  keys.setKeyPath(SystemDirectory());
  int32_t status = keys.LoadKey(0);
  switch (status) {
    case clsKeyManager::kOk: break;
    case clsKeyManager::kKeyInvalid: return "Key Validation Failed.";
    case clsKeyManager::kKeyStoreInvalid: return "Key Store Validation Failed.";
    default: return "Key Load Failed.";
  }
  keys.setActiveKeyIndex(keys.KeyIndex());

  cipher.ClearKeys();
  cipher.setCipherType(1);
  cipher.setPassPhrase(keys.Key());
  // An empty string is success; every InitCipher status other than kOk gives the same message.
  if (cipher.InitCipher() != clsEncrypt::kOk) return "Failed To Create Encryption Object.";
  return std::string();
}

std::string InitEncryption(RunState& state) {
  state.gCreditSetup = std::make_shared<TlrCreditSetup>(state);
  state.gCreditSetup->TlrAmexDialSetup();
  state.gCreditSetup->TlrAmexSettleSetup();
  return InitEncryption(state.card_data());
}

}  // namespace pellmark
