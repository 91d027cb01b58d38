#pragma once
// The one rule that tells a UDF volume: its volume recognition sequence. Detection
// (as a content probe) and the reader both ask it.
#include <cstdint>
#include <string>

#include "image/PartitionTable.h"

namespace vel {

// Whether the volume recognition sequence of a UDF volume stands at dataOffset:
// BEA01 opens an extended area, and NSR02 or NSR03 stands in it before TEA01
// closes it. The descriptors lie 2048 bytes apart from byte 32768 of the volume,
// whose 2048-byte sectors lie stride bytes apart in the file (2352 for raw CD
// sectors, dataOffset then pointing at the user data of sector 0); blocks larger
// than 2048 bytes leave empty slots inside the extended area.
bool HasUdfRecognition(const ImageBytesReader& read, std::int64_t dataOffset, std::uint32_t stride);

// "UDF" when a volume of 2048-byte sectors at offset has the sequence, else "".
std::string ProbeUdf(const ImageBytesReader& read, std::int64_t offset);

}  // namespace vel
