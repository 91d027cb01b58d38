#pragma once
// The readers the detection can hand an image to. Each reader folder offers a
// function that registers it; a program calls RegisterReaders (app/Readers.h)
// once, so image/ never names a reader and the arrow runs reader -> image.
#include <cstdint>
#include <memory>
#include <string>

#include "image/vel_DiskImage.h"

namespace vel {

using ReaderFactory = std::unique_ptr<velDiskImage> (*)();

// Makes factory the reader of fileSystem (a FileSystemKind); a later call replaces it.
void RegisterReader(std::uint8_t fileSystem, ReaderFactory factory);
// A new, unopened reader for fileSystem, or null when none is registered.
std::unique_ptr<velDiskImage> MakeReader(std::uint8_t fileSystem);

// Recognises a reader's file system by the bytes at offset: its name, or "".
using ContentProbe = std::string (*)(const ImageBytesReader& read, std::int64_t offset);
// Lets the detection ask probe whether fileSystem lies at an offset that a table
// or a signature alone cannot tell about (every partition, whatever its type code).
void RegisterContentProbe(std::uint8_t fileSystem, ContentProbe probe);
// The file system whose probe recognises the bytes at offset (name receives its
// name), or 0 when none does.
std::uint8_t ProbeContent(const ImageBytesReader& read, std::int64_t offset, std::string* name = nullptr);
// fileSystem when its own probe recognises the bytes at offset, else 0.
std::uint8_t ProbeContentAs(std::uint8_t fileSystem, const ImageBytesReader& read, std::int64_t offset);

}  // namespace vel
