#pragma once
// The rows the image properties window shows for a CD: the primary and Joliet
// volume descriptors field by field and the El Torito boot catalog, with the
// text helpers the CLI's info shares.
#include <cstdint>
#include <string>
#include <string_view>

#include "image/ImageProperties.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {

// An 8-bit descriptor text (width bytes at offset), ending at its first zero byte;
// trailing blanks are kept unless trimmed.
std::string DescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t width, bool trim);
// The same for a Joliet descriptor, whose text fields are little-endian UTF-16 by now.
std::string JolietDescriptorText(const IsoDescriptor& d, std::size_t offset, std::size_t units, bool trim);
// The boot catalog's ID string: up to its first zero byte, trailing blanks dropped.
std::string ElToritoDeveloperText(std::string_view stored);
// "Intel x86", "PowerPC", "Apple Mac (Motorola CPU)" or "Unknown Platform".
std::string ElToritoPlatformName(std::uint8_t platform);

// The "ISO-9660 properties" rows (joliet false) or the "Joliet properties" rows.
InfoRows IsoVolumeRows(const velDiskImageIso& image, bool joliet);
InfoRows ElToritoRows(const velDiskImageIso& image);

}  // namespace vel
