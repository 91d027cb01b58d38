#include <gtest/gtest.h>

#include "common/Text.h"

namespace vel {
namespace {

TEST(Text, OemCodePageAndUtf8) {
  EXPECT_EQ(OemToUtf8("\x82t\x82"), "\xC3\xA9t\xC3\xA9");  // CP437 0x82 is e-acute
  EXPECT_EQ(OemToUtf16("\x9A"), u"\u00DC");
  SetOemCodePage(866);
  EXPECT_EQ(OemToUtf16("\x80"), u"\u0410");  // Cyrillic A
  SetOemCodePage(437);
  EXPECT_EQ(Utf16ToUtf8(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80"), u"a\U0001F600");
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));
  EXPECT_EQ(Utf8OrOemToUtf16("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(Utf8OrOemToUtf16("caf\x82"), u"caf\u00E9");
}

TEST(Text, CollationKeysOrderLikeTheComparison) {
  const std::u16string names[] = {u"alpha", u"Alpha", u"beta", u"B", u"a10", u"a2", u"\u00E9t\u00E9", u"zeta"};
  for (const auto& a : names)
    for (const auto& b : names) {
      const int byKey = CollationKey(a) < CollationKey(b) ? -1 : (CollationKey(a) == CollationKey(b) ? 0 : 1);
      EXPECT_EQ(byKey, CompareNamesLocale(a, b));
    }
  EXPECT_LT(CompareNamesLocale(u"beta", u"zeta"), 0);
  EXPECT_LT(CompareNamesLocale(u"\u00E9t\u00E9", u"zeta"), 0);
}

}  // namespace
}  // namespace vel
