#pragma once
// The readers every Vellicor program knows.
namespace vel {

// Registers the FAT, CD, UDF and exFAT readers with the detection (image/ReaderRegistry.h)
// and the containers (image/Containers.h).
// Every program and test main calls it before opening an image; calling it again
// does no harm.
void RegisterReaders();

}  // namespace vel
