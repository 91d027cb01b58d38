#pragma once
// A byte string that costs one pointer when empty: for fields of an entry that most
// entries leave empty (a CD has no short names, few entries are links). The bytes
// and their length live in one heap block; any byte value, NUL included, is kept.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

class CompactString {
public:
  CompactString() = default;
  CompactString(const CompactString& other) { Assign(other.View()); }
  CompactString(CompactString&&) noexcept = default;
  CompactString& operator=(const CompactString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  CompactString& operator=(CompactString&&) noexcept = default;
  CompactString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  CompactString& operator=(const std::string& text) { return *this = std::string_view(text); }
  CompactString& operator=(const char* text) { return *this = std::string_view(text); }

  bool empty() const { return !m_block; }
  std::size_t size() const;
  void clear() { m_block.reset(); }
  // NUL-terminated; "" when empty.
  const char* c_str() const { return m_block ? m_block.get() + sizeof(std::uint32_t) : ""; }
  std::string_view View() const { return {c_str(), size()}; }
  std::string str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }

  friend bool operator==(const CompactString& a, std::string_view b) { return a.View() == b; }

private:
  void Assign(std::string_view text);
  std::unique_ptr<char[]> m_block;  // 32-bit length, the bytes, a NUL
};

}  // namespace vel
