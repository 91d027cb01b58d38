#include "image/PartitionedImage.h"

#include "image/ReaderRegistry.h"

namespace vel {

bool velDiskImage::HoldsFileSystem() const { return false; }

std::string velDiskImage::ProbeFileSystemAt(std::int64_t) { return {}; }

bool velDiskImage::SelectPartition(int number) {
  const DiskPartition* partition = nullptr;
  for (const DiskPartition& p : Partitions)
    if (p.Number == number) partition = &p;
  if (!partition || partition->PastEnd) return false;
  // An open image switches only to a partition its own reader takes up; another
  // reader's partition is opened anew by OpenDiskImage.
  if (HasStream() && ProbeFileSystemAt(partition->Start).empty()) return false;
  const std::string fileName = FileName;
  // The reader sets the sector geometry from what it finds there.
  DataOffset = partition->Start;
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

bool ReadPartitions(velDiskImage& image, bool hybrid) {
  const ImageBytesReader read = [&image](std::int64_t offset, void* out, std::size_t size) {
    return image.ReadFileAt(offset, out, size);
  };
  PartitionTable table = ReadPartitionTable(read, image.FileSize, hybrid);
  if (table.Scheme == PartitionScheme::None) return false;
  // Type codes name partitions, nothing more: sfdisk and fdisk give a new
  // partition type 0x83 (or "Linux filesystem") whatever is put in it.
  for (DiskPartition& p : table.Partitions)
    if (!p.PastEnd) p.Reader = ProbeContent(read, p.Start, &p.FileSystem);
  image.Partitions = std::move(table.Partitions);
  image.PartitionProblems = std::move(table.Problems);
  return true;
}

int DefaultPartition(const std::vector<DiskPartition>& partitions) {
  for (const bool typedFat : {true, false})
    for (const DiskPartition& p : partitions)
      if (p.Reader != 0 && p.MayHoldFat == typedFat) return p.Number;
  return 0;
}

}  // namespace vel
