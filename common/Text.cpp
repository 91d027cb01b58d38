#include "common/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace vel {
namespace {

int g_oemCodePage = 437;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// One converter per thread, reopened when the code page changes.
UConverter* OemConverter() {
  thread_local std::unique_ptr<UConverter, ConverterCloser> converter;
  thread_local int openedFor = 0;
  if (!converter || openedFor != g_oemCodePage) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "ibm-" + std::to_string(g_oemCodePage);
    converter.reset(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
      status = U_ZERO_ERROR;
      converter.reset(ucnv_open("ibm-437", &status));
    }
    openedFor = g_oemCodePage;
  }
  return converter.get();
}

icu::Collator* LocaleCollator() {
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (c) c->setStrength(icu::Collator::TERTIARY);
    return c;
  }();
  return collator.get();
}

// Weights of the printable ASCII characters, taken from the locale's collator, for
// sort keys built a character at a time. 0: the character takes no fast key.
struct AsciiWeights {
  std::array<std::uint8_t, 128> primary{};
  std::array<std::uint8_t, 128> tertiary{};
};

constexpr char16_t kFirstFast = 0x20, kEndFast = 0x7F;

bool DefaultAttributes(const icu::Collator& c) {
  UErrorCode status = U_ZERO_ERROR;
  const bool plain = c.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE &&
                     c.getAttribute(UCOL_CASE_FIRST, status) == UCOL_OFF &&
                     c.getAttribute(UCOL_CASE_LEVEL, status) == UCOL_OFF &&
                     c.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_OFF &&
                     c.getAttribute(UCOL_STRENGTH, status) == UCOL_TERTIARY;
  return plain && U_SUCCESS(status);
}

// The printable ASCII characters that start no contraction of printable ASCII
// characters in the locale's tailoring ("ch" in Czech): those the fast keys may
// weigh one at a time. Whatever else could make a character's weight depend on its
// neighbours (an expansion) shows in the check of all short names below.
std::vector<char16_t> ContractionFreeAscii(const icu::Collator& c) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::UnicodeSet> tailored(c.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored) return {};
  std::array<bool, 128> starts{};
  for (icu::UnicodeSetIterator it(*tailored); it.next();) {
    if (!it.isString()) continue;
    const icu::UnicodeString& text = it.getString();
    bool ascii = true;
    for (int32_t i = 0; i < text.length(); ++i) ascii = ascii && text[i] >= kFirstFast && text[i] < kEndFast;
    if (ascii && text.length() > 0) starts[text[0]] = true;
  }
  std::vector<char16_t> chars;
  for (char16_t ch = kFirstFast; ch < kEndFast; ++ch)
    if (!starts[ch]) chars.push_back(ch);
  return chars;
}

// Ranks from the collator: characters ordered by it, a primary rank that grows
// where its primary strength tells two apart, a tertiary rank within each group.
AsciiWeights RankAscii(icu::Collator& c, std::vector<char16_t> chars) {
  AsciiWeights w;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> primary(c.clone());
  if (!primary) return w;
  primary->setStrength(icu::Collator::PRIMARY);
  std::sort(chars.begin(), chars.end(),
            [&](char16_t a, char16_t b) { return c.compare(&a, 1, &b, 1, status) == UCOL_LESS; });
  std::uint8_t rank = 2, tertiary = 2;  // 0 and 1 stay free for "none" and the level separator
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0 && primary->compare(&chars[i - 1], 1, &chars[i], 1, status) != UCOL_EQUAL) {
      ++rank;
      tertiary = 2;
    } else if (i > 0) {
      ++tertiary;
    }
    w.primary[chars[i]] = rank;
    w.tertiary[chars[i]] = tertiary;
  }
  if (U_FAILURE(status)) return {};
  return w;
}

bool AppendAsciiKey(const AsciiWeights& w, std::u16string_view name, std::string& arena) {
  const std::size_t start = arena.size();
  for (char16_t ch : name) {
    if (ch >= 128 || w.primary[ch] == 0) {
      arena.resize(start);
      return false;
    }
    arena.push_back(char(w.primary[ch]));
  }
  arena.push_back('\x01');
  for (char16_t ch : name) arena.push_back(char(w.tertiary[ch]));
  return true;
}

