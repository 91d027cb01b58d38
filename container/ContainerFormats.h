#pragma once
// The containers of this folder: compressed streams, split images and virtual
// machines' disks, each presenting the disk it holds (image/Containers.h).
namespace vel {

// Registers every container of this folder with the detection; calling it again
// does no harm.
void RegisterContainerFormats();

}  // namespace vel
