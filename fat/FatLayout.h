#pragma once
// Where everything lies in a FAT volume's on-disk records: the boot sector, the
// FSInfo sector, the 32-byte directory record and the long-name record. All
// numbers are little-endian; every offset and width of these records is named
// here and nowhere else.
#include <cstddef>
#include <cstdint>

namespace vel {

// FAT32 cluster numbers have 28 bits: no volume has more clusters than this.
constexpr std::int64_t kFat32MaxClusters = std::int64_t(1) << 28;

// Boot sector (BIOS parameter block) field offsets.
namespace bpb {
constexpr std::size_t Jump = 0;                // 1  jump opcode, 0xEB
constexpr std::size_t OemName = 3;             // 8  name of the formatting system
constexpr std::size_t BytesPerSector = 11;     // 2
constexpr std::size_t SectorsPerCluster = 13;  // 1
constexpr std::size_t ReservedSectors = 14;    // 2  sectors before the first FAT
constexpr std::size_t FatCount = 16;           // 1
constexpr std::size_t RootEntries = 17;        // 2  0 on FAT32
constexpr std::size_t TotalSectors16 = 19;     // 2
constexpr std::size_t Media = 21;              // 1  media descriptor
constexpr std::size_t SectorsPerFat16 = 22;    // 2
constexpr std::size_t SectorsPerTrack = 24;    // 2
constexpr std::size_t Heads = 26;              // 2
constexpr std::size_t HiddenSectors = 28;      // 4  sectors before the volume
constexpr std::size_t TotalSectors32 = 32;     // 4
// FAT12/16 extended boot record
constexpr std::size_t DriveNumber = 36;   // 1  BIOS drive number
constexpr std::size_t ExtSignature = 38;  // 1  0x29
constexpr std::size_t SerialNumber = 39;  // 4
constexpr std::size_t VolumeLabel = 43;   // 11
constexpr std::size_t TypeText = 54;      // 8  "FAT12   ", "FAT16   "
// FAT32 extended boot record
constexpr std::size_t SectorsPerFat32 = 36;   // 4
constexpr std::size_t RootCluster = 44;       // 4
constexpr std::size_t FsInfoSector = 48;      // 2  sector number of FSInfo
constexpr std::size_t BackupBootSector = 50;  // 2
constexpr std::size_t DriveNumber32 = 64;     // 1  BIOS drive number
constexpr std::size_t SerialNumber32 = 67;    // 4
constexpr std::size_t ExtSignature32 = 66;    // 1  0x29
constexpr std::size_t VolumeLabel32 = 71;     // 11
constexpr std::size_t TypeText32 = 82;        // 8  "FAT32   "
constexpr std::size_t BootSignature32 = 508;  // 4  00 00 55 AA, read as one number
constexpr std::size_t BootMark = 510;         // 2  0x55 0xAA
constexpr std::size_t Size = 512;

constexpr std::size_t OemNameWidth = 8;
constexpr std::size_t LabelWidth = 11;
constexpr std::size_t TypeWidth = 8;
constexpr std::uint8_t JumpOpcode = 0xEB;
constexpr std::uint8_t ExtendedSignature = 0x29;
constexpr std::uint32_t BootSignatureValue = 0xAA550000u;
// A 3.5-inch 1.44 MB floppy (media 0xF0) has 224 root entries; old formatters
// left its type text blank, so that pair alone marks FAT12.
constexpr std::uint8_t FloppyMedia = 0xF0;
constexpr std::uint16_t FloppyRootEntries = 224;
constexpr std::uint8_t HardDiskMedia = 0xF8;
}  // namespace bpb

// FSInfo sector, FAT32 only.
namespace fsinfo {
constexpr std::size_t LeadSignature = 0;      // 4  "RRaA"
constexpr std::size_t StructSignature = 484;  // 4  "rrAa"
constexpr std::size_t FreeClusters = 488;     // 4  last known free count, 0xFFFFFFFF unknown
constexpr std::size_t NextFree = 492;         // 4  hint for the next free cluster
constexpr std::size_t TrailSignature = 508;   // 4  00 00 55 AA
}  // namespace fsinfo

// Directory record, 32 bytes.
namespace dirent {
constexpr std::size_t Name = 0;           // 8  short name; 0x00 ends the folder, 0xE5 deleted
constexpr std::size_t Extension = 8;      // 3  short extension
constexpr std::size_t Attributes = 11;    // 1  0x0F exactly: long-name record
constexpr std::size_t CaseFlags = 12;     // 1  0x08 base, 0x10 extension stored upper, shown lower
constexpr std::size_t CreatedTime = 14;   // 2  DOS time
constexpr std::size_t CreatedDate = 16;   // 2  DOS date
constexpr std::size_t AccessedDate = 18;  // 2  DOS date
constexpr std::size_t ClusterHigh = 20;   // 2  FAT32 only
constexpr std::size_t ModifiedTime = 22;  // 2
constexpr std::size_t ModifiedDate = 24;  // 2
constexpr std::size_t ClusterLow = 26;    // 2
constexpr std::size_t FileSize = 28;      // 4
constexpr std::size_t Size = 32;

constexpr std::size_t NameWidth = 8;
constexpr std::size_t ExtensionWidth = 3;
constexpr std::size_t ShortNameWidth = NameWidth + ExtensionWidth;  // name and extension, the label too
constexpr std::uint8_t EndMark = 0x00;
constexpr std::uint8_t Deleted = 0xE5;
// A name that begins with the character 0xE5 stores 0x05 in its first byte.
constexpr std::uint8_t E5Stand = 0x05;
constexpr std::uint8_t LowerBase = 0x08;
constexpr std::uint8_t LowerExtension = 0x10;
}  // namespace dirent

// Long-name record: 13 UTF-16 units of the name in three pieces, a sequence
// number (0x40 on the last piece, which is stored first) and the checksum of
// the short name it belongs to.
namespace lfn {
constexpr std::size_t Sequence = 0;     // 1
constexpr std::size_t Units1 = 1;       // 5 units
constexpr std::size_t Attributes = 11;  // 1  0x0F
constexpr std::size_t Checksum = 13;    // 1
constexpr std::size_t Units2 = 14;      // 6 units
constexpr std::size_t Units3 = 28;      // 2 units
constexpr std::size_t UnitsPerRecord = 13;
constexpr std::uint8_t AttributeValue = 0x0F;
constexpr std::uint8_t LastMark = 0x40;
constexpr std::uint8_t SequenceMask = 0x3F;
constexpr int MaxRecords = 20;  // 255 characters
}  // namespace lfn

static_assert(bpb::BootMark + 2 == bpb::Size, "the boot mark ends the boot sector");
static_assert(bpb::TypeText32 + bpb::TypeWidth <= bpb::BootSignature32);
static_assert(fsinfo::TrailSignature + 4 == bpb::Size);
static_assert(dirent::FileSize + 4 == dirent::Size, "a directory record is 32 bytes");
static_assert(lfn::Units3 + 2 * 2 == dirent::Size, "a long-name record is one directory record");
static_assert(lfn::Units1 + 5 * 2 == lfn::Attributes && lfn::Units2 + 6 * 2 == lfn::Units3 - 2);
static_assert(5 + 6 + 2 == lfn::UnitsPerRecord);

}  // namespace vel
