#pragma once
// Where everything lies in an exFAT volume's on-disk records: the boot sector and
// its region, the FAT, and the 32-byte directory entries. All numbers are
// little-endian; every offset and width of these records is named here and
// nowhere else.
#include <cstddef>
#include <cstdint>

namespace vel::exfat {

// Boot sector: the first sector of the main and of the backup boot region.
namespace boot {
constexpr std::size_t Jump = 0;                      // 3  EB 76 90
constexpr std::size_t FileSystemName = 3;            // 8  "EXFAT   "
constexpr std::size_t MustBeZero = 11;               // 53 all zero, so FAT drivers refuse the volume
constexpr std::size_t PartitionOffset = 64;          // 8  sectors before the volume on its disk
constexpr std::size_t VolumeLength = 72;             // 8  sectors
constexpr std::size_t FatOffset = 80;                // 4  sectors from the volume start
constexpr std::size_t FatLength = 84;                // 4  sectors of one FAT
constexpr std::size_t ClusterHeapOffset = 88;        // 4  sectors from the volume start
constexpr std::size_t ClusterCount = 92;             // 4  clusters of the heap, the first numbered 2
constexpr std::size_t RootCluster = 96;              // 4  first cluster of the root folder
constexpr std::size_t SerialNumber = 100;            // 4
constexpr std::size_t Revision = 104;                // 2  minor in the low byte, major in the high byte
constexpr std::size_t VolumeFlags = 106;             // 2  see the flag bits below
constexpr std::size_t BytesPerSectorShift = 108;     // 1  9..12
constexpr std::size_t SectorsPerClusterShift = 109;  // 1  0..25 - BytesPerSectorShift
constexpr std::size_t NumberOfFats = 110;            // 1  1, or 2 with TexFAT
constexpr std::size_t DriveSelect = 111;             // 1
constexpr std::size_t PercentInUse = 112;            // 1  0..100, 0xFF unknown
constexpr std::size_t BootSignature = 510;           // 2  0x55 0xAA
constexpr std::size_t Size = 512;                    // the fields above fit the smallest sector

constexpr std::size_t FileSystemNameWidth = 8;
constexpr std::size_t MustBeZeroWidth = 53;
constexpr char kFileSystemName[] = "EXFAT   ";
constexpr std::uint8_t MinSectorShift = 9;
constexpr std::uint8_t MaxSectorShift = 12;
constexpr std::uint8_t MaxClusterShift = 25;  // sector shift + cluster shift: clusters up to 32 MiB
// The boot region: boot sector, 8 extended boot sectors, the OEM parameters, a
// reserved sector, then the checksum sector; the backup region follows it.
constexpr std::int64_t ChecksumSector = 11;
constexpr std::int64_t BackupRegion = 12;
constexpr std::int64_t RegionSectors = 12;
// The FAT starts after both boot regions.
constexpr std::int64_t MinFatOffset = 24;

// VolumeFlags bits.
constexpr std::uint16_t ActiveFat = 0x0001;     // second FAT and bitmap in use (TexFAT)
constexpr std::uint16_t VolumeDirty = 0x0002;   // not cleanly unmounted
constexpr std::uint16_t MediaFailure = 0x0004;  // the writer met I/O errors
constexpr std::uint16_t ClearToZero = 0x0008;
}  // namespace boot

static_assert(boot::MustBeZero + boot::MustBeZeroWidth == boot::PartitionOffset);
static_assert(boot::PercentInUse < boot::BootSignature && boot::BootSignature + 2 == boot::Size);

// FAT entries are 32 bits; clusters 0 and 1 have none of their own.
namespace fat {
constexpr std::uint32_t FirstCluster = 2;
constexpr std::uint32_t BadCluster = 0xFFFFFFF7u;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFFu;
// The largest cluster count: cluster numbers stay below the bad-cluster mark.
constexpr std::uint32_t MaxClusterCount = 0xFFFFFFF5u;
constexpr std::size_t EntrySize = 4;
}  // namespace fat

// Directory entries: 32 bytes each; byte 0 is the entry type.
//   type bits: 7 in use | 6 secondary | 5 benign | 4-0 type code
namespace entry {
constexpr std::size_t Type = 0;  // 1
constexpr std::size_t Size = 32;
constexpr std::uint8_t EndOfDirectory = 0x00;
constexpr std::uint8_t InUse = 0x80;
constexpr std::uint8_t Secondary = 0x40;

constexpr std::uint8_t AllocationBitmap = 0x81;
constexpr std::uint8_t UpcaseTable = 0x82;
constexpr std::uint8_t VolumeLabel = 0x83;
constexpr std::uint8_t File = 0x85;
constexpr std::uint8_t VolumeGuid = 0xA0;
constexpr std::uint8_t StreamExtension = 0xC0;
constexpr std::uint8_t FileName = 0xC1;

// The fields every primary and secondary entry with a cluster allocation share.
constexpr std::size_t SecondaryCount = 1;  // 1  primary entries: secondary entries that follow
constexpr std::size_t SetChecksum = 2;     // 2  primary entries: over the whole set, this field skipped
constexpr std::size_t FirstCluster = 20;   // 4
constexpr std::size_t DataLength = 24;     // 8
}  // namespace entry

// Allocation bitmap entry (0x81): one bit per cluster of the heap, cluster 2 first.
namespace bitmap {
constexpr std::size_t Flags = 1;  // 1  bit 0: which FAT this bitmap belongs to
}  // namespace bitmap

// Up-case table entry (0x82).
namespace upcase {
constexpr std::size_t TableChecksum = 4;  // 4  the boot checksum rule over the table's bytes
}  // namespace upcase

// Volume label entry (0x83).
namespace label {
constexpr std::size_t CharacterCount = 1;  // 1  0..11
constexpr std::size_t Text = 2;            // 22 UTF-16 units
constexpr std::size_t MaxCharacters = 11;
}  // namespace label

// Volume GUID entry (0xA0), a primary entry without secondaries.
namespace guid {
constexpr std::size_t PrimaryFlags = 4;  // 2
constexpr std::size_t Value = 6;         // 16
constexpr std::size_t Width = 16;
}  // namespace guid

// File entry (0x85), the primary entry of a file or folder.
//   timestamps: bits 31-25 year since 1980 | 24-21 month | 20-16 day |
//               15-11 hour | 10-5 minute | 4-0 seconds / 2  (a DOS date over a DOS time)
//   UTC offset: bit 7 valid | bits 6-0 signed quarter hours east of UTC
namespace file {
constexpr std::size_t Attributes = 4;          // 2  read-only 0x01, hidden 0x02, system 0x04, folder 0x10, archive 0x20
constexpr std::size_t CreatedTimestamp = 8;    // 4
constexpr std::size_t ModifiedTimestamp = 12;  // 4
constexpr std::size_t AccessedTimestamp = 16;  // 4
constexpr std::size_t Created10ms = 20;        // 1  0..199 hundredths added to the 2-second time
constexpr std::size_t Modified10ms = 21;       // 1
constexpr std::size_t CreatedUtcOffset = 22;   // 1
constexpr std::size_t ModifiedUtcOffset = 23;  // 1
constexpr std::size_t AccessedUtcOffset = 24;  // 1
constexpr std::uint8_t MinSecondaryCount = 2;  // a stream extension and one name entry
constexpr std::uint8_t MaxSecondaryCount = 18;  // a stream extension and 17 name entries
constexpr std::uint8_t Max10ms = 199;
constexpr std::uint8_t UtcOffsetValid = 0x80;
constexpr std::uint16_t FolderAttribute = 0x10;
}  // namespace file

// Stream extension entry (0xC0), the first secondary of a file's set.
namespace stream {
constexpr std::size_t Flags = 1;            // 1  bit 0 allocation possible, bit 1 no FAT chain
constexpr std::size_t NameLength = 3;       // 1  UTF-16 units, 1..255
constexpr std::size_t NameHash = 4;         // 2
constexpr std::size_t ValidDataLength = 8;  // 8  bytes written; past it the file reads as zeros
constexpr std::uint8_t AllocationPossible = 0x01;
constexpr std::uint8_t NoFatChain = 0x02;  // the clusters lie in one contiguous run
}  // namespace stream

// File name entry (0xC1): 15 UTF-16 units of the name.
namespace name {
constexpr std::size_t Units = 2;  // 30
constexpr std::size_t UnitsPerEntry = 15;
constexpr std::size_t MaxLength = 255;
}  // namespace name

static_assert(entry::DataLength + 8 == entry::Size, "allocation fields end the entry");
static_assert(label::Text + 2 * label::MaxCharacters <= entry::Size);
static_assert(guid::Value + guid::Width <= entry::Size);
static_assert(file::AccessedUtcOffset < entry::Size);
static_assert(stream::ValidDataLength + 8 <= entry::FirstCluster);
static_assert(name::Units + 2 * name::UnitsPerEntry == entry::Size, "a name entry holds 15 units");
static_assert((name::MaxLength + name::UnitsPerEntry - 1) / name::UnitsPerEntry + 1 == file::MaxSecondaryCount);

}  // namespace vel::exfat
