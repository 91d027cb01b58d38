#pragma once
// What each byte range of an opened image holds: the structures of its file system
// and the data of each file and folder. A reader lists them so that damage found
// in the image file (unreadable sectors of a capture) can be named.
#include <cstdint>
#include <functional>
#include <string>

namespace vel {

class velDiskImageFile;

enum class TAreaKind : std::uint8_t {
  // FAT
  BootSector,
  FsInfo,
  BackupBootSector,
  ReservedSectors,
  FatCopy,
  RootRegion,  // the fixed root folder of FAT12/16
  FreeClusters,
  UnusedClusters,  // allocated in the FAT, but to no file or folder reached from the root
  BadClusters,     // marked bad in the FAT
  // CD
  SystemArea,
  VolumeDescriptor,
  PathTable,
  BootCatalog,
  BootImage,
  // ext2/3/4
  Superblock,
  GroupDescriptors,
  AllocationBitmap,
  InodeTable,
  Inode,     // one file's or folder's inode record
  MapBlock,  // an extent tree node or indirect block of one file's block map
  Journal,
  // Any file system
  Folder,
  File,
  Slack,  // the tail of a file's last block (cluster) that its size does not reach
  // Bytes of the image file outside the volume, named by the damage report itself
  Unused,           // inside the volume, listed by no reader area
  ContainerHeader,  // in front of the volume
  SectorFraming,    // sync, header and error correction bytes of raw CD sectors
  PartitionTable,   // outside the partition opened: the table, gaps, other partitions
  AfterVolume,      // in the file after the volume's last sector
  PastImageEnd,     // in the map, but beyond the end of the image file
  NotExamined,      // the reader cannot tell what these bytes hold
};

// What losing the bytes means.
enum class TAreaRisk : std::uint8_t {
  Harmless,    // free space, slack: no file loses anything
  Survivable,  // another copy holds the bytes, or nothing needs them to read the files
  Lost,        // a file's data, a folder's entries or a structure the files need
  Unknown,     // nothing can say what the bytes held
};

// One byte range of the volume. Offsets count user-data bytes from the start of
// sector 0 of the volume (velDiskImage::VolumeBytes): a plain FAT volume's byte n
// is byte DataOffset + n of the file; a raw CD sector's user data is counted alone.
struct TImageArea {
  TAreaKind Kind = TAreaKind::Unused;
  TAreaRisk Risk = TAreaRisk::Lost;
  std::int64_t Start = 0;
  std::int64_t Size = 0;
  // The structure's own name when the kind alone does not say it ("FAT copy 2",
  // "Joliet volume descriptor").
  std::string Name;
  // The file or folder (or the file whose slack this is); null for structures.
  const velDiskImageFile* Entry = nullptr;
  // The range [DataStart, DataStart + DataSize) of the entry's data (of the
  // structure's bytes, for a structure) that the area holds. Byte Start + k of
  // the area is byte DataStart + k of the data, unless Whole is set: then any
  // damage in the area loses the whole range (a compressed block, a block table).
  std::int64_t DataStart = 0;
  std::int64_t DataSize = 0;
  bool Whole = false;
  // Areas of one group (non-zero) are copies of one structure, of one size: bytes
  // lost in one copy are survivable while another copy holds them.
  int MirrorGroup = 0;
  int MirrorCopy = 0;
};

using AreaSink = std::function<void(const TImageArea&)>;

// "boot sector", "FAT copy", "free space"...
const char* AreaKindText(TAreaKind kind);
// "harmless", "survivable", "lost", "unknown".
const char* AreaRiskText(TAreaRisk risk);

}  // namespace vel
