#include "common/Text.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

namespace vel {
namespace {

// Stays positive, as SetOemCodePage turns zero and negative numbers into 437. Converters already
// open notice a change on their next use.
int g_oemCodePage = 437;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// One converter per thread, reopened when the code page changes.
UConverter* OemConverter() {
  // A UConverter carries conversion state, so two threads must not use one at the same time.
  thread_local std::unique_ptr<UConverter, ConverterCloser> converter;
  thread_local int openedFor = 0;
  if (!converter || openedFor != g_oemCodePage) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "ibm-" + std::to_string(g_oemCodePage);
    converter.reset(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
      // ICU calls do nothing when handed a failed status, so it has to be cleared before the
      // fallback is tried.
      status = U_ZERO_ERROR;
      converter.reset(ucnv_open("ibm-437", &status));
    }
    // Records the page asked for even when 437 was opened in its place; otherwise an unknown page
    // would be looked up again on every call.
    openedFor = g_oemCodePage;
  }
  return converter.get();
}

// ICU through its C interface only, which vellicor-cli loads when first called.
struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

UCollator* LocaleCollator() {
  thread_local CollatorPtr collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr c(ucol_open(nullptr, &status));  // the default locale
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(ucol_open("", &status));  // the root
    }
    if (c) ucol_setStrength(c.get(), UCOL_TERTIARY);
    return c;
  }();
  return collator.get();
}

// Weights of the printable ASCII characters, taken from the locale's collator, for
// sort keys built a character at a time. 0: the character takes no fast key.
struct AsciiWeights {
  // Indexed by character code. The zero start values mean that a table nobody filled refuses every
  // character.
  std::array<std::uint8_t, 128> primary{};
  std::array<std::uint8_t, 128> tertiary{};
};

constexpr char16_t kFirstFast = 0x20, kEndFast = 0x7F;

bool DefaultAttributes(const UCollator* c) {
  UErrorCode status = U_ZERO_ERROR;
  const bool plain = ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
                     ucol_getAttribute(c, UCOL_CASE_FIRST, &status) == UCOL_OFF &&
                     ucol_getAttribute(c, UCOL_CASE_LEVEL, &status) == UCOL_OFF &&
                     ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &status) == UCOL_OFF &&
                     ucol_getAttribute(c, UCOL_STRENGTH, &status) == UCOL_TERTIARY;
  return plain && U_SUCCESS(status);
}

// The printable ASCII characters that start no contraction of printable ASCII
// characters in the locale's tailoring ("ch" in Czech): those the fast keys may
// weigh one at a time. Whatever else could make a character's weight depend on its
// neighbours (an expansion) shows in the check of all short names below.
struct SetCloser {
  void operator()(USet* s) const { uset_close(s); }
};

