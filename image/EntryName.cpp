/*
 * Builds, copies, hashes, compares and converts names held either as one byte or as two bytes per
 * UTF-16 unit. Assign picks the form and the place, inline or a heap block owned by the name, and
 * records both in the control byte that the other methods read back. Hashing and comparing work on
 * the stored bytes directly, which is sound only because the same units lead to the same form. A
 * change to the narrow test must therefore hold for Assign and for the hash of a plain view alike.
 */
#include "image/EntryName.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "common/Text.h"

namespace vel {

namespace {

// The hash reads a name as held: one byte a unit when every unit is below 0x100,
// else two. The form follows from the units alone, so this is a hash of the units.
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
// Separate seeds keep the forms apart: on a little-endian machine the narrow units 0x41 0x42 and
// the single wide unit 0x4241 are the same two bytes.
constexpr std::uint64_t kNarrowSeed = 0x2545F4914F6CDD1Dull, kWideSeed = 0x6A09E667F3BCC909ull;

// Multiplying carries a changed bit only upwards, so the shift folds high bits back down before
// the next word is mixed in.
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

std::size_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The size goes in first because short input is padded with zeros: 0x41 alone and 0x41 0x00
  // yield the same word.
  std::uint64_t h = Mix(seed, size);
  std::uint64_t word = 0;
  if (size < 8) {
    for (std::size_t k = 0; k < size; ++k) word |= std::uint64_t(p[k]) << (8 * k);
    return std::size_t(Finish(Mix(h, word)));
  }
  // With 12 bytes, last is p + 4: the loop takes bytes 0-7 and the final read bytes 4-11. With
  // exactly 8 the loop does not run.
  const std::uint8_t* const last = p + size - 8;
  for (; p < last; p += 8) {
    std::memcpy(&word, p, 8);
    h = Mix(h, word);
  }
  // The last eight bytes, overlapping the word before where the size is no multiple of 8.
  std::memcpy(&word, last, 8);
  return std::size_t(Finish(Mix(h, word)));
}

bool FitsNarrow(std::u16string_view text) {
  char16_t all = 0;
  // The OR of the units stays below 0x100 exactly when each unit does; empty text gives 0 and
  // counts as narrow.
  for (const char16_t c : text) all |= c;
  return all < 0x100;
}

}  // namespace

std::size_t EntryName::Hash() const {
  if (IsNarrow()) return HashBytes(NarrowData(), size(), kNarrowSeed);
  return HashBytes(WideData(), size() * sizeof(char16_t), kWideSeed);
}

// Must feed HashBytes the same bytes, size and seed as the member Hash, so narrow text is first
// packed to one byte per unit.
std::size_t EntryName::Hash(std::u16string_view text) {
  if (!FitsNarrow(text)) return HashBytes(text.data(), text.size() * sizeof(char16_t), kWideSeed);
  std::uint8_t buffer[kScratch] = {};
  std::string longer;
  std::uint8_t* bytes = buffer;
  if (text.size() > kScratch) {
    longer.resize(text.size());
    bytes = reinterpret_cast<std::uint8_t*>(longer.data());
  }
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = std::uint8_t(text[i]);
  return HashBytes(bytes, text.size(), kNarrowSeed);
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
    // Qualified because the member of the same name hides the free function.
    vel::AppendUtf8(Wide(), out);
    return;
  }
  const std::uint8_t* p = NarrowData();
  const std::size_t n = size();
  // Most names are ASCII: find the end of the leading ASCII run eight bytes at a time.
  std::size_t ascii = 0;
  for (std::uint64_t word = 0; ascii + 8 <= n; ascii += 8) {
    std::memcpy(&word, p + ascii, 8);
    // A set top bit marks a non-ASCII byte somewhere in these eight; the byte loop below finds
    // which.
    if (word & 0x8080808080808080ull) break;
  }
  while (ascii < n && p[ascii] < 0x80) ++ascii;
  out.append(reinterpret_cast<const char*>(p), ascii);
  for (std::size_t i = ascii; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Units 0x80-0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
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
  // A heap name keeps its count in 32 bits.
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("EntryName too long");
  // The text may lie in this name's own block: fill the new storage before the old goes.
  std::uint8_t next[kBytes] = {};
  std::uint8_t* target = next;
  // 29 narrow units or 14 wide ones still fit inline; 15 wide units need 30 bytes and go to the
  // heap.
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
  // Nothing from here on can throw, so a failed allocation above leaves the old name intact.
  Release();
  std::memcpy(m_bytes, next, sizeof m_bytes);
}

// Overwrites m_bytes without releasing it, so this name must not own a block yet.
void EntryName::CopyFrom(const EntryName& other) {
  if (!other.IsHeap()) {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    return;
  }
  const std::size_t bytes = other.size() * (other.IsNarrow() ? 1 : sizeof(char16_t));
  void* block = ::operator new(bytes);
  std::memcpy(block, other.HeapData(), bytes);
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  // Replaces the address just copied from other; otherwise both names would delete the same block.
  std::memcpy(m_bytes, &block, sizeof block);
}

}  // namespace vel
