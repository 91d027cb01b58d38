#pragma once
// NTFS on-disk layout: the boot sector, MFT (FILE) records and their attributes,
// index (INDX) blocks and entries, attribute lists, reparse points. Every field is
// little-endian; offsets are bytes from the start of the structure named.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vel::ntfs {

// Boot sector (sector 0 of the volume; a copy in the volume's last sector).
namespace boot {
constexpr std::size_t Size = 512;
constexpr std::size_t OemId = 3;  // 8  "NTFS    "
constexpr std::size_t OemIdWidth = 8;
constexpr std::size_t BytesPerSector = 11;     // 2  256..4096, a power of two
constexpr std::size_t SectorsPerCluster = 13;  // 1  1..128, or 256 - shift for larger clusters
constexpr std::size_t ReservedSectors = 14;    // 2  always 0
constexpr std::size_t MediaDescriptor = 21;    // 1  0xF8
constexpr std::size_t HiddenSectors = 28;      // 4  the partition's start, for booting
constexpr std::size_t TotalSectors = 40;       // 8  sectors of the volume, the backup boot sector's not counted
constexpr std::size_t MftCluster = 48;         // 8  LCN of $MFT's first cluster
constexpr std::size_t MftMirrCluster = 56;     // 8  LCN of $MFTMirr
constexpr std::size_t ClustersPerRecord = 64;  // 1  signed: > 0 clusters, < 0 a record of 2^-n bytes
constexpr std::size_t ClustersPerIndex = 68;   // 1  the same for index blocks
constexpr std::size_t SerialNumber = 72;       // 8
constexpr std::size_t Checksum = 80;           // 4  unused, 0
constexpr std::size_t Signature = 510;         // 2  0x55 0xAA
constexpr std::string_view kOemId = "NTFS    ";
constexpr std::uint32_t MinSectorSize = 256;
constexpr std::uint32_t MaxSectorSize = 4096;
// Clusters larger than 2 MiB are refused; Windows writes none larger.
constexpr std::uint32_t MaxClusterShift = 21;
constexpr std::uint32_t MinRecordSize = 256;
constexpr std::uint32_t MaxRecordSize = 65536;
}  // namespace boot

// Multi-sector records (FILE and INDX): a header naming the update sequence array.
// The last two bytes of every 512-byte stride hold the update sequence number on
// disk; the array keeps the bytes they replaced.
namespace multi {
constexpr std::size_t Magic = 0;      // 4  "FILE" or "INDX"
constexpr std::size_t UsaOffset = 4;  // 2  offset of the update sequence array
constexpr std::size_t UsaCount = 6;   // 2  entries: the number itself, then one per stride
constexpr std::size_t HeaderEnd = 8;
constexpr std::size_t Stride = 512;
}  // namespace multi

// FILE record header.
namespace record {
constexpr std::size_t LogSequence = 8;       // 8  $LogFile sequence number
constexpr std::size_t SequenceNumber = 16;   // 2  bumped each time the record is reused
constexpr std::size_t LinkCount = 18;        // 2  hard links (names outside the DOS namespace)
constexpr std::size_t FirstAttribute = 20;   // 2  offset of the first attribute
constexpr std::size_t Flags = 22;            // 2  InUse, Directory...
constexpr std::size_t BytesInUse = 24;       // 4
constexpr std::size_t BytesAllocated = 28;   // 4  the record size
constexpr std::size_t BaseRecord = 32;       // 8  file reference of the base record, 0 in a base record
constexpr std::size_t NextAttributeId = 40;  // 2
constexpr std::size_t RecordNumber = 44;     // 4  the record's own number (3.1 and later)
constexpr std::size_t MinHeader = 48;
constexpr std::uint16_t InUse = 0x0001;
constexpr std::uint16_t Directory = 0x0002;
constexpr std::string_view kMagic = "FILE";
}  // namespace record

// The metadata files' record numbers.
namespace meta {
constexpr std::uint64_t Mft = 0;
constexpr std::uint64_t MftMirr = 1;
constexpr std::uint64_t LogFile = 2;
constexpr std::uint64_t Volume = 3;
constexpr std::uint64_t AttrDef = 4;
constexpr std::uint64_t Root = 5;
constexpr std::uint64_t Bitmap = 6;
constexpr std::uint64_t Boot = 7;
constexpr std::uint64_t BadClus = 8;
constexpr std::uint64_t Secure = 9;
constexpr std::uint64_t UpCase = 10;
constexpr std::uint64_t Extend = 11;
// Records below this are the volume's own, listed as none of its files.
constexpr std::uint64_t FirstUserRecord = 16;
// $MFTMirr holds copies of at least this many records.
constexpr std::uint64_t MirroredRecords = 4;
}  // namespace meta

// A file reference: the record number in the low 48 bits, its sequence number above.
constexpr std::uint64_t kRecordMask = 0x0000FFFFFFFFFFFFull;
constexpr std::uint16_t ReferenceSequence(std::uint64_t ref) { return std::uint16_t(ref >> 48); }
constexpr std::uint64_t ReferenceRecord(std::uint64_t ref) { return ref & kRecordMask; }

