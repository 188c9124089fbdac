// A throw-away installation whose card-data protection is started: for the
// tests of code that enciphers or deciphers. Header only, as it reaches the
// settlement core, which testing_core does not link.
#ifndef PELLMARK_TESTING_KEYED_INSTALL_H_
#define PELLMARK_TESTING_KEYED_INSTALL_H_

#include <gtest/gtest.h>

#include <string>

#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "testing/product_folder.h"

namespace pellmark::testing {

// How much of the card-data protection InstallKeyed starts.
enum class KeyedStart {
  kProgram,   // as the program starts it: InitEncryption(state), which also
              // makes the shared processor setup object
  kCardData,  // only state.card_data() keyed
};

// folder.Install(key_count), then `state`'s card-data protection started
// with the store's current key (made after the store, so that it reads the
// store's public key); the failure says which step failed.
inline ::testing::AssertionResult InstallKeyed(const ProductFolder& folder, RunState& state, int key_count = 1,
                                               KeyedStart start = KeyedStart::kProgram) {
  if (!folder.Install(key_count)) return ::testing::AssertionFailure() << "no key store was issued";
  const std::string message =
      start == KeyedStart::kProgram ? InitEncryption(state) : InitEncryption(state.card_data());
  if (!message.empty()) return ::testing::AssertionFailure() << message;
  return ::testing::AssertionSuccess();
}

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_KEYED_INSTALL_H_
