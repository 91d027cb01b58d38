#pragma once
// Where everything lies in a UDF volume's on-disk records: the volume recognition
// sequence, descriptor tags, the volume descriptors, partition maps, the file set
// descriptor, ICBs (file entries), allocation descriptors and file identifier
// descriptors. All numbers are little-endian. Every offset and width of these
// records is named here and nowhere else.
#include <cstddef>
#include <cstdint>

namespace vel::udf {

// Volume recognition sequence: descriptors of 2048 bytes from byte 32768, whatever
// the block size (a block larger than 2048 bytes holds one descriptor each).
namespace vrs {
constexpr std::int64_t FirstOffset = 32768;
constexpr std::size_t Stride = 2048;
constexpr int MaxDescriptors = 64;     // the sequence is read no further than this
constexpr std::size_t Type = 0;        // 1: 0 for BEA01, NSR0x, TEA01
constexpr std::size_t StandardId = 1;  // 5: "BEA01", "NSR02", "NSR03", "TEA01", "CD001", ...
constexpr std::size_t IdWidth = 5;
}  // namespace vrs

// Descriptor tag, the first 16 bytes of every descriptor.
namespace tag {
constexpr std::size_t Identifier = 0;  // 2: what the descriptor is (the Id constants)
constexpr std::size_t Version = 2;     // 2: 2 (NSR02) or 3 (NSR03)
constexpr std::size_t Checksum = 4;    // 1: sum of bytes 0-3 and 5-15, modulo 256
constexpr std::size_t Serial = 6;      // 2
constexpr std::size_t Crc = 8;         // 2: CRC-16 (CCITT, x^16+x^12+x^5+1, initial 0) of the bytes after the tag
constexpr std::size_t CrcLength = 10;  // 2: how many bytes after the tag the CRC covers
constexpr std::size_t Location = 12;   // 4: the block the descriptor says it lies in
constexpr std::size_t Size = 16;
}  // namespace tag

enum TagId : std::uint16_t {
  IdPrimaryVolume = 1,
  IdAnchor = 2,
  IdVolumePointer = 3,
  IdImplementationUse = 4,
  IdPartition = 5,
  IdLogicalVolume = 6,
  IdUnallocatedSpace = 7,
  IdTerminating = 8,
  IdIntegrity = 9,
  IdFileSet = 256,
  IdFileIdentifier = 257,
  IdAllocationExtent = 258,
  IdIndirectEntry = 259,
  IdTerminalEntry = 260,
  IdFileEntry = 261,
  IdExtendedFileEntry = 266,
};

// extent_ad (8): a run of bytes at a block of the volume.
namespace extent {
constexpr std::size_t Length = 0;    // 4: bytes
constexpr std::size_t Location = 4;  // 4: first block
constexpr std::size_t Size = 8;
}  // namespace extent

// lb_addr (6): a block of a partition.
namespace lbaddr {
constexpr std::size_t Block = 0;         // 4: block within the partition
constexpr std::size_t PartitionRef = 4;  // 2: index in the logical volume's partition maps
constexpr std::size_t Size = 6;
}  // namespace lbaddr

// Allocation descriptors. The top two bits of every length give the extent type.
namespace ad {
constexpr std::uint32_t LengthMask = 0x3FFFFFFF;
constexpr int TypeShift = 30;
constexpr std::uint32_t TypeRecorded = 0;      // allocated and recorded
constexpr std::uint32_t TypeNotRecorded = 1;   // allocated, not recorded: reads as zeros
constexpr std::uint32_t TypeNotAllocated = 2;  // neither: reads as zeros
constexpr std::uint32_t TypeContinuation = 3;  // the next allocation extent of descriptors
// short_ad (8)
constexpr std::size_t ShortLength = 0;    // 4
constexpr std::size_t ShortPosition = 4;  // 4: block in the ICB's own partition
constexpr std::size_t ShortSize = 8;
// long_ad (16)
constexpr std::size_t LongLength = 0;    // 4
constexpr std::size_t LongLocation = 4;  // 6: lb_addr
constexpr std::size_t LongImplUse = 10;  // 6
constexpr std::size_t LongSize = 16;
// ext_ad (20)
constexpr std::size_t ExtLength = 0;          // 4: extent length with the type bits
constexpr std::size_t ExtRecordedLength = 4;  // 4
constexpr std::size_t ExtInfoLength = 8;      // 4
constexpr std::size_t ExtLocation = 12;       // 6: lb_addr
constexpr std::size_t ExtSize = 20;
}  // namespace ad

// regid (32): an entity identifier.
namespace regid {
constexpr std::size_t Flags = 0;       // 1
constexpr std::size_t Identifier = 1;  // 23: "*OSTA UDF Compliant", "+NSR03", ...
constexpr std::size_t IdWidth = 23;
constexpr std::size_t Suffix = 24;  // 8: for domain identifiers, the UDF revision (2, BCD) first
constexpr std::size_t Size = 32;
}  // namespace regid

// timestamp (12).
namespace ts {
constexpr std::size_t TypeAndZone = 0;   // 2: bits 15-12 type (1 local time), 11-0 zone in minutes, signed
constexpr std::size_t Year = 2;          // 2, signed
constexpr std::size_t Month = 4;         // 1
constexpr std::size_t Day = 5;           // 1
constexpr std::size_t Hour = 6;          // 1
constexpr std::size_t Minute = 7;        // 1
constexpr std::size_t Second = 8;        // 1
constexpr std::size_t Centiseconds = 9;  // 1
constexpr std::size_t Size = 12;
constexpr std::int16_t ZoneUnspecified = -2047;
}  // namespace ts

// Anchor volume descriptor pointer (tag 2), at block 256, N-256 or N-1.
namespace avdp {
constexpr std::size_t MainSequence = 16;     // 8: extent_ad
constexpr std::size_t ReserveSequence = 24;  // 8: extent_ad
constexpr std::size_t Size = 32;
constexpr std::int64_t FirstBlock = 256;
}  // namespace avdp

// Volume descriptor pointer (tag 3): the sequence goes on elsewhere.
namespace vdp {
constexpr std::size_t NextSequence = 20;  // 8: extent_ad
constexpr std::size_t Size = 28;
}  // namespace vdp

// Primary volume descriptor (tag 1).
namespace pvd {
constexpr std::size_t SequenceNumber = 16;  // 4
constexpr std::size_t VolumeId = 24;        // 32: dstring
constexpr std::size_t VolumeIdWidth = 32;
constexpr std::size_t VolumeSetId = 72;  // 128: dstring
constexpr std::size_t VolumeSetIdWidth = 128;
constexpr std::size_t RecordingTime = 376;  // 12: timestamp
constexpr std::size_t Size = 512;
}  // namespace pvd

// Partition descriptor (tag 5).
namespace pd {
constexpr std::size_t SequenceNumber = 16;  // 4
constexpr std::size_t Flags = 20;           // 2
constexpr std::size_t Number = 22;          // 2: the number partition maps refer to
constexpr std::size_t Contents = 24;        // 32: regid "+NSR02" / "+NSR03"
constexpr std::size_t AccessType = 184;     // 4: 1 read-only, 2 write-once, 3 rewritable, 4 overwritable
constexpr std::size_t Start = 188;          // 4: first block of the partition in the volume
constexpr std::size_t Length = 192;         // 4: blocks
constexpr std::size_t Size = 512;
}  // namespace pd

// Logical volume descriptor (tag 6).
namespace lvd {
constexpr std::size_t SequenceNumber = 16;   // 4
constexpr std::size_t LogicalVolumeId = 84;  // 128: dstring
constexpr std::size_t LogicalVolumeIdWidth = 128;
constexpr std::size_t BlockSize = 212;          // 4: logical block size
constexpr std::size_t DomainId = 216;           // 32: regid "*OSTA UDF Compliant", revision in the suffix
constexpr std::size_t FileSetLocation = 248;    // 16: long_ad of the file set descriptor
constexpr std::size_t MapTableLength = 264;     // 4: bytes of the partition maps
constexpr std::size_t MapCount = 268;           // 4
constexpr std::size_t IntegritySequence = 432;  // 8: extent_ad
constexpr std::size_t Maps = 440;               // the partition maps
}  // namespace lvd

// Partition maps inside the logical volume descriptor.
namespace pmap {
constexpr std::size_t Type = 0;    // 1: 1 or 2
constexpr std::size_t Length = 1;  // 1: bytes of the map, 6 for type 1, 64 for type 2
// Type 1: a partition of this volume, as recorded.
constexpr std::size_t Type1VolumeSequence = 2;  // 2
constexpr std::size_t Type1Partition = 4;       // 2: partition number
constexpr std::size_t Type1Size = 6;
// Type 2: the kind is named by the regid.
constexpr std::size_t Type2Id = 4;               // 32: regid "*UDF Virtual Partition", ...
constexpr std::size_t Type2VolumeSequence = 36;  // 2
constexpr std::size_t Type2Partition = 38;       // 2
constexpr std::size_t Type2Size = 64;
// Sparable partition (type 2).
constexpr std::size_t SparPacketLength = 40;    // 2: blocks per packet
constexpr std::size_t SparTableCount = 42;      // 1: 1 to 4
constexpr std::size_t SparTableSize = 44;       // 4: bytes of each sparing table
constexpr std::size_t SparTableLocations = 48;  // 4 × 4: first block of each copy
constexpr std::size_t SparMaxTables = 4;
// Metadata partition (type 2).
constexpr std::size_t MetaFileLocation = 40;    // 4: block of the metadata file's ICB
constexpr std::size_t MetaMirrorLocation = 44;  // 4: block of the mirror's ICB
constexpr std::size_t MetaBitmapLocation = 48;  // 4
constexpr std::size_t MetaAllocationUnit = 52;  // 4
constexpr std::size_t MetaAlignmentUnit = 56;   // 2
constexpr std::size_t MetaFlags = 58;           // 1: bit 0 the mirror is a copy
}  // namespace pmap

// Sparing table: where defective packets of a sparable partition were moved.
namespace spar {
constexpr std::size_t Id = 16;              // 32: regid "*UDF Sparing Table"
constexpr std::size_t EntryCount = 48;      // 2
constexpr std::size_t SequenceNumber = 52;  // 4
constexpr std::size_t Entries = 56;         // 8 each: original block, mapped block
constexpr std::size_t EntryOriginal = 0;    // 4: first block of the packet in the partition; >= 0xFFFFFFF0: unused
constexpr std::size_t EntryMapped = 4;      // 4: first block of its copy in the volume
constexpr std::size_t EntrySize = 8;
constexpr std::uint32_t FirstUnused = 0xFFFFFFF0;
}  // namespace spar

// Virtual allocation table (the data of the VAT file). UDF 2.00 and later: a header
// then the entries; UDF 1.50: the entries, then a regid and the previous VAT.
namespace vat {
constexpr std::size_t HeaderLength = 0;     // 2
constexpr std::size_t ImplUseLength = 2;    // 2
constexpr std::size_t LogicalVolumeId = 4;  // 128
constexpr std::size_t PreviousVat = 132;    // 4
constexpr std::size_t FileCount = 136;      // 4
constexpr std::size_t FolderCount = 140;    // 4
constexpr std::size_t MinHeader = 152;
constexpr std::size_t Trailer150 = 36;  // regid "*UDF Virtual Alloc Tbl" and the previous VAT
constexpr std::uint32_t Unused = 0xFFFFFFFF;
constexpr std::uint8_t FileType200 = 248;
}  // namespace vat

// File set descriptor (tag 256).
namespace fsd {
constexpr std::size_t RecordingTime = 16;     // 12
constexpr std::size_t LogicalVolumeId = 112;  // 128: dstring
constexpr std::size_t FileSetId = 304;        // 32: dstring
constexpr std::size_t RootIcb = 400;          // 16: long_ad
constexpr std::size_t NextExtent = 448;       // 16: long_ad
constexpr std::size_t Size = 512;
}  // namespace fsd

// ICB tag, at byte 16 of every file entry, indirect entry and terminal entry.
namespace icb {
constexpr std::size_t Start = 16;
constexpr std::size_t StrategyType = 4;  // 2: 4 (one entry) or 4096 (entry and indirect entry)
constexpr std::size_t MaxEntries = 8;    // 2
constexpr std::size_t FileType = 11;     // 1: 4 directory, 5 file, 12 symbolic link, 250-252 metadata
constexpr std::size_t Flags = 18;        // 2: bits 0-2 allocation descriptor kind
constexpr std::size_t Size = 20;
constexpr std::uint16_t FlagsAdMask = 7;
constexpr std::uint16_t AdShort = 0;
constexpr std::uint16_t AdLong = 1;
constexpr std::uint16_t AdExtended = 2;
constexpr std::uint16_t AdEmbedded = 3;
constexpr std::uint8_t TypeDirectory = 4;
constexpr std::uint8_t TypeFile = 5;
constexpr std::uint8_t TypeSymlink = 12;
constexpr std::uint8_t TypeStreamDirectory = 13;
constexpr std::uint8_t TypeMetadata = 250;
constexpr std::uint8_t TypeMetadataMirror = 251;
}  // namespace icb

// Path component, the unit of a symbolic link's data: a kind, then a name for kind 5.
namespace pathc {
constexpr std::size_t Type = 0;          // 1
constexpr std::size_t NameLength = 1;    // 1
constexpr std::size_t Name = 4;          // NameLength bytes of CS0, after a 2-byte version
constexpr std::uint8_t TypeRoot = 1;     // the root folder (with no name)
constexpr std::uint8_t TypeAgreed = 2;   // a place agreed between writer and reader: taken as the root
constexpr std::uint8_t TypeParent = 3;   // ".."
constexpr std::uint8_t TypeCurrent = 4;  // "."
constexpr std::uint8_t TypeName = 5;
}  // namespace pathc

// Indirect entry (tag 259): where the ICB goes on.
namespace ie {
constexpr std::size_t Target = 36;  // 16: long_ad
constexpr std::size_t Size = 52;
}  // namespace ie

// File entry (tag 261).
namespace fe {
constexpr std::size_t Uid = 36;                // 4
constexpr std::size_t Gid = 40;                // 4
constexpr std::size_t Permissions = 44;        // 4: bits 0-4 other, 5-9 group, 10-14 owner (r w x d a)
constexpr std::size_t InformationLength = 56;  // 8: bytes of data
constexpr std::size_t AccessTime = 72;         // 12
constexpr std::size_t ModificationTime = 84;   // 12
constexpr std::size_t AttributeTime = 96;      // 12
constexpr std::size_t EaLength = 168;          // 4
constexpr std::size_t AdLength = 172;          // 4
constexpr std::size_t Variable = 176;          // extended attributes, then allocation descriptors
}  // namespace fe

// Extended file entry (tag 266).
namespace efe {
constexpr std::size_t InformationLength = 56;  // 8
constexpr std::size_t AccessTime = 80;         // 12
constexpr std::size_t ModificationTime = 92;   // 12
constexpr std::size_t CreationTime = 104;      // 12
constexpr std::size_t EaLength = 208;          // 4
constexpr std::size_t AdLength = 212;          // 4
constexpr std::size_t Variable = 216;
}  // namespace efe

// Allocation extent descriptor (tag 258): more allocation descriptors.
namespace aed {
constexpr std::size_t AdLength = 20;  // 4
constexpr std::size_t Variable = 24;
}  // namespace aed

// File identifier descriptor (tag 257): one name in a directory.
namespace fid {
constexpr std::size_t Characteristics = 18;  // 1: the Char bits
constexpr std::size_t IdLength = 19;         // 1: bytes of the name
constexpr std::size_t Icb = 20;              // 16: long_ad of the entry's ICB
constexpr std::size_t ImplUseLength = 36;    // 2
constexpr std::size_t ImplUse = 38;          // ImplUseLength bytes, then the name, then padding to 4
constexpr std::size_t MinSize = 40;          // the fixed part rounded up to 4
constexpr std::uint8_t CharHidden = 0x01;
constexpr std::uint8_t CharDirectory = 0x02;
constexpr std::uint8_t CharDeleted = 0x04;
constexpr std::uint8_t CharParent = 0x08;
}  // namespace fid

// OSTA CS0 compressed names: the first byte says how the rest is stored.
namespace cs0 {
constexpr std::uint8_t Bits8 = 8;       // one byte a character (Latin-1 values)
constexpr std::uint8_t Bits16 = 16;     // UTF-16 big-endian
constexpr std::uint8_t Bits8Alt = 254;  // the same, in names of deleted or empty entries
constexpr std::uint8_t Bits16Alt = 255;
}  // namespace cs0

static_assert(avdp::ReserveSequence + extent::Size == avdp::Size);
static_assert(pmap::MetaFlags < pmap::Type2Size && pmap::SparTableLocations + 16 == pmap::Type2Size);
static_assert(fid::ImplUse + 2 == fid::MinSize);
static_assert(ie::Target + ad::LongSize == ie::Size);
static_assert(fsd::NextExtent + ad::LongSize <= fsd::Size);

}  // namespace vel::udf
