#pragma once
// CRC-32 of the IEEE 802.3 polynomial (reflected, initial and final value all ones),
// the checksum that guards GUID partition table headers and entry arrays.
#include <cstddef>
#include <cstdint>

namespace vel {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

}  // namespace vel
