#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <random>
#include <thread>
#include <vector>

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
  // Two- and three-byte forms after the ASCII run, and lone surrogates (a high one
  // at the end, a low one alone) as U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(u"ab\u00E9\u20AC"), "ab\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xDC00) + u"y" + char16_t(0xD83D)),
            "x\xEF\xBF\xBDy\xEF\xBF\xBD");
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

// Names of printable ASCII characters, many alike but for case, punctuation or length.
std::vector<std::u16string> AsciiNames() {
  const std::u16string chars = u" !#$%&'()+,-.0123456789;=@ABCHIXYZ[]^_`abchilxyz{}~";
  std::mt19937 random(17);
  std::vector<std::u16string> names;
  for (int n = 0; n < 3000; ++n) {
    std::u16string name(1 + random() % 10, u' ');
    for (char16_t& ch : name) ch = chars[random() % chars.size()];
    names.push_back(name);
  }
  return names;
}

// In the POSIX locale, names of printable ASCII characters take keys without the
// collator: they must be the collator's keys byte for byte, at every length where
// its runs of common weights take another byte, since they are sorted among the
// keys it makes for other names. Comparisons follow the same order.
TEST(Text, PosixKeysAreTheCollatorsOwn) {
  const char* saved = std::getenv("LC_ALL");
  const std::optional<std::string> savedAll = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  SetCollationFromEnvironment(true);
  UErrorCode status = U_ZERO_ERROR;
  UCollator* posix = ucol_open("en_US_POSIX", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(posix, UCOL_TERTIARY);
  const auto icuKey = [&](const std::u16string& name) {
    std::string key(name.size() * 4 + 16, '\0');
    const int32_t n = ucol_getSortKey(posix, name.data(), int32_t(name.size()), reinterpret_cast<uint8_t*>(key.data()),
                                      int32_t(key.size()));
    key.resize(std::size_t(n > 0 ? n - 1 : 0));
    return key;
  };
  std::vector<std::u16string> names;
  for (char16_t ch = 0x20; ch < 0x7F; ++ch) names.emplace_back(1, ch);
  std::mt19937 random(45);
  for (std::size_t length : {2, 32, 33, 34, 66, 67, 96, 97, 98, 194, 195, 255, 300}) {
    std::u16string name;
    for (std::size_t i = 0; i < length; ++i) name.push_back(char16_t(0x20 + random() % 95));
    names.push_back(name);
  }
  for (const auto& name : names) EXPECT_EQ(CollationKey(name), icuKey(name)) << Utf16ToUtf8(name);
  // Names the collator still orders, among them.
  names.insert(names.end(), {u"\u00E9t\u00E9", u"Z\u00FCrich", u"tab\there", u""});
  for (const auto& a : names)
    for (const auto& b : {names[33], names[65], names[96], names[names.size() - 3]}) {
      const UCollationResult r = ucol_strcoll(posix, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
      EXPECT_EQ(CompareNamesLocale(a, b), r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0)) << Utf16ToUtf8(a);
    }
  ucol_close(posix);
  SetCollationFromEnvironment(false);
  if (savedAll)
    ::setenv("LC_ALL", savedAll->c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

// The fast keys must sort exactly as the collator's keys in every locale, those
// that tailor ASCII letters (cs: the contraction "ch", tr: I and i, da: upper case
// first, en_US_POSIX: code point order) included; names the fast keys cannot
// order (cs: with a "c", da: any) must take the full keys instead.
TEST(Text, FastCollationKeysOrderLikeTheCollator) {
  const std::vector<std::u16string> names = AsciiNames();
  const icu::Locale saved = icu::Locale::getDefault();
  struct Case {
    const char* locale;
    const char16_t* plain;     // a name that takes a fast key
    const char16_t* tailored;  // one that must not (none: every name takes one)
  };
  const Case cases[] = {{"en_US", u"file_01.txt", nullptr}, {"de_DE", u"Daten", nullptr},
                        {"cs_CZ", u"data", u"chata"},       {"tr_TR", u"BIN", nullptr},
                        {"da_DK", nullptr, u"data"},        {"fr_CA", u"a-b", nullptr},
                        {"ja_JP", u"Read me", nullptr},     {"en_US_POSIX", u"Read me", nullptr}};
  for (const Case& c : cases) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(c.locale), status);
    // The collator and the weights are per thread: a new thread takes the locale up.
    std::thread([&] {
      SCOPED_TRACE(c.locale);
      std::string probe;
      if (c.plain) {
        EXPECT_TRUE(AppendFastCollationKey(c.plain, probe));
      }
      if (c.tailored) {
        EXPECT_FALSE(AppendFastCollationKey(c.tailored, probe));
      }
      std::vector<std::string> fast, full;
      std::vector<std::u16string> taken;
      for (const auto& name : names) {
        std::string key;
        if (!AppendFastCollationKey(name, key)) continue;
        taken.push_back(name);
        fast.push_back(key);
        full.push_back(CollationKey(name));
      }
      if (c.plain) {
        EXPECT_GT(taken.size(), names.size() / 4);
      }
      std::vector<std::size_t> byFast(taken.size()), byFull(taken.size());
      std::iota(byFast.begin(), byFast.end(), 0);
      std::iota(byFull.begin(), byFull.end(), 0);
      std::stable_sort(byFast.begin(), byFast.end(), [&](auto a, auto b) { return fast[a] < fast[b]; });
      std::stable_sort(byFull.begin(), byFull.end(), [&](auto a, auto b) { return full[a] < full[b]; });
      EXPECT_EQ(byFast, byFull);
    }).join();
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(saved, status);
}

}  // namespace
}  // namespace vel
