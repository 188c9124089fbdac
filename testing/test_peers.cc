/*
 * Turns a missing outside program into a gtest skip, or a failure when PELLMARK_REQUIRE_PEERS is
 * set and not empty.
 */
#include "testing/test_peers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pellmark::testing {
namespace {

void SkipOrFail(const std::string& missing) {
  const char* required = std::getenv("PELLMARK_REQUIRE_PEERS");
  // GTEST_FAIL and GTEST_SKIP return only from this function, which is why PeerPresent returns
  // false for its caller to stop.
  if (required != nullptr && *required != '\0') GTEST_FAIL() << missing;
  GTEST_SKIP() << missing;
}

}  // namespace

bool PeerPresent(const std::string& missing) {
  if (missing.empty()) return true;
  SkipOrFail(missing);
  return false;
}

}  // namespace pellmark::testing
