#pragma once
// SHA-256 (FIPS 180-4), for the checksums of a block map file and its ranges.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vel {

class tqSha256 {
public:
  tqSha256();
  void Add(const void* data, std::size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_bytes = 0;
};

}  // namespace vel
