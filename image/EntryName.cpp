#include "image/EntryName.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "common/Text.h"

namespace vel {

namespace {

// The hash reads four units to a 64-bit word, the same word from either form.
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * kMultiplier;
  return h ^ (h >> 29);
}

std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

std::uint64_t NarrowWord(const std::uint8_t* p) {
  const std::uint64_t x =
      std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 | std::uint64_t(p[3]) << 24;
  // Byte i to bits 16i..16i+7.
  const std::uint64_t halves = (x | x << 16) & 0x0000FFFF0000FFFFull;
  return (halves | halves << 8) & 0x00FF00FF00FF00FFull;
}

std::uint64_t WideWord(const char16_t* p) {
  return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 32 | std::uint64_t(p[3]) << 48;
}

template <class Unit, class Word>
std::size_t HashUnits(const Unit* p, std::size_t n, Word word) {
  std::uint64_t h = Mix(0x2545F4914F6CDD1Dull, n);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) h = Mix(h, word(p + i));
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i + k < n; ++k) tail |= std::uint64_t(p[i + k]) << (16 * k);
  return std::size_t(Finish(Mix(h, tail)));
}

bool FitsNarrow(std::u16string_view text) {
  for (const char16_t c : text)
    if (c >= 0x100) return false;
  return true;
}

}  // namespace

std::size_t EntryName::Hash() const {
  if (IsNarrow()) return HashUnits(NarrowData(), size(), NarrowWord);
  return HashUnits(WideData(), size(), WideWord);
}

std::size_t EntryName::Hash(std::u16string_view text) {
  // A narrow name hashes its bytes as units: the view's units give the same words.
  return HashUnits(text.data(), text.size(), WideWord);
}

void EntryName::Widen(char16_t* out) const {
  const std::uint8_t* p = NarrowData();
  const std::size_t n = size();
  for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[i]);
}

std::u16string EntryName::str() const {
  std::u16string text;
  AppendTo(text);
  return text;
}

void EntryName::AppendTo(std::u16string& out) const {
  const std::size_t n = size();
  if (!IsNarrow()) {
    out.append(WideData(), n);
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + n);
  Widen(out.data() + start);
}

void EntryName::AppendUtf8(std::string& out) const {
  if (!IsNarrow()) {
    vel::AppendUtf8(Wide(), out);
    return;
  }
  const std::uint8_t* p = NarrowData();
  const std::size_t n = size();
  std::size_t ascii = 0;
  while (ascii < n && p[ascii] < 0x80) ++ascii;
  out.append(reinterpret_cast<const char*>(p), ascii);
  for (std::size_t i = ascii; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      const char two[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
      out.append(two, 2);
    }
  }
}

std::string EntryName::Utf8() const {
  std::string text;
  AppendUtf8(text);
  return text;
}

bool EntryName::Equals(std::u16string_view text) const {
  const std::size_t n = size();
  if (n != text.size()) return false;
  if (!IsNarrow()) return std::memcmp(WideData(), text.data(), n * sizeof(char16_t)) == 0;
  const std::uint8_t* p = NarrowData();
  for (std::size_t i = 0; i < n; ++i)
    if (char16_t(p[i]) != text[i]) return false;
  return true;
}

bool EntryName::Equals(const EntryName& other) const {
  // One name has one form: names of different forms differ.
  const std::size_t n = size();
  if (IsNarrow() != other.IsNarrow() || n != other.size()) return false;
  if (IsNarrow()) return std::memcmp(NarrowData(), other.NarrowData(), n) == 0;
  return std::memcmp(WideData(), other.WideData(), n * sizeof(char16_t)) == 0;
}

void EntryName::Assign(std::u16string_view text) {
  const bool narrow = FitsNarrow(text);
  const std::size_t n = text.size();
  const std::size_t bytes = narrow ? n : n * sizeof(char16_t);
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("EntryName too long");
  // The text may lie in this name's own block: fill the new storage before the old goes.
  std::uint8_t next[kBytes] = {};
  std::uint8_t* target = next;
  if (bytes > kInline) {
    target = static_cast<std::uint8_t*>(::operator new(bytes));
    const auto count = std::uint32_t(n);
    std::memcpy(next, &target, sizeof target);
    std::memcpy(next + sizeof target, &count, sizeof count);
    next[kControl] = kHeap;
  } else {
    next[kControl] = std::uint8_t(n);
  }
  if (narrow) {
    for (std::size_t i = 0; i < n; ++i) target[i] = std::uint8_t(text[i]);
  } else {
    std::memcpy(target, text.data(), bytes);
    next[kControl] |= kWide;
  }
  Release();
  std::memcpy(m_bytes, next, sizeof m_bytes);
}

void EntryName::CopyFrom(const EntryName& other) {
  if (!other.IsHeap()) {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    return;
  }
  const std::size_t bytes = other.size() * (other.IsNarrow() ? 1 : sizeof(char16_t));
  void* block = ::operator new(bytes);
  std::memcpy(block, other.HeapData(), bytes);
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  std::memcpy(m_bytes, &block, sizeof block);
}

}  // namespace vel
