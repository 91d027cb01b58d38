#include "image/PartitionedImage.h"

#include "image/ReaderRegistry.h"

namespace vel {

bool velDiskImage::HoldsFileSystem() const { return false; }

std::string velDiskImage::ProbeFileSystemAt(std::int64_t) { return {}; }

bool velDiskImage::SelectPartition(int number) {
  const DiskPartition* partition = nullptr;
  for (const DiskPartition& p : Partitions)
    if (p.Number == number) partition = &p;
  if (!partition || !partition->MayHoldFat || partition->PastEnd) return false;
  const std::string fileName = FileName;
  DataOffset = partition->Start;
  SectorStride = mbr::SectorSize;
  SectorSize = 0;
  SectorsPerBlock = 1;
  SectorCount = 0;
  MediaKind = DriveNone;
  FileSystemName.clear();
  VolumeLabel.clear();
  CurrentPartition = number;
  Open(fileName);
  return HoldsFileSystem();
}

void OpenPartitionedImage(velDiskImage& image, int wanted) {
  PartitionTable table = ReadPartitionTable(
      [&image](std::int64_t offset, void* out, std::size_t size) { return image.ReadFileAt(offset, out, size); },
      image.FileSize);
  if (table.Scheme == PartitionScheme::None) return;
  const ImageBytesReader read = [&image](std::int64_t offset, void* out, std::size_t size) {
    return image.ReadFileAt(offset, out, size);
  };
  for (DiskPartition& p : table.Partitions) {
    if (p.PastEnd) continue;
    if (p.MayHoldFat) p.FileSystem = image.ProbeFileSystemAt(p.Start);
    // Other readers know their volumes by content (type 0x07 is NTFS or exFAT).
    if (p.FileSystem.empty() && ProbeContent(read, p.Start, &p.FileSystem) != 0) p.MayHoldFat = true;
  }
  image.Partitions = std::move(table.Partitions);
  image.PartitionProblems = std::move(table.Problems);
  image.FormatName = kPartitionedFormatName;
  if (wanted == 0) {
    for (const DiskPartition& p : image.Partitions)
      if (p.HoldsFat()) {
        wanted = p.Number;
        break;
      }
  }
  if (wanted != 0) image.SelectPartition(wanted);
}

}  // namespace vel
