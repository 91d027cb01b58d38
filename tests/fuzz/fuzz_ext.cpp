// Arbitrary bytes as an ext2/3/4 volume: taken up directly and through the
// detection (which also finds it inside a partition); the superblock and its
// backups, descriptors, inodes, extent trees, block maps, folder blocks, inline
// data, every file's data, the areas and the facts must hold up without crash,
// hang or stray read.
#include <cstddef>
#include <cstdint>

#include "app/Readers.h"
#include "ext/vel_DiskImageExt.h"
#include "image/FileFormats.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::RegisterReaders();
  const vel::fuzz::InputFile input(data, size);
  vel::velDiskImageExt image;
  image.Open(input.Path());
  if (image.IsOpen) {
    vel::fuzz::ReadAllFiles(image);
    image.ListAreas([](const vel::TImageArea&) {});
    image.Facts();
  }
  auto detected = vel::OpenDiskImage(input.Path());
  if (detected->IsOpen && dynamic_cast<vel::velDiskImageExt*>(detected.get())) vel::fuzz::ReadAllFiles(*detected);
  return 0;
}
