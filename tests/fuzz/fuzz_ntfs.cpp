// Arbitrary bytes as an NTFS volume: taken up directly and through the detection
// (which also finds it inside a partition), the boot sector or its backup, the MFT
// and $MFTMirr, attribute lists, runlists, indexes, LZNT1 data, the areas and the
// damage pass must hold up without crash, hang or stray read.
#include <cstddef>
#include <cstdint>

#include "app/Readers.h"
#include "image/FileFormats.h"
#include "ntfs/vel_DiskImageNtfs.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::RegisterReaders();
  const vel::fuzz::InputFile input(data, size);
  vel::velDiskImageNtfs image;
  image.Open(input.Path());
  if (image.IsOpen) {
    vel::fuzz::ReadAllFiles(image);
    image.ListAreas([](const vel::TImageArea&) {});
    image.CountUsedClusters();
    image.SelectNameView("ntfs-dos");
  }
  auto detected = vel::OpenDiskImage(input.Path());
  if (detected->IsOpen && dynamic_cast<vel::velDiskImageNtfs*>(detected.get())) vel::fuzz::ReadAllFiles(*detected);
  return 0;
}