std::vector<char16_t> ContractionFreeAscii(const UCollator* c) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<USet, SetCloser> tailored(ucol_getTailoredSet(c, &status));
  if (U_FAILURE(status) || !tailored) return {};
  std::array<bool, 128> starts{};
  std::vector<UChar> text(64);
  const int32_t items = uset_getItemCount(tailored.get());
  for (int32_t item = 0; item < items; ++item) {
    UChar32 first = 0, last = 0;
    status = U_ZERO_ERROR;
    int32_t length = uset_getItem(tailored.get(), item, &first, &last, text.data(), int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(std::size_t(length));
      status = U_ZERO_ERROR;
      length = uset_getItem(tailored.get(), item, &first, &last, text.data(), int32_t(text.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    if (length == 0) continue;  // a range of code points, not a string
    bool ascii = true;
    for (int32_t i = 0; i < length; ++i)
      ascii = ascii && text[std::size_t(i)] >= kFirstFast && text[std::size_t(i)] < kEndFast;
    if (ascii) starts[text[0]] = true;
  }
  std::vector<char16_t> chars;
  for (char16_t ch = kFirstFast; ch < kEndFast; ++ch)
    if (!starts[ch]) chars.push_back(ch);
  return chars;
}

// Ranks from the collator: characters ordered by it, a primary rank that grows
// where its primary strength tells two apart, a tertiary rank within each group.
AsciiWeights RankAscii(const UCollator* c, std::vector<char16_t> chars) {
  AsciiWeights w;
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr primary(ucol_clone(c, &status));
  if (U_FAILURE(status) || !primary) return w;
  ucol_setStrength(primary.get(), UCOL_PRIMARY);
  std::sort(chars.begin(), chars.end(),
            [&](char16_t a, char16_t b) { return ucol_strcoll(c, &a, 1, &b, 1) == UCOL_LESS; });
  std::uint8_t rank = 2, tertiary = 2;  // 0 and 1 stay free for "none" and the level separator
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0 && ucol_strcoll(primary.get(), &chars[i - 1], 1, &chars[i], 1) != UCOL_EQUAL) {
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

// name: UTF-16 units, or Latin-1 bytes (the same units, one byte each).
template <class Unit>
bool AppendAsciiKey(const AsciiWeights& w, std::basic_string_view<Unit> name, std::string& arena) {
  const std::size_t start = arena.size(), n = name.size();
  arena.resize(start + 2 * n + 1);
  char* key = arena.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    const auto ch = static_cast<std::make_unsigned_t<Unit>>(name[i]);
    const std::uint8_t primary = ch < 128 ? w.primary[ch] : 0;
    if (primary == 0) {
      arena.resize(start);
      return false;
    }
    key[i] = char(primary);
    key[n + 1 + i] = char(w.tertiary[ch]);
  }
  key[n] = '\x01';
  return true;
}

// Every name of one and two of the characters must sort by the fast keys exactly
// as by the collator's own; any difference turns the fast keys off. The nine
// thousand names and both kinds of key are held in two flat buffers, not a string
// each: they are made while the first large folder sorts.
bool AgreesWithCollator(const UCollator* c, const AsciiWeights& w, const std::vector<char16_t>& chars) {
  const std::size_t count = chars.size() * (chars.size() + 1);
  // Name k: chars[k / (n + 1)], followed by chars[k % (n + 1) - 1] unless that is 0.
  const auto nameOf = [&](std::size_t k, char16_t(&name)[2]) {
    const std::size_t second = k % (chars.size() + 1);
    name[0] = chars[k / (chars.size() + 1)];
    if (second == 0) return std::u16string_view(name, 1);
    name[1] = chars[second - 1];
    return std::u16string_view(name, 2);
  };
  std::string full, fast;
  full.reserve(count * 12 + 32);                                // keys of about ten bytes, room for the last
  fast.reserve(chars.size() * 3 + (count - chars.size()) * 5);  // 2n + 1 bytes a name
  std::vector<std::uint32_t> fullEnd(count), fastEnd(count);
  for (std::size_t k = 0; k < count; ++k) {
    char16_t buffer[2];
    const std::u16string_view n = nameOf(k, buffer);
    const std::size_t start = full.size(), room = n.size() * 8 + 16;
    full.resize(start + room);
    const int32_t size =
        ucol_getSortKey(c, n.data(), int32_t(n.size()), reinterpret_cast<uint8_t*>(full.data() + start), int32_t(room));
    if (size <= 0 || std::size_t(size) > room) return false;
    full.resize(start + std::size_t(size));
    fullEnd[k] = std::uint32_t(full.size());
    if (!AppendAsciiKey(w, n, fast)) return false;
    fastEnd[k] = std::uint32_t(fast.size());
  }
  const auto key = [](const std::string& keys, const std::vector<std::uint32_t>& ends, std::size_t k) {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(keys).substr(begin, ends[k] - begin);
  };
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return key(full, fullEnd, a) < key(full, fullEnd, b); });
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::string_view fullA = key(full, fullEnd, order[k - 1]), fullB = key(full, fullEnd, order[k]);
    const std::string_view fastA = key(fast, fastEnd, order[k - 1]), fastB = key(fast, fastEnd, order[k]);
    if ((fullA < fullB) != (fastA < fastB) || (fullA == fullB) != (fastA == fastB)) return false;
  }
  return true;
}

// Whether ICU takes the POSIX locale (en_US_POSIX) for its default, read from the
// environment as ICU reads it: LC_MESSAGES where the program set it, else the first
// of LC_ALL, LC_MESSAGES and LANG that is set; none, "C" and "POSIX" (with any
// codeset) are the POSIX locale. Anything less plain ("", a modifier) is not.
bool EnvironmentTakesPosixLocale() {
  const auto plainC = [](const char* id) { return !id || !std::strcmp(id, "C") || !std::strcmp(id, "POSIX"); };
  const char* id = std::setlocale(LC_MESSAGES, nullptr);
  if (plainC(id)) {
    id = std::getenv("LC_ALL");
    if (!id) id = std::getenv("LC_MESSAGES");
    if (!id) id = std::getenv("LANG");
  }
  if (plainC(id)) return true;
  const std::string_view full(id);
  if (full.find('@') != std::string_view::npos) return false;
  const std::string_view name = full.substr(0, full.find('.'));
  return name == "C" || name == "POSIX";
}

std::atomic<bool> g_posixByEnvironment{false};

bool PosixAsciiName(std::u16string_view name) {
  if (name.empty() || !g_posixByEnvironment.load(std::memory_order_relaxed)) return false;
  for (char16_t ch : name)
    if (ch < kFirstFast || ch >= kEndFast) return false;
  return true;
}

