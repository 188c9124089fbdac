/*
 * Tests that Exist returns -1 only for an existing regular file, giving 0 for a missing name or a
 * directory. It also checks that Encrypt2 keeps the length, gives only printable characters, is
 * undone by a second identical call and depends on its key.
 */
#include "platform/veve32.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace pellmark {
namespace {

TEST(Veve32Test, ExistIsMinusOneForFilesOnly) {
  testing::TempDir dir;
  EXPECT_EQ(Exist(dir.Write("a", "x")), -1);
  EXPECT_EQ(Exist(dir.File("b")), 0);
  EXPECT_EQ(Exist(dir.path()), 0);
}

TEST(Veve32Test, Encrypt2IsAPrintableInvolution) {
  // The empty key is included because the position term alone still changes the text.
  for (std::string key : {"", "k", "SettlePass phrase"}) {
    std::string original = "Secret pw ~!";
    std::string text = original;
    Encrypt2(text, key);
    EXPECT_NE(text, original);
    EXPECT_EQ(text.size(), original.size());
    for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7e);
    Encrypt2(text, key);
    EXPECT_EQ(text, original);
  }
  std::string a = "password", b = "password";
  Encrypt2(a, "one");
  Encrypt2(b, "two");
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pellmark
