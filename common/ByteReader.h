#pragma once
// Byte-offset readers for on-disk structures. Fields are read byte by byte, widened
// before shifting, so neither host byte order nor struct packing matters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vel {

inline std::uint16_t LE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (std::uint16_t(p[1]) << 8)); }
inline std::uint32_t LE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t LE64(const std::uint8_t* p) { return LE32(p) | (std::uint64_t(LE32(p + 4)) << 32); }
inline std::uint16_t BE16(const std::uint8_t* p) { return std::uint16_t((std::uint16_t(p[0]) << 8) | p[1]); }
inline std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Fixed layouts: the offset is checked against the buffer size at compile time.
template <std::size_t Offset, std::size_t N>
std::uint8_t ReadU8(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + 1 <= N, "field outside the buffer");
  return b[Offset];
}
template <std::size_t Offset, std::size_t N>
std::uint16_t ReadLE16(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + 2 <= N, "field outside the buffer");
  return LE16(b.data() + Offset);
}
template <std::size_t Offset, std::size_t N>
std::uint32_t ReadLE32(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + 4 <= N, "field outside the buffer");
  return LE32(b.data() + Offset);
}
template <std::size_t Offset, std::size_t N>
std::uint16_t ReadBE16(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + 2 <= N, "field outside the buffer");
  return BE16(b.data() + Offset);
}
template <std::size_t Offset, std::size_t N>
std::uint32_t ReadBE32(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + 4 <= N, "field outside the buffer");
  return BE32(b.data() + Offset);
}
template <std::size_t Offset, std::size_t Len, std::size_t N>
std::string_view ReadChars(const std::array<std::uint8_t, N>& b) {
  static_assert(Offset + Len <= N, "field outside the buffer");
  return {reinterpret_cast<const char*>(b.data() + Offset), Len};
}

// A bounds-checked view of a variable record: every read answers "not there"
// rather than reading past what was actually read from the image.
class ByteView {
public:
  ByteView() = default;
  ByteView(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  explicit ByteView(std::span<const std::uint8_t> s) : m_data(s.data()), m_size(s.size()) {}

  std::size_t Size() const { return m_size; }
  const std::uint8_t* Data() const { return m_data; }
  bool Has(std::size_t offset, std::size_t len) const { return offset <= m_size && len <= m_size - offset; }

  std::optional<std::uint8_t> U8(std::size_t o) const {
    if (!Has(o, 1)) return std::nullopt;
    return m_data[o];
  }
  std::optional<std::uint16_t> LE16At(std::size_t o) const {
    if (!Has(o, 2)) return std::nullopt;
    return LE16(m_data + o);
  }
  std::optional<std::uint32_t> LE32At(std::size_t o) const {
    if (!Has(o, 4)) return std::nullopt;
    return LE32(m_data + o);
  }
  std::optional<std::uint64_t> LE64At(std::size_t o) const {
    if (!Has(o, 8)) return std::nullopt;
    return LE64(m_data + o);
  }
  std::optional<std::uint16_t> BE16At(std::size_t o) const {
    if (!Has(o, 2)) return std::nullopt;
    return BE16(m_data + o);
  }
  std::optional<std::uint32_t> BE32At(std::size_t o) const {
    if (!Has(o, 4)) return std::nullopt;
    return BE32(m_data + o);
  }
  // The sub-view [offset, offset + len), or an empty optional when it does not fit.
  std::optional<ByteView> Sub(std::size_t offset, std::size_t len) const {
    if (!Has(offset, len)) return std::nullopt;
    return ByteView(m_data + offset, len);
  }
  std::string_view Chars(std::size_t offset, std::size_t len) const {
    if (!Has(offset, len)) return {};
    return {reinterpret_cast<const char*>(m_data + offset), len};
  }

private:
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

}  // namespace vel