// The POSIX locale's collator gives each printable ASCII character a primary weight
// of its own, in code point order ("2b 02".."2b 04" for space to '"', "2b 05 02"..
// "2b 05 5d" for '#' to '~'), and common secondary and tertiary weights, which its
// keys count in runs (at most 33 and 97 a byte). These are its keys, byte for byte
// (without the terminating zero), so they mix with the keys it makes for other names.
void AppendPosixKey(std::u16string_view name, std::string& arena) {
  const std::size_t start = arena.size(), n = name.size();
  arena.resize(start + 3 * n + n / 33 + n / 97 + 4);  // the most it can take
  char* const begin = arena.data() + start;
  char* to = begin;
  for (char16_t ch : name) {
    *to++ = '\x2b';
    if (ch < 0x23) {
      *to++ = char(0x02 + (ch - 0x20));
    } else {
      *to++ = '\x05';
      *to++ = char(0x02 + (ch - 0x23));
    }
  }
  const auto commons = [&](std::size_t count, std::size_t most) {
    for (; count > most; count -= most) *to++ = char(0x05 + most - 1);
    *to++ = char(0x05 + count - 1);
  };
  *to++ = '\x01';
  commons(n, 33);
  *to++ = '\x01';
  commons(n, 97);
  arena.resize(start + std::size_t(to - begin));
}

const AsciiWeights& FastWeights() {
  thread_local const AsciiWeights weights = [] {
    if (g_posixByEnvironment.load(std::memory_order_relaxed)) {
      // What the collator's ranks are in the POSIX locale: code point order, each
      // character a primary weight of its own.
      AsciiWeights w;
      for (char16_t ch = kFirstFast; ch < kEndFast; ++ch) {
        w.primary[ch] = std::uint8_t(ch - kFirstFast + 2);
        w.tertiary[ch] = 2;
      }
      return w;
    }
    const UCollator* c = LocaleCollator();
    if (!c || !DefaultAttributes(c)) return AsciiWeights{};
    const std::vector<char16_t> chars = ContractionFreeAscii(c);
    if (chars.empty()) return AsciiWeights{};
    const AsciiWeights w = RankAscii(c, chars);
    return AgreesWithCollator(c, w, chars) ? w : AsciiWeights{};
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
    // Without a converter each high byte becomes one replacement character, so the length of the
    // name is kept.
    for (unsigned char c : bytes) out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
    return out;
  }
  out.resize(bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
  // A failed conversion, a full buffer included, gives an empty string rather than part of a name.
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
  // Room for the worst case (three bytes a unit: a surrogate pair takes four),
  // cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + text.size() * 3);
  char* const begin = out.data() + start;
  char* to = begin;
  // Most names are ASCII: the leading ASCII run goes in one loop.
  std::size_t ascii = 0;
  for (; ascii < text.size() && text[ascii] < 0x80; ++ascii) *to++ = char(text[ascii]);
  // The rest a code point at a time; a lone surrogate becomes U+FFFD.
  const std::int32_t length = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = std::int32_t(ascii); i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(to), n, c);
    to += n;
  }
  out.resize(start + std::size_t(to - begin));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const int32_t length = int32_t(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // Moves i past one sequence without crossing length, and sets c negative for an ill-formed
    // one, which then becomes a single U+FFFD.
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

// OEM bytes that happen to form valid UTF-8 are read as UTF-8: C3 A9 gives one character, not two.
std::u16string Utf8OrOemToUtf16(std::string_view bytes) {
  return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : OemToUtf16(bytes);
}

void SetCollationFromEnvironment(bool on) {
  g_posixByEnvironment.store(on && EnvironmentTakesPosixLocale(), std::memory_order_relaxed);
}

int CompareNamesLocale(std::u16string_view a, std::u16string_view b) {
  if (PosixAsciiName(a) && PosixAsciiName(b)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  UCollator* c = LocaleCollator();
  if (!c) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  const UCollationResult r = ucol_strcoll(c, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::size_t AppendCollationKey(std::u16string_view name, std::string& arena) {
  const std::size_t start = arena.size();
  if (PosixAsciiName(name)) {
    AppendPosixKey(name, arena);
    return arena.size() - start;
  }
  UCollator* c = LocaleCollator();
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
    const int32_t n = ucol_getSortKey(c, name.data(), int32_t(name.size()),
                                      reinterpret_cast<uint8_t*>(arena.data() + start), int32_t(room));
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

bool AppendFastCollationKeyLatin1(std::string_view name, std::string& arena) {
  return AppendAsciiKey(FastWeights(), name, arena);
}

std::string CollationKey(std::u16string_view name) {
  std::string key;
  AppendCollationKey(name, key);
  return key;
}

}  // namespace vel
