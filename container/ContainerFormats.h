#pragma once
// The containers of this folder: compressed streams, split images and virtual
// machines' disks, each presenting the disk it holds (image/Containers.h).
#include <cstdint>

namespace vel {

// Registers every container of this folder with the detection; calling it again
// does no harm.
void RegisterContainerFormats();

// The most a temporary unpacked copy of a compressed image may take; by default
// only the free space of the temporary folder limits it. The fuzz targets set it
// low, so that a small hostile stream cannot fill the disk.
void SetUnpackedCopyLimit(std::int64_t bytes);

}  // namespace vel
