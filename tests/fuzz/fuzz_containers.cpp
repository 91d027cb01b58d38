// Arbitrary bytes opened as a container: qcow2, VMDK, VHD, VDI, Android sparse,
// split and compressed images must hold up without crash, hang or stray read:
// tables that loop or point past the end, huge sizes, backing files that name
// themselves. The disk inside is read (whole when small, else samples and its end),
// then opened and its files, areas and byte runs read like any image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/ContainerFormats.h"
#include "fat/vel_DiskImageFAT.h"
#include "image/Containers.h"
#include "image/FileFormats.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (vel::RegisterFatReader(), vel::RegisterContainerFormats(),
                                  vel::SetUnpackedCopyLimit(std::int64_t(64) << 20), true);
  (void)registered;
  vel::fuzz::InputFile input(data, size);
  std::shared_ptr<vel::velByteSource> file = vel::OpenFileSource(input.Path());
  if (!file) return 0;
  vel::ContainerStack stack = vel::OpenContainers(file, input.Path());
  if (stack.Disk) {
    vel::velByteSource& disk = *stack.Disk;
    std::vector<std::uint8_t> buffer(1 << 16);
    const std::int64_t end = disk.Size();
    // The whole disk up to 32 MiB (all of any seed's), then 64 samples spread over
    // a larger one and its last bytes.
    for (std::int64_t at = 0; at < std::min<std::int64_t>(end, 32 << 20); at += std::int64_t(buffer.size()))
      if (disk.ReadAt(at, buffer.data(), buffer.size()) < 0) (void)disk.UnreadableReason(at, 1 << 16);
    for (int i = 1; i <= 64; ++i) disk.ReadAt(end / 64 * i - 777, buffer.data(), 1500);
    disk.ReadAt(end - 100, buffer.data(), 4096);
    (void)disk.Facts();
    for (const auto& layer : stack.Layers) {
      (void)layer->UnreadableRanges();
      (void)layer->Problems();
    }
  }
  std::unique_ptr<vel::velDiskImage> image = vel::OpenDiskImage(input.Path());
  if (image->IsOpen) vel::fuzz::ReadAllFiles(*image);
  return 0;
}
