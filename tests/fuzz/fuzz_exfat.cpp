// Arbitrary bytes as an exFAT volume: taken up directly and through the detection
// (which also finds it inside a partition), the boot region, FAT, bitmap, entry
// sets, every file's data and the damage pass must hold up without crash, hang
// or stray read.
#include <cstddef>
#include <cstdint>

#include "app/Readers.h"
#include "exfat/vel_DiskImageExfat.h"
#include "image/FileFormats.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::RegisterReaders();
  const vel::fuzz::InputFile input(data, size);
  vel::velDiskImageExfat image;
  image.Open(input.Path());
  if (image.IsOpen) {
    vel::fuzz::ReadAllFiles(image);
    image.CountUsedClusters();
  }
  auto detected = vel::OpenDiskImage(input.Path());
  if (detected->IsOpen && dynamic_cast<vel::velDiskImageExfat*>(detected.get())) vel::fuzz::ReadAllFiles(*detected);
  return 0;
}
