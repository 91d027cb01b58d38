// Arbitrary bytes as a UDF image: opened through the container detection and also
// taken as a plain UDF image directly, every view loaded and every file read.
#include <cstddef>
#include <cstdint>

#include "app/Readers.h"
#include "image/FileFormats.h"
#include "tests/fuzz/FuzzSupport.h"
#include "udf/vel_DiskImageUdf.h"

namespace {

void ReadEveryView(vel::velDiskImage& image) {
  for (const char* view : {"udf", "iso9660", "joliet", "rockridge"})
    if (image.SelectNameView(view)) vel::fuzz::ReadAllFiles(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::RegisterReaders();
  const vel::fuzz::InputFile input(data, size);
  auto detected = vel::OpenDiskImage(input.Path());
  if (dynamic_cast<vel::velDiskImageUdf*>(detected.get())) {
    ReadEveryView(*detected);
  } else {
    vel::velDiskImageUdf plain;
    plain.SectorStride = 2048;
    plain.DataOffset = 0;
    plain.Open(input.Path());
    if (plain.IsOpen) ReadEveryView(plain);
  }
  return 0;
}
