#include "cardprotect/wipe.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_scan.h"

namespace pellmark {
namespace {

// The memory scan that the wiping tests rely on finds a live copy, and none
// once it was wiped and freed.
TEST(WipeTest, AWipedTextLeavesNoCopyForTheMemoryScanToFind) {
  testing::MemoryNeedle needle("378282246310005");
  ASSERT_EQ(needle.CountCopies(), 0u);
  auto* kept = new std::string("378282246310005");
  EXPECT_EQ(needle.CountCopies(), 1u);
  Wipe(*kept);
  delete kept;
  EXPECT_EQ(needle.CountCopies(), 0u);
}

}  // namespace
}  // namespace pellmark
