// Arbitrary bytes as a CD image: opened through the container detection and also
// taken as a plain ISO image directly, every view loaded and every file read.
#include <cstddef>
#include <cstdint>

#include "app/Readers.h"
#include "image/FileFormats.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void ReadEveryView(vel::velDiskImageIso& image) {
  for (std::int32_t view :
       {vel::velDiskImageIso::ViewIso9660, vel::velDiskImageIso::ViewJoliet, vel::velDiskImageIso::ViewRockRidge})
    if (image.SelectView(view)) vel::fuzz::ReadAllFiles(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::RegisterReaders();
  const vel::fuzz::InputFile input(data, size);
  auto detected = vel::OpenDiskImage(input.Path());
  if (auto* iso = dynamic_cast<vel::velDiskImageIso*>(detected.get())) {
    ReadEveryView(*iso);
  } else {
    vel::velDiskImageIso plain;
    plain.SectorStride = 2048;
    plain.DataOffset = 0;
    plain.Open(input.Path());
    if (plain.IsOpen) ReadEveryView(plain);
  }
  return 0;
}
