// Arbitrary bytes opened as a hard-disk image: the partition table (MBR, logical
// chain, GPT) and every FAT partition it names must hold up without crash, hang or
// stray read.
#include <cstddef>
#include <cstdint>

#include "fat/vel_DiskImageFAT.h"
#include "image/FileFormats.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (vel::RegisterFatReader(), true);
  (void)registered;
  vel::fuzz::InputFile input(data, size);
  std::unique_ptr<vel::velDiskImage> image = vel::OpenDiskImage(input.Path());
  if (!image->IsOpen) return 0;
  vel::fuzz::ReadAllFiles(*image);
  const std::vector<vel::DiskPartition> partitions = image->Partitions;
  for (const vel::DiskPartition& p : partitions)
    if (p.Number != image->CurrentPartition && image->SelectPartition(p.Number)) vel::fuzz::ReadAllFiles(*image);
  return 0;
}
