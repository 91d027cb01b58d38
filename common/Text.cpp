#include "common/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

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
  for (std::size_t i = ascii; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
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
    const int32_t n = c->getSortKey(name.data(), int32_t(name.size()),
                                    reinterpret_cast<uint8_t*>(arena.data() + start), int32_t(room));
    if (n <= int32_t(room)) {
      arena.resize(start + (n > 0 ? std::size_t(n - 1) : 0));  // drop the terminating zero
      return arena.size() - start;
    }
    room = std::size_t(n);
  }
}

std::string CollationKey(std::u16string_view name) {
  std::string key;
  AppendCollationKey(name, key);
  return key;
}

}  // namespace vel