// Attribute types.
enum AttrType : std::uint32_t {
  StandardInformation = 0x10,
  AttributeList = 0x20,
  FileName = 0x30,
  ObjectId = 0x40,
  SecurityDescriptor = 0x50,
  VolumeName = 0x60,
  VolumeInformation = 0x70,
  Data = 0x80,
  IndexRoot = 0x90,
  IndexAllocation = 0xA0,
  BitmapAttr = 0xB0,
  ReparsePoint = 0xC0,
  EndOfAttributes = 0xFFFFFFFF,
};

// Attribute header, common part.
namespace attr {
constexpr std::size_t Type = 0;         // 4
constexpr std::size_t Length = 4;       // 4  the whole attribute, a multiple of 8
constexpr std::size_t NonResident = 8;  // 1
constexpr std::size_t NameLength = 9;   // 1  UTF-16 units
constexpr std::size_t NameOffset = 10;  // 2
constexpr std::size_t Flags = 12;       // 2  Compressed, Encrypted, Sparse
constexpr std::size_t Id = 14;          // 2
constexpr std::size_t CommonEnd = 16;
// Resident
constexpr std::size_t ValueLength = 16;  // 4
constexpr std::size_t ValueOffset = 20;  // 2
constexpr std::size_t ResidentEnd = 24;
// Non-resident
constexpr std::size_t FirstVcn = 16;         // 8
constexpr std::size_t LastVcn = 24;          // 8
constexpr std::size_t RunlistOffset = 32;    // 2
constexpr std::size_t CompressionUnit = 34;  // 2  log2 of the clusters of a compression unit, 0 for none
constexpr std::size_t AllocatedSize = 40;    // 8
constexpr std::size_t DataSize = 48;         // 8
constexpr std::size_t InitializedSize = 56;  // 8  bytes written; zeros beyond
constexpr std::size_t NonResidentEnd = 64;
constexpr std::size_t CompressedSize = 64;  // 8  only with a compression unit
constexpr std::uint16_t Compressed = 0x0001;
constexpr std::uint16_t Encrypted = 0x4000;
constexpr std::uint16_t Sparse = 0x8000;
constexpr std::uint16_t CompressionMask = 0x00FF;
constexpr std::size_t MinLength = 24;
}  // namespace attr

// $STANDARD_INFORMATION value. Times count 100 ns since 1601-01-01 UTC.
namespace stdinfo {
constexpr std::size_t Created = 0;          // 8
constexpr std::size_t Modified = 8;         // 8
constexpr std::size_t MftChanged = 16;      // 8
constexpr std::size_t Accessed = 24;        // 8
constexpr std::size_t FileAttributes = 32;  // 4
constexpr std::size_t MinSize = 36;
}  // namespace stdinfo

// File attribute bits ($STANDARD_INFORMATION and $FILE_NAME).
namespace fileattr {
constexpr std::uint32_t ReadOnly = 0x0001;
constexpr std::uint32_t Hidden = 0x0002;
constexpr std::uint32_t System = 0x0004;
constexpr std::uint32_t Archive = 0x0020;
constexpr std::uint32_t SparseFile = 0x0200;
constexpr std::uint32_t ReparsePoint = 0x0400;
constexpr std::uint32_t Compressed = 0x0800;
constexpr std::uint32_t Encrypted = 0x4000;
constexpr std::uint32_t DirectoryIndex = 0x10000000;  // $FILE_NAME only: a folder
}  // namespace fileattr

// $FILE_NAME value, also the key of a $I30 index entry.
namespace filename {
constexpr std::size_t Parent = 0;          // 8  file reference of the folder
constexpr std::size_t Created = 8;         // 8
constexpr std::size_t Modified = 16;       // 8
constexpr std::size_t MftChanged = 24;     // 8
constexpr std::size_t Accessed = 32;       // 8
constexpr std::size_t AllocatedSize = 40;  // 8
constexpr std::size_t DataSize = 48;       // 8
constexpr std::size_t Flags = 56;          // 4  file attribute bits
constexpr std::size_t Reparse = 60;        // 4
constexpr std::size_t NameLength = 64;     // 1  UTF-16 units
constexpr std::size_t Namespace = 65;      // 1
constexpr std::size_t Name = 66;           // 2 × NameLength
constexpr std::uint8_t Posix = 0;          // any characters but NUL and "/", case kept apart
constexpr std::uint8_t Win32 = 1;
constexpr std::uint8_t Dos = 2;          // the 8.3 name beside a Win32 one
constexpr std::uint8_t Win32AndDos = 3;  // one name valid in both
}  // namespace filename

// $ATTRIBUTE_LIST entry.
namespace attrlist {
constexpr std::size_t Type = 0;        // 4
constexpr std::size_t Length = 4;      // 2  the whole entry
constexpr std::size_t NameLength = 6;  // 1
constexpr std::size_t NameOffset = 7;  // 1
constexpr std::size_t FirstVcn = 8;    // 8
constexpr std::size_t Record = 16;     // 8  file reference of the record holding the attribute
constexpr std::size_t Id = 24;         // 2
constexpr std::size_t MinLength = 26;
}  // namespace attrlist

