#pragma once
// The name of an entry: a string of UTF-16 units kept in its own 30 bytes where it
// fits, one byte per unit when every unit is below 0x100 (most names are) and two
// bytes otherwise; a longer name lives in a heap block of the same form. Which form
// holds a name follows from the name alone, so names compare, hash and sort as
// their UTF-16 units whichever form holds them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vel {

class alignas(2) EntryName {
public:
  EntryName() noexcept = default;
  explicit EntryName(std::u16string_view text) { Assign(text); }
  EntryName(const EntryName& other) { CopyFrom(other); }
  EntryName(EntryName&& other) noexcept {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.m_bytes[kControl] = 0;
  }
  EntryName& operator=(const EntryName& other) {
    if (this != &other) *this = EntryName(other);
    return *this;
  }
  EntryName& operator=(EntryName&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
      other.m_bytes[kControl] = 0;
    }
    return *this;
  }
  ~EntryName() { Release(); }

  EntryName& operator=(std::u16string_view text) {
    Assign(text);
    return *this;
  }
  EntryName& operator=(const std::u16string& text) { return *this = std::u16string_view(text); }
  EntryName& operator=(const char16_t* text) { return *this = std::u16string_view(text); }

  // In UTF-16 units.
  std::size_t size() const { return IsHeap() ? HeapSize() : std::size_t(m_bytes[kControl] & kCountMask); }
  bool empty() const { return m_bytes[kControl] == 0; }
  void clear() noexcept {
    Release();
    m_bytes[kControl] = 0;
  }
  char16_t operator[](std::size_t i) const { return IsNarrow() ? char16_t(NarrowData()[i]) : WideData()[i]; }

  // True when the name is held one byte per unit (every unit below 0x100).
  bool IsNarrow() const { return (m_bytes[kControl] & kWide) == 0; }
  // The units as bytes (Latin-1); only for a narrow name.
  std::string_view Narrow() const { return {reinterpret_cast<const char*>(NarrowData()), size()}; }
  // The units; only for a name that is not narrow.
  std::u16string_view Wide() const { return {WideData(), size()}; }

  std::u16string str() const;
  void AppendTo(std::u16string& out) const;
  void AppendUtf8(std::string& out) const;
  std::string Utf8() const;

  // A hash of the UTF-16 units, the same for a name and for its units in a view.
  std::size_t Hash() const;
  static std::size_t Hash(std::u16string_view text);

  // Calls f with the name as a std::u16string_view (widened into a scratch buffer
  // when it is narrow) and returns what f returns.
  template <class F>
  decltype(auto) WithUtf16(F&& f) const {
    if (!IsNarrow()) return f(Wide());
    const std::size_t n = size();
    if (n <= kScratch) {
      char16_t buffer[kScratch];
      Widen(buffer);
      return f(std::u16string_view(buffer, n));
    }
    const std::u16string text = str();
    return f(std::u16string_view(text));
  }

  friend bool operator==(const EntryName& a, std::u16string_view b) { return a.Equals(b); }
  friend bool operator==(const EntryName& a, const EntryName& b) { return a.Equals(b); }

private:
  static constexpr std::size_t kBytes = 30;
  static constexpr std::size_t kControl = kBytes - 1;  // the byte of the form and the inline length
  static constexpr std::size_t kInline = kControl;     // bytes of an inline name
  static constexpr std::uint8_t kWide = 0x80, kHeap = 0x40, kCountMask = 0x3F;
  static constexpr std::size_t kScratch = 128;

  bool IsHeap() const { return (m_bytes[kControl] & kHeap) != 0; }
  const void* HeapData() const {
    const void* p = nullptr;
    std::memcpy(&p, m_bytes, sizeof p);
    return p;
  }
  std::size_t HeapSize() const {
    std::uint32_t n = 0;
    std::memcpy(&n, m_bytes + sizeof(void*), sizeof n);
    return n;
  }
  const std::uint8_t* NarrowData() const { return IsHeap() ? static_cast<const std::uint8_t*>(HeapData()) : m_bytes; }
  const char16_t* WideData() const {
    return IsHeap() ? static_cast<const char16_t*>(HeapData()) : reinterpret_cast<const char16_t*>(m_bytes);
  }
  void Widen(char16_t* out) const;
  bool Equals(std::u16string_view text) const;
  bool Equals(const EntryName& other) const;
  void Assign(std::u16string_view text);
  void CopyFrom(const EntryName& other);
  void Release() noexcept {
    if (IsHeap()) ::operator delete(const_cast<void*>(HeapData()));
  }

  // Inline: the units in bytes 0-28, their count and the form in byte 29. On the
  // heap: the block's address in bytes 0-7 and the count of units in bytes 8-11.
  std::uint8_t m_bytes[kBytes]{};
};

}  // namespace vel
