// Arbitrary bytes opened as a FAT image: boot sector, FAT, folder tree, every
// file's data and the cluster counts must hold up without crash, hang or stray read.
#include <cstddef>
#include <cstdint>

#include "fat/vel_DiskImageFAT.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CountBranch(vel::velDiskImageFAT& image, const vel::velDiskImageFile& folder) {
  for (int i = 0; i < folder.Count(); ++i) {
    const vel::velDiskImageFile& e = *folder.Items(i);
    image.CountClusters(e);
    if (e.IsFolder() && !e.IsDotDot()) CountBranch(image, e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::fuzz::InputFile input(data, size);
  vel::velDiskImageFAT image;
  image.Open(input.Path());
  if (!image.IsOpen) return 0;
  vel::fuzz::ReadAllFiles(image);
  CountBranch(image, *image.GetRoot());
  image.CountUsedClusters();
  return 0;
}
