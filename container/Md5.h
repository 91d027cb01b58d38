#pragma once
// MD5, for checking a disk against the hash its container stored when it was
// made (an evidence file's hash section). Not for anything that needs security.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vel {

class velMd5 {
public:
  velMd5();
  void Add(const void* data, std::size_t size);
  // The digest in lowercase hexadecimal; the object is spent afterwards.
  std::string Finish();

private:
  void Block(const std::uint8_t* p);
  std::array<std::uint32_t, 4> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_used = 0;
  std::uint64_t m_bytes = 0;
};

}  // namespace vel