// Every name of one and two of the characters must sort by the fast keys exactly
// as by the collator's own; any difference turns the fast keys off.
bool AgreesWithCollator(icu::Collator& c, const AsciiWeights& w, const std::vector<char16_t>& chars) {
  std::vector<std::u16string> names;
  for (char16_t a : chars) {
    names.emplace_back(1, a);
    for (char16_t b : chars) names.push_back({a, b});
  }
  std::vector<std::string> full(names.size()), fast(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string& n = names[i];
    full[i].resize(n.size() * 8 + 16);
    const int32_t size =
        c.getSortKey(n.data(), int32_t(n.size()), reinterpret_cast<uint8_t*>(full[i].data()), int32_t(full[i].size()));
    if (size <= 0 || std::size_t(size) > full[i].size()) return false;
    full[i].resize(std::size_t(size));
    if (!AppendAsciiKey(w, n, fast[i])) return false;
  }
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return full[a] < full[b]; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t a = order[k - 1], b = order[k];
    if ((full[a] < full[b]) != (fast[a] < fast[b]) || (full[a] == full[b]) != (fast[a] == fast[b])) return false;
  }
  return true;
}

const AsciiWeights& FastWeights() {
  thread_local const AsciiWeights weights = [] {
    icu::Collator* c = LocaleCollator();
    if (!c || !DefaultAttributes(*c)) return AsciiWeights{};
    const std::vector<char16_t> chars = ContractionFreeAscii(*c);
    if (chars.empty()) return AsciiWeights{};
    const AsciiWeights w = RankAscii(*c, chars);
    return AgreesWithCollator(*c, w, chars) ? w : AsciiWeights{};
  }();
  return weights;
}

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

void SetOemCodePage(int codePage) { g_oemCodePage = codePage > 0 ? codePage : 437; }
int OemCodePage() { return g_oemCodePage; }

std::u16string OemToUtf16(std::string_view bytes) {
  std::u16string out;
  if (IsAscii(bytes)) {
    out.assign(bytes.begin(), bytes.end());
    return out;
  }
  UConverter* conv = OemConverter();
  if (!conv) {
    for (unsigned char c : bytes) out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
    return out;
  }
  out.resize(bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
  out.resize(U_SUCCESS(status) ? std::size_t(n) : 0);
  return out;
}

std::string OemToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  return Utf16ToUtf8(OemToUtf16(bytes));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // Most names are ASCII: copy the leading ASCII run in one go.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  const std::size_t start = out.size();
  out.resize(start + ascii);
  for (std::size_t i = 0; i < ascii; ++i) out[start + i] = char(text[i]);
  // The rest a code point at a time; a lone surrogate becomes U+FFFD.
  const std::int32_t length = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = std::int32_t(ascii); i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, c);
    out.append(reinterpret_cast<const char*>(bytes), std::size_t(n));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const int32_t length = int32_t(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int32_t length = int32_t(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::u16string Utf8OrOemToUtf16(std::string_view bytes) {
  return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : OemToUtf16(bytes);
}

int CompareNamesLocale(std::u16string_view a, std::u16string_view b) {
  icu::Collator* c = LocaleCollator();
  if (!c) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c->compare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), status);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::size_t AppendCollationKey(std::u16string_view name, std::string& arena) {
  const std::size_t start = arena.size();
  icu::Collator* c = LocaleCollator();
  if (!c) {
    for (char16_t ch : name) {
      arena.push_back(char(ch >> 8));
      arena.push_back(char(ch & 0xFF));
    }
    return arena.size() - start;
  }
  std::size_t room = name.size() * 4 + 16;
  for (;;) {
    arena.resize(start + room);
    const int32_t n = c->getSortKey(name.data(), int32_t(name.size()), reinterpret_cast<uint8_t*>(arena.data() + start),
                                    int32_t(room));
    if (n <= int32_t(room)) {
      arena.resize(start + (n > 0 ? std::size_t(n - 1) : 0));  // drop the terminating zero
      return arena.size() - start;
    }
    room = std::size_t(n);
  }
}

bool AppendFastCollationKey(std::u16string_view name, std::string& arena) {
  return AppendAsciiKey(FastWeights(), name, arena);
}

std::string CollationKey(std::u16string_view name) {
  std::string key;
  AppendCollationKey(name, key);
  return key;
}

}  // namespace vel
