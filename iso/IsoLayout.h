#pragma once
// Where everything lies in a CD's on-disk records: the volume descriptors, the
// directory record, the System Use (SUSP and Rock Ridge) entries and the El
// Torito boot catalog. Both-endian fields hold the value little-endian first,
// then big-endian. Every offset and width of these records is named here and
// nowhere else.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vel {

constexpr std::size_t kIsoSectorBytes = 2048;  // user data of one CD sector, one descriptor
constexpr std::int64_t kFirstDescriptorSector = 16;

// Volume descriptor fields (offsets from the start of the 2048-byte descriptor).
namespace vd {
constexpr std::size_t Type = 0;               // 1: 0 boot record, 1 primary, 2 supplementary, 255 terminator
constexpr std::size_t StandardId = 1;         // 5: "CD001"
constexpr std::size_t Version = 6;            // 1: 1
constexpr std::size_t BootSystemId = 7;       // 32: "EL TORITO SPECIFICATION" (boot record)
constexpr std::size_t SystemId = 8;           // 32
constexpr std::size_t VolumeId = 40;          // 32
constexpr std::size_t BootCatalogBlock = 71;  // 4 LE (boot record)
constexpr std::size_t BootRecordTail = 75;    // to the end: zero (boot record)
constexpr std::size_t Unused72 = 72;          // 8: zero (primary)
constexpr std::size_t VolumeSpaceSize = 80;   // 8 both-endian
constexpr std::size_t EscapeSequences = 88;   // 32 (supplementary)
// In a primary descriptor the escape-sequence field is unused; some mastering
// tools put text in its first three bytes, so only the rest must be zero.
constexpr std::size_t UnusedEscapeTail = 91;
constexpr std::size_t VolumeSetSize = 120;        // 4 both-endian 16-bit
constexpr std::size_t LogicalBlockSize = 128;     // 4 both-endian 16-bit
constexpr std::size_t PathTableSize = 132;        // 8 both-endian
constexpr std::size_t PathTableL = 140;           // 4 LE: first block of the little-endian path table
constexpr std::size_t OptionalPathTableL = 144;   // 4 LE: its optional copy, 0 when none
constexpr std::size_t PathTableM = 148;           // 4 BE: first block of the big-endian path table
constexpr std::size_t OptionalPathTableM = 152;   // 4 BE: its optional copy, 0 when none
constexpr std::size_t RootRecord = 156;           // 34: directory record of the root
constexpr std::size_t VolumeSetId = 190;          // 128
constexpr std::size_t PublisherId = 318;          // 128
constexpr std::size_t DataPreparerId = 446;       // 128
constexpr std::size_t ApplicationId = 574;        // 128
constexpr std::size_t CopyrightFileId = 702;      // 37
constexpr std::size_t AbstractFileId = 739;       // 37
constexpr std::size_t BibliographicFileId = 776;  // 37
constexpr std::size_t CreationDate = 813;         // 17 each: digits and a GMT offset
constexpr std::size_t ModificationDate = 830;
constexpr std::size_t ExpirationDate = 847;
constexpr std::size_t EffectiveDate = 864;
constexpr std::size_t ReservedTail = 1397;  // 651: 0x00 or 0x20 (primary)
constexpr std::size_t Size = kIsoSectorBytes;

// Text field widths in bytes (a Joliet descriptor holds half as many UCS-2 units).
constexpr std::size_t SystemIdWidth = 32;
constexpr std::size_t VolumeIdWidth = 32;
constexpr std::size_t BootSystemIdWidth = 32;
constexpr std::size_t LongIdWidth = 128;  // volume set, publisher, preparer, application
constexpr std::size_t FileIdWidth = 37;   // copyright, abstract, bibliographic
constexpr std::size_t DateWidth = 17;
constexpr std::size_t EscapeWidth = 32;

constexpr std::uint8_t TypeBootRecord = 0;
constexpr std::uint8_t TypePrimary = 1;
constexpr std::uint8_t TypeSupplementary = 2;
constexpr std::uint8_t TypeTerminator = 255;

// The logical block size a descriptor records, taken when it is 512, 1024 or
// 2048; anything else reads as 2048.
constexpr std::uint32_t UsableBlockSize(std::uint16_t recorded) {
  return recorded == 512 || recorded == 1024 || recorded == 2048 ? recorded : std::uint32_t(kIsoSectorBytes);
}
}  // namespace vd

// Directory record fields (offsets from the start of the record).
namespace dr {
constexpr std::size_t Length = 0;       // 1: bytes of the whole record, 0 ends the block's records
constexpr std::size_t Extent = 2;       // 4 LE (+4 BE): first logical block of the data
constexpr std::size_t DataLength = 10;  // 4 LE (+4 BE)
constexpr std::size_t RecordDate = 18;  // 7: years since 1900, month, day, hour, minute, second, GMT offset
constexpr std::size_t Flags = 25;       // 1: bit 0 existence (hidden), 1 directory, 7 more extents follow
constexpr std::size_t IdLength = 32;    // 1
constexpr std::size_t Id = 33;          // IdLength bytes, then a padding byte when IdLength is even
constexpr std::size_t MinSize = 34;     // the fixed part and at least one identifier byte
constexpr std::size_t RootSize = 34;    // the root's record in a volume descriptor

constexpr std::uint8_t FlagHidden = 0x01;
constexpr std::uint8_t FlagDirectory = 0x02;
constexpr std::uint8_t FlagAssociated = 0x04;  // an associated file (a resource fork) beside its namesake
constexpr std::uint8_t FlagMultiExtent = 0x80;
}  // namespace dr

