/*
 * Checks that CompactString goes by length and not by NUL, and that assigning an empty text
 * empties it again.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/CompactString.h"

namespace vel {
namespace {

TEST(CompactStringTest, KeepsEveryByteAndIsEmptyOnlyWithout) {
  CompactString s;
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s.c_str(), "");

  const std::string withNul("a\0b", 3);  // a hostile link target may hold a NUL
  s = withNul;
  EXPECT_FALSE(s.empty());
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.str(), withNul);

  // The copy must keep its bytes after the source changes.
  CompactString copy = s;
  s = "other";
  EXPECT_EQ(copy.str(), withNul);
  EXPECT_TRUE(s == "other");

  s = "";
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.size(), 0u);
}

}  // namespace
}  // namespace vel
