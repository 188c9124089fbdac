// A throw-away installation whose card-data protection is started: for the
// tests of code that enciphers or deciphers. Header only, as it reaches the
// settlement core, which testing_core does not link.
#ifndef PELLMARK_TESTING_KEYED_INSTALL_H_
#define PELLMARK_TESTING_KEYED_INSTALL_H_

#include <gtest/gtest.h>

#include <string>

#include "cardprotect/card_data.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "testing/product_folder.h"

namespace pellmark::testing {

// folder.Install(key_count), then `card_data` keyed with the store's current
// key (InitEncryption); the failure says which step failed.
inline ::testing::AssertionResult InstallKeyed(const ProductFolder& folder, CardData& card_data, int key_count = 1) {
  if (!folder.Install(key_count)) return ::testing::AssertionFailure() << "no key store was issued";
  const std::string message = InitEncryption(card_data);
  if (!message.empty()) return ::testing::AssertionFailure() << message;
  return ::testing::AssertionSuccess();
}

// The same for a run state started as the program starts it (its shared
// processor setup object made), its ProductPath the product folder.
inline ::testing::AssertionResult InstallKeyed(const ProductFolder& folder, RunState& state, int key_count = 1) {
  if (!folder.Install(key_count)) return ::testing::AssertionFailure() << "no key store was issued";
  const std::string message = InitEncryption(state);
  if (!message.empty()) return ::testing::AssertionFailure() << message;
  state.ProductPath = folder.product_dir();
  return ::testing::AssertionSuccess();
}

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_KEYED_INSTALL_H_
