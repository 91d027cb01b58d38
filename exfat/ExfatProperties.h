#pragma once
// The rows the image properties window and `info` show for an exFAT volume: its
// boot sector's geometry, serial, revision, volume flags, usage, label and GUID,
// and the damage found in its own structures.
#include <cstdint>
#include <string>

#include "image/ImageProperties.h"

namespace vel {

class velDiskImageExfat;

// "dirty, media failure" as far as the flags are set; "none" for none.
std::string ExfatVolumeFlagsText(std::uint16_t flags);
// "1.0": major and minor of the revision field.
std::string ExfatRevisionText(std::uint16_t revision);
// "01234567-89AB-CDEF-0123-456789ABCDEF", or "" when the volume has no GUID entry.
std::string ExfatGuidText(const velDiskImageExfat& image);
// "83%", or "unknown" for 0xFF.
std::string ExfatPercentText(std::uint8_t percent);
InfoRows ExfatVolumeRows(const velDiskImageExfat& image);

}  // namespace vel