// System Use entries. Every SUSP entry starts with: signature (2 bytes), length
// (1, the whole entry), version (1). Fields are relative to the entry's start.
namespace susp {
constexpr std::size_t Signature = 0;
constexpr std::size_t EntryLength = 2;
constexpr std::size_t Version = 3;
constexpr std::size_t Header = 4;
// "RR": flags at 4; version 1.
constexpr std::size_t RrSize = 5;
// "SP": check bytes 0xBE 0xEF at 4, bytes skipped in every other area at 6.
constexpr std::size_t SpCheck = 4, SpSkip = 6, SpSize = 7;
constexpr std::uint8_t SpCheck1 = 0xBE, SpCheck2 = 0xEF;
// "CE": block (LE at 4), offset in it (LE at 12), length (LE at 20).
constexpr std::size_t CeBlock = 4, CeOffset = 12, CeLength = 20, CeSize = 28;
// "ER": identifier length at 4, descriptor length at 5, source length at 6,
// version at 7, identifier from 8.
constexpr std::size_t ErIdLength = 4, ErId = 8;
// "NM": flags at 4 (1 continues in the next NM, 2 current folder, 4 parent folder), name from 5.
constexpr std::size_t NmFlags = 4, NmName = 5;
constexpr std::uint8_t NmContinue = 0x01, NmCurrent = 0x02, NmParent = 0x04;
// "ZF": algorithm at 4 ("pz" for zisofs), header size in words at 6, log2 of the
// block size at 7, uncompressed size (both-endian) at 8.
constexpr std::size_t ZfAlgorithm = 4, ZfBlockLog = 7, ZfSize = 8, ZfEntrySize = 16;
// "CL": block of the moved folder (LE at 4).
constexpr std::size_t ClBlock = 4, ClSize = 12;
// "PX": the POSIX mode (both-endian 32 bits).
constexpr std::size_t PxMode = 4, PxMinSize = 12;
// "SL": a symbolic link's target as components, each a flag byte, a length and its bytes.
constexpr std::size_t SlFlags = 4, SlComponents = 5;
constexpr std::uint8_t SlContinue = 0x01, SlCurrent = 0x02, SlParent = 0x04, SlRoot = 0x08;
}  // namespace susp

// Boot catalog entries (32 bytes each): the validation entry, then the initial entry.
namespace bc {
constexpr std::size_t HeaderId = 0;    // 1: 1
constexpr std::size_t PlatformId = 1;  // 1
constexpr std::size_t Reserved = 2;    // 2: zero
constexpr std::size_t IdString = 4;    // 24: developer of the CD
constexpr std::size_t IdStringWidth = 24;
constexpr std::size_t Key55 = 30;  // 1: 0x55
constexpr std::size_t KeyAA = 31;  // 1: 0xAA
constexpr std::size_t EntrySize = 32;
// The initial/default entry, relative to its own start.
constexpr std::size_t BootIndicator = 0;         // 1: 0x88 bootable, 0x00 not; 0x90/0x91 a section header
constexpr std::size_t MediaType = 1;             // 1
constexpr std::size_t LoadSegment = 2;           // 2 LE
constexpr std::size_t SystemType = 4;            // 1
constexpr std::size_t SectorCount = 6;           // 2 LE
constexpr std::size_t InitialEntryUsed = 8;      // the bytes above; the rest is reserved
constexpr std::size_t LoadRba = 8;               // 4 LE: first 2048-byte sector of the boot image
constexpr std::size_t VirtualSectorBytes = 512;  // the unit of SectorCount

constexpr std::uint8_t Bootable = 0x88, NotBootable = 0x00;
constexpr std::uint8_t SectionHeader = 0x90, LastSectionHeader = 0x91;
}  // namespace bc

static_assert(vd::ReservedTail + 651 == vd::Size, "a volume descriptor is 2048 bytes");
static_assert(vd::EffectiveDate + vd::DateWidth + 2 == 883, "file structure version at 881, 882 reserved");
static_assert(vd::RootRecord + dr::RootSize == vd::VolumeSetId, "the root record is 34 bytes");
static_assert(vd::OptionalPathTableM + 4 == vd::RootRecord, "four path table locations before the root");
static_assert(bc::LoadRba + 4 <= bc::EntrySize);
static_assert(vd::CopyrightFileId + vd::FileIdWidth == vd::AbstractFileId);
static_assert(vd::BibliographicFileId + vd::FileIdWidth == vd::CreationDate);
static_assert(vd::EscapeSequences + vd::EscapeWidth == vd::VolumeSetSize);
static_assert(dr::Id + 1 == dr::MinSize && dr::RecordDate + 7 == dr::Flags);
static_assert(bc::KeyAA + 1 == bc::EntrySize, "a boot catalog entry is 32 bytes");
static_assert(bc::IdString + bc::IdStringWidth + 2 == bc::Key55);
static_assert(susp::CeLength + 8 == susp::CeSize && susp::ClBlock + 8 == susp::ClSize);

// One 2048-byte volume descriptor as read, and the tests that recognise it
// (the drive probe uses them too).
using IsoDescriptor = std::array<std::uint8_t, vd::Size>;

// The primary volume descriptor test, on a 2048-byte sector.
bool IsPrimaryVolumeDescriptor(const IsoDescriptor& sector);
// A supplementary descriptor of one volume: taken as Joliet, whatever its escape sequences.
bool IsJolietDescriptor(const IsoDescriptor& sector);
// A boot record descriptor naming El Torito, with its reserved area zero.
bool IsElToritoBootRecord(const IsoDescriptor& sector);

}  // namespace vel
