/*
 * Wraps the key store issuer so that its failure becomes a test failure carrying the issuer's
 * error text.
 */
#include "testing/key_store_builder.h"

#include <gtest/gtest.h>

#include "keystore/key_store_issuer.h"

namespace pellmark::testing {

bool IssueKeyStore(const std::string& windows_dir, int key_count) {
  std::string error;
  bool ok = pellmark::IssueKeyStore(windows_dir, key_count, &error);
  if (!ok) ADD_FAILURE() << "issuing a key store failed: " << error;
  return ok;
}

}  // namespace pellmark::testing