// $VOLUME_INFORMATION value.
namespace volinfo {
constexpr std::size_t MajorVersion = 8;  // 1
constexpr std::size_t MinorVersion = 9;  // 1
constexpr std::size_t Flags = 10;        // 2
constexpr std::size_t MinSize = 12;
constexpr std::uint16_t Dirty = 0x0001;
}  // namespace volinfo

// $INDEX_ROOT value: the index's own header, then a node header.
namespace indexroot {
constexpr std::size_t IndexedType = 0;        // 4  0x30 for a folder's $I30
constexpr std::size_t Collation = 4;          // 4
constexpr std::size_t BlockSize = 8;          // 4  bytes of an INDX block
constexpr std::size_t ClustersPerBlock = 12;  // 1
constexpr std::size_t Node = 16;
}  // namespace indexroot

// Index node header, relative to its own start (in the root or an INDX block).
namespace node {
constexpr std::size_t FirstEntry = 0;  // 4
constexpr std::size_t BytesInUse = 4;  // 4  up to the end of the last entry
constexpr std::size_t Allocated = 8;   // 4
constexpr std::size_t Flags = 12;      // 1  HasChildren
constexpr std::size_t Size = 16;
constexpr std::uint8_t HasChildren = 0x01;
}  // namespace node

// INDX block header.
namespace indx {
constexpr std::size_t LogSequence = 8;  // 8
constexpr std::size_t Vcn = 16;         // 8  the block's own VCN in the allocation
constexpr std::size_t Node = 24;
constexpr std::string_view kMagic = "INDX";
}  // namespace indx

// Index entry.
namespace ientry {
constexpr std::size_t FileReference = 0;  // 8
constexpr std::size_t Length = 8;         // 2  the whole entry, a multiple of 8
constexpr std::size_t KeyLength = 10;     // 2
constexpr std::size_t Flags = 12;         // 2
constexpr std::size_t Key = 16;
constexpr std::size_t MinLength = 16;
constexpr std::uint16_t HasSubnode = 0x01;  // the last 8 bytes hold the child block's VCN
constexpr std::uint16_t Last = 0x02;        // ends the node, holds no key
}  // namespace ientry

// $REPARSE_POINT value.
namespace reparse {
constexpr std::size_t Tag = 0;         // 4
constexpr std::size_t DataLength = 4;  // 2
constexpr std::size_t Data = 8;
// Symbolic link and mount point (junction) data.
constexpr std::size_t SubstituteOffset = 0;  // 2  within the path buffer
constexpr std::size_t SubstituteLength = 2;  // 2  bytes
constexpr std::size_t PrintOffset = 4;       // 2
constexpr std::size_t PrintLength = 6;       // 2
constexpr std::size_t MountPointPaths = 8;   // the path buffer of a junction
constexpr std::size_t LinkFlags = 8;         // 4  a symbolic link's: Relative
constexpr std::size_t SymlinkPaths = 12;     // the path buffer of a symbolic link
constexpr std::uint32_t TagMountPoint = 0xA0000003;
constexpr std::uint32_t TagSymlink = 0xA000000C;
constexpr std::uint32_t Relative = 0x00000001;
}  // namespace reparse

// A symbolic link as Interix (and writers that follow it) stores one: a system
// file whose data is this magic, then the target in UTF-16 without a terminator.
namespace interix {
constexpr std::string_view kLinkMagic{"IntxLNK\x01", 8};
constexpr std::size_t MaxLinkBytes = 8 + 2 * 4096;
}  // namespace interix

// LZNT1: compressed data in chunks of at most 4096 bytes, each behind a 16-bit header.
namespace lznt1 {
constexpr std::size_t ChunkSize = 4096;
constexpr std::uint16_t SizeMask = 0x0FFF;  // stored bytes after the header, minus 1
constexpr std::uint16_t CompressedFlag = 0x8000;
// Compression units larger than this many clusters are not written.
constexpr std::uint32_t MaxUnitShift = 4;
constexpr std::uint32_t MaxClusterSize = 4096;  // no compression with larger clusters
}  // namespace lznt1

static_assert(boot::Signature + 2 == boot::Size);
static_assert(boot::Checksum + 4 <= boot::Signature);
static_assert(record::RecordNumber + 4 == record::MinHeader);
static_assert(attr::ValueOffset + 2 <= attr::ResidentEnd);
static_assert(attr::InitializedSize + 8 == attr::NonResidentEnd);
static_assert(filename::Namespace + 1 == filename::Name);
static_assert(attrlist::Id + 2 == attrlist::MinLength);
static_assert(indexroot::ClustersPerBlock + 4 == indexroot::Node);
static_assert(indx::Node == indx::Vcn + 8);
static_assert(ientry::Flags + 4 == ientry::Key);
static_assert(reparse::LinkFlags + 4 == reparse::SymlinkPaths);

}  // namespace vel::ntfs
