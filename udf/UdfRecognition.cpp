#include "udf/UdfRecognition.h"

#include <array>
#include <string_view>

#include "iso/IsoLayout.h"
#include "udf/UdfLayout.h"

namespace vel {

using namespace udf;

bool HasUdfRecognition(const ImageBytesReader& read, std::int64_t dataOffset, std::uint32_t stride) {
  if (stride < kIsoSectorBytes) return false;
  // A small state machine over the descriptors: outside an extended area, or
  // inside one (after BEA01, until TEA01).
  bool inside = false;
  std::array<std::uint8_t, vrs::StandardId + vrs::IdWidth> d{};
  for (int k = 0; k < vrs::MaxDescriptors; ++k) {
    const std::int64_t volumeByte = vrs::FirstOffset + std::int64_t(k) * std::int64_t(vrs::Stride);
    const std::int64_t at = volumeByte / std::int64_t(kIsoSectorBytes) * std::int64_t(stride) + dataOffset;
    if (read(at, d.data(), d.size()) != std::int64_t(d.size())) return false;
    const std::string_view id(reinterpret_cast<const char*>(d.data() + vrs::StandardId), vrs::IdWidth);
    if (id == "BEA01") inside = true;
    if (inside && (id == "NSR02" || id == "NSR03")) return true;
    if (id == "TEA01") inside = false;
    // An empty slot outside an extended area ends the sequence.
    if (!inside && id == std::string_view("\0\0\0\0\0", 5)) return false;
  }
  return false;
}

std::string ProbeUdf(const ImageBytesReader& read, std::int64_t offset) {
  return HasUdfRecognition(read, offset, kIsoSectorBytes) ? "UDF" : "";
}

}  // namespace vel
