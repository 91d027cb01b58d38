#pragma once
// The readers the detection can hand an image to. Each reader folder offers a
// function that registers it; a program calls RegisterReaders (app/Readers.h)
// once, so image/ never names a reader and the arrow runs reader -> image.
#include <cstdint>
#include <memory>

#include "image/vel_DiskImage.h"

namespace vel {

using ReaderFactory = std::unique_ptr<velDiskImage> (*)();

// Makes factory the reader of fileSystem (a FileSystemKind); a later call replaces it.
void RegisterReader(std::uint8_t fileSystem, ReaderFactory factory);
// A new, unopened reader for fileSystem, or null when none is registered.
std::unique_ptr<velDiskImage> MakeReader(std::uint8_t fileSystem);

}  // namespace vel
