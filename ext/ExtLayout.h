#pragma once
// Where everything lies in an ext2, ext3 or ext4 volume's on-disk records: the
// superblock, the group descriptors, inodes, extent tree nodes, directory entries
// and their checksum tails, and in-inode extended attributes. All numbers are
// little-endian; every offset and width of these records is named here and
// nowhere else.
#include <cstddef>
#include <cstdint>

namespace vel::ext {

// Superblock: 1024 bytes at byte 1024 of the volume; its backups start block 0 of
// groups 1, 3, 5, 7, 9, 25, 27, 49... (sparse_super) or of every group.
namespace sb {
constexpr std::int64_t PrimaryOffset = 1024;
constexpr std::size_t InodesCount = 0x00;           // 4
constexpr std::size_t BlocksCountLo = 0x04;         // 4
constexpr std::size_t ReservedBlocksLo = 0x08;      // 4
constexpr std::size_t FreeBlocksLo = 0x0C;          // 4
constexpr std::size_t FreeInodes = 0x10;            // 4
constexpr std::size_t FirstDataBlock = 0x14;        // 4  1 with 1 KiB blocks, else 0
constexpr std::size_t LogBlockSize = 0x18;          // 4  block size = 1024 << n
constexpr std::size_t LogClusterSize = 0x1C;        // 4  bigalloc: cluster size = 1024 << n
constexpr std::size_t BlocksPerGroup = 0x20;        // 4
constexpr std::size_t ClustersPerGroup = 0x24;      // 4
constexpr std::size_t InodesPerGroup = 0x28;        // 4
constexpr std::size_t MountTime = 0x2C;             // 4  seconds since 1970, UTC
constexpr std::size_t WriteTime = 0x30;             // 4
constexpr std::size_t MountCount = 0x34;            // 2
constexpr std::size_t MaxMountCount = 0x36;         // 2
constexpr std::size_t Magic = 0x38;                 // 2  0xEF53
constexpr std::size_t State = 0x3A;                 // 2  see the state bits below
constexpr std::size_t Errors = 0x3C;                // 2  what to do on errors: 1 continue, 2 read-only, 3 panic
constexpr std::size_t MinorRevision = 0x3E;         // 2
constexpr std::size_t LastCheck = 0x40;             // 4
constexpr std::size_t CheckInterval = 0x44;         // 4
constexpr std::size_t CreatorOs = 0x48;             // 4  0 Linux, 1 Hurd, 2 Masix, 3 FreeBSD, 4 Lites
constexpr std::size_t Revision = 0x4C;              // 4  0 original (128-byte inodes), 1 dynamic
constexpr std::size_t DefaultReservedUid = 0x50;    // 2
constexpr std::size_t DefaultReservedGid = 0x52;    // 2
constexpr std::size_t FirstInode = 0x54;            // 4  first non-reserved inode (revision 1)
constexpr std::size_t InodeSize = 0x58;             // 2  revision 1; 128 before
constexpr std::size_t BlockGroupNumber = 0x5A;      // 2  the group this copy lies in
constexpr std::size_t FeatureCompat = 0x5C;         // 4
constexpr std::size_t FeatureIncompat = 0x60;       // 4
constexpr std::size_t FeatureRoCompat = 0x64;       // 4
constexpr std::size_t Uuid = 0x68;                  // 16
constexpr std::size_t VolumeName = 0x78;            // 16 not necessarily terminated
constexpr std::size_t LastMounted = 0x88;           // 64 the folder last mounted on
constexpr std::size_t ReservedGdtBlocks = 0xCE;     // 2  resize_inode: blocks kept after the GDT
constexpr std::size_t JournalUuid = 0xD0;           // 16
constexpr std::size_t JournalInode = 0xE0;          // 4
constexpr std::size_t JournalDevice = 0xE4;         // 4
constexpr std::size_t LastOrphan = 0xE8;            // 4
constexpr std::size_t HashSeed = 0xEC;              // 16
constexpr std::size_t DefaultHashVersion = 0xFC;    // 1
constexpr std::size_t DescriptorSize = 0xFE;        // 2  64bit: bytes per group descriptor
constexpr std::size_t DefaultMountOptions = 0x100;  // 4
constexpr std::size_t FirstMetaGroup = 0x104;       // 4  meta_bg: first group of descriptors held in meta groups
constexpr std::size_t MkfsTime = 0x108;             // 4
constexpr std::size_t JournalBlocks = 0x10C;        // 68 a copy of the journal inode's i_block and size
constexpr std::size_t BlocksCountHi = 0x150;        // 4  64bit
constexpr std::size_t ReservedBlocksHi = 0x154;     // 4
constexpr std::size_t FreeBlocksHi = 0x158;         // 4
constexpr std::size_t MinExtraInodeSize = 0x15C;    // 2
constexpr std::size_t WantExtraInodeSize = 0x15E;   // 2
constexpr std::size_t Flags = 0x160;                // 4  1 signed hash, 2 unsigned hash, 4 test
constexpr std::size_t LogGroupsPerFlex = 0x174;     // 1  flex_bg: groups per flexible group = 1 << n
constexpr std::size_t ChecksumType = 0x175;         // 1  1 crc32c
constexpr std::size_t KbytesWritten = 0x178;        // 8
constexpr std::size_t ErrorCount = 0x194;           // 4
constexpr std::size_t FirstErrorTime = 0x198;       // 4
constexpr std::size_t LastErrorTime = 0x1CC;        // 4
constexpr std::size_t BackupGroups = 0x24C;         // 8  sparse_super2: the two groups holding backups
constexpr std::size_t LostFoundInode = 0x268;       // 4
constexpr std::size_t ChecksumSeed = 0x270;         // 4  csum_seed: the seed, so the UUID may change
constexpr std::size_t WriteTimeHi = 0x274;          // 1  bits 32-39 of the times above
constexpr std::size_t MountTimeHi = 0x275;          // 1
constexpr std::size_t MkfsTimeHi = 0x276;           // 1
constexpr std::size_t LastCheckHi = 0x277;          // 1
constexpr std::size_t Encoding = 0x27C;             // 2  casefold: 1 UTF-8 12.1
constexpr std::size_t Checksum = 0x3FC;             // 4  crc32c of the bytes before it
constexpr std::size_t Size = 0x400;

constexpr std::size_t UuidWidth = 16;
constexpr std::size_t VolumeNameWidth = 16;
constexpr std::size_t LastMountedWidth = 64;
constexpr std::uint16_t kMagic = 0xEF53;
constexpr std::uint32_t MaxLogBlockSize = 6;  // 64 KiB blocks
constexpr std::uint32_t GoodOldInodeSize = 128;
constexpr std::uint32_t GoodOldFirstInode = 11;
constexpr std::uint8_t ChecksumCrc32c = 1;

// State bits.
constexpr std::uint16_t StateClean = 0x0001;    // unmounted cleanly
constexpr std::uint16_t StateErrors = 0x0002;   // errors were detected
constexpr std::uint16_t StateOrphans = 0x0004;  // orphans being recovered
}  // namespace sb

static_assert(sb::VolumeName + sb::VolumeNameWidth == sb::LastMounted);
static_assert(sb::JournalBlocks + 17 * 4 == sb::BlocksCountHi, "15 block words, size high and low");
static_assert(sb::Checksum + 4 == sb::Size);

// Feature bits: compatible (readers may ignore them), incompatible (a reader that
// does not know one must not read), read-only compatible (readable, not writable).
namespace feature {
constexpr std::uint32_t CompatDirPrealloc = 0x0001;
constexpr std::uint32_t CompatImagicInodes = 0x0002;
constexpr std::uint32_t CompatHasJournal = 0x0004;
constexpr std::uint32_t CompatExtAttr = 0x0008;
constexpr std::uint32_t CompatResizeInode = 0x0010;
constexpr std::uint32_t CompatDirIndex = 0x0020;
constexpr std::uint32_t CompatLazyBg = 0x0040;
constexpr std::uint32_t CompatExcludeBitmap = 0x0100;
constexpr std::uint32_t CompatSparseSuper2 = 0x0200;
constexpr std::uint32_t CompatFastCommit = 0x0400;
constexpr std::uint32_t CompatStableInodes = 0x0800;
constexpr std::uint32_t CompatOrphanFile = 0x1000;

constexpr std::uint32_t IncompatCompression = 0x0001;
constexpr std::uint32_t IncompatFiletype = 0x0002;  // directory entries hold the file type
constexpr std::uint32_t IncompatRecover = 0x0004;   // the journal holds transactions not yet replayed
constexpr std::uint32_t IncompatJournalDev = 0x0008;
constexpr std::uint32_t IncompatMetaBg = 0x0010;
constexpr std::uint32_t IncompatExtents = 0x0040;
constexpr std::uint32_t Incompat64Bit = 0x0080;
constexpr std::uint32_t IncompatMmp = 0x0100;
constexpr std::uint32_t IncompatFlexBg = 0x0200;
constexpr std::uint32_t IncompatEaInode = 0x0400;
constexpr std::uint32_t IncompatDirData = 0x1000;
constexpr std::uint32_t IncompatCsumSeed = 0x2000;
constexpr std::uint32_t IncompatLargeDir = 0x4000;
constexpr std::uint32_t IncompatInlineData = 0x8000;
constexpr std::uint32_t IncompatEncrypt = 0x10000;
constexpr std::uint32_t IncompatCasefold = 0x20000;

constexpr std::uint32_t RoCompatSparseSuper = 0x0001;
constexpr std::uint32_t RoCompatLargeFile = 0x0002;
constexpr std::uint32_t RoCompatBtreeDir = 0x0004;
constexpr std::uint32_t RoCompatHugeFile = 0x0008;
constexpr std::uint32_t RoCompatGdtCsum = 0x0010;
constexpr std::uint32_t RoCompatDirNlink = 0x0020;
constexpr std::uint32_t RoCompatExtraIsize = 0x0040;
constexpr std::uint32_t RoCompatHasSnapshot = 0x0080;
constexpr std::uint32_t RoCompatQuota = 0x0100;
constexpr std::uint32_t RoCompatBigalloc = 0x0200;
constexpr std::uint32_t RoCompatMetadataCsum = 0x0400;
constexpr std::uint32_t RoCompatReplica = 0x0800;
constexpr std::uint32_t RoCompatReadonly = 0x1000;
constexpr std::uint32_t RoCompatProject = 0x2000;
constexpr std::uint32_t RoCompatSharedBlocks = 0x4000;
constexpr std::uint32_t RoCompatVerity = 0x8000;
constexpr std::uint32_t RoCompatOrphanPresent = 0x10000;
}  // namespace feature

// Group descriptor: 32 bytes, or DescriptorSize (64 and up) with 64bit; the table
// starts in the block after the superblock's.
namespace gd {
constexpr std::size_t BlockBitmapLo = 0x00;       // 4
constexpr std::size_t InodeBitmapLo = 0x04;       // 4
constexpr std::size_t InodeTableLo = 0x08;        // 4
constexpr std::size_t FreeBlocksLo = 0x0C;        // 2
constexpr std::size_t FreeInodesLo = 0x0E;        // 2
constexpr std::size_t UsedDirsLo = 0x10;          // 2
constexpr std::size_t Flags = 0x12;               // 2  see the flag bits below
constexpr std::size_t ExcludeBitmapLo = 0x14;     // 4
constexpr std::size_t BlockBitmapCsumLo = 0x18;   // 2
constexpr std::size_t InodeBitmapCsumLo = 0x1A;   // 2
constexpr std::size_t InodeTableUnusedLo = 0x1C;  // 2  inodes at the table's end never used
constexpr std::size_t Checksum = 0x1E;            // 2  crc16 (gdt_csum) or low crc32c (metadata_csum)
constexpr std::size_t Size32 = 0x20;
constexpr std::size_t BlockBitmapHi = 0x20;       // 4
constexpr std::size_t InodeBitmapHi = 0x24;       // 4
constexpr std::size_t InodeTableHi = 0x28;        // 4
constexpr std::size_t FreeBlocksHi = 0x2C;        // 2
constexpr std::size_t FreeInodesHi = 0x2E;        // 2
constexpr std::size_t UsedDirsHi = 0x30;          // 2
constexpr std::size_t InodeTableUnusedHi = 0x32;  // 2
constexpr std::size_t Size64 = 0x40;

constexpr std::uint16_t InodeUninit = 0x0001;  // the inode table and bitmap are not initialised
constexpr std::uint16_t BlockUninit = 0x0002;
constexpr std::uint16_t InodeZeroed = 0x0004;
constexpr std::size_t MaxDescriptorSize = 1024;
}  // namespace gd

static_assert(gd::Checksum + 2 == gd::Size32);
static_assert(gd::InodeTableUnusedHi + 2 <= gd::Size64);

// Inode: 128 bytes, then i_extra_isize bytes of extra fields, then in-inode
// extended attributes up to the superblock's inode size.
//   times: seconds since 1970 UTC, signed 32 bits; an extra word holds bits 32-33 in
//   its low 2 bits and the nanoseconds in its upper 30 bits.
namespace inode {
constexpr std::size_t Mode = 0x00;        // 2  type (bits 15-12) and permissions
constexpr std::size_t Uid = 0x02;         // 2  low 16 bits
constexpr std::size_t SizeLo = 0x04;      // 4
constexpr std::size_t AccessTime = 0x08;  // 4
constexpr std::size_t ChangeTime = 0x0C;  // 4
constexpr std::size_t ModifyTime = 0x10;  // 4
constexpr std::size_t DeleteTime = 0x14;  // 4
constexpr std::size_t Gid = 0x18;         // 2  low 16 bits
constexpr std::size_t LinksCount = 0x1A;  // 2
constexpr std::size_t BlocksLo = 0x1C;    // 4  512-byte units, or blocks with huge_file and its flag
constexpr std::size_t Flags = 0x20;       // 4  see the flag bits below
constexpr std::size_t Version = 0x24;     // 4
constexpr std::size_t Block = 0x28;       // 60 block map, extent tree root, inline data or link target
constexpr std::size_t Generation = 0x64;  // 4
constexpr std::size_t FileAclLo = 0x68;   // 4  extended attribute block
constexpr std::size_t SizeHi = 0x6C;      // 4
constexpr std::size_t BlocksHi = 0x74;    // 2
constexpr std::size_t FileAclHi = 0x76;   // 2
constexpr std::size_t UidHi = 0x78;       // 2
constexpr std::size_t GidHi = 0x7A;       // 2
constexpr std::size_t ChecksumLo = 0x7C;  // 2  low 16 bits of the inode's crc32c
constexpr std::size_t BaseSize = 0x80;
constexpr std::size_t ExtraSize = 0x80;        // 2  bytes of extra fields after the base
constexpr std::size_t ChecksumHi = 0x82;       // 2  high 16 bits, when the extra fields reach it
constexpr std::size_t ChangeTimeExtra = 0x84;  // 4
constexpr std::size_t ModifyTimeExtra = 0x88;  // 4
constexpr std::size_t AccessTimeExtra = 0x8C;  // 4
constexpr std::size_t CreateTime = 0x90;       // 4
constexpr std::size_t CreateTimeExtra = 0x94;  // 4
constexpr std::size_t VersionHi = 0x98;        // 4
constexpr std::size_t ProjectId = 0x9C;        // 4
constexpr std::size_t BlockWidth = 60;
constexpr std::size_t BlockWords = 15;  // 12 direct, indirect, double, triple
constexpr std::size_t DirectBlocks = 12;
constexpr std::size_t IndirectBlock = 12;
constexpr std::size_t DoubleBlock = 13;
constexpr std::size_t TripleBlock = 14;

// Mode: bits 15-12 the type.
constexpr std::uint16_t TypeMask = 0xF000;
constexpr std::uint16_t TypeFifo = 0x1000;
constexpr std::uint16_t TypeCharDevice = 0x2000;
constexpr std::uint16_t TypeFolder = 0x4000;
constexpr std::uint16_t TypeBlockDevice = 0x6000;
constexpr std::uint16_t TypeFile = 0x8000;
constexpr std::uint16_t TypeLink = 0xA000;
constexpr std::uint16_t TypeSocket = 0xC000;
constexpr std::uint16_t PermissionMask = 07777;

// Flags bits.
constexpr std::uint32_t FlagIndex = 0x00001000;       // hashed folder (htree)
constexpr std::uint32_t FlagHugeFile = 0x00040000;    // BlocksLo counts file system blocks
constexpr std::uint32_t FlagExtents = 0x00080000;     // Block holds an extent tree root
constexpr std::uint32_t FlagEaInode = 0x00200000;     // the inode holds a large attribute value
constexpr std::uint32_t FlagInlineData = 0x10000000;  // data in Block and the "system.data" attribute
constexpr std::uint32_t FlagEncrypted = 0x00000800;

// Extra time words.
constexpr std::uint32_t EpochMask = 0x3;
constexpr unsigned NanosecondShift = 2;

// Reserved inode numbers.
constexpr std::uint32_t RootFolder = 2;
constexpr std::uint32_t JournalInode = 8;
}  // namespace inode

static_assert(inode::Block + inode::BlockWidth == inode::Generation);
static_assert(inode::BlockWords * 4 == inode::BlockWidth);
static_assert(inode::ChecksumLo + 4 == inode::BaseSize);
static_assert(inode::ProjectId + 4 == 0xA0);

// Extent tree: a 12-byte header, then 12-byte index or leaf entries; a tree node
// in a block ends with a 4-byte checksum tail after the room for eh_max entries.
namespace extent {
constexpr std::size_t Magic = 0;       // 2  0xF30A
constexpr std::size_t Entries = 2;     // 2  entries in use
constexpr std::size_t Max = 4;         // 2  entries that fit
constexpr std::size_t Depth = 6;       // 2  0 for a leaf
constexpr std::size_t Generation = 8;  // 4
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t EntrySize = 12;
// Leaf entry
constexpr std::size_t LogicalBlock = 0;  // 4  first file block it maps
constexpr std::size_t Length = 4;        // 2  blocks; above 32768 an uninitialised extent of length - 32768
constexpr std::size_t StartHi = 6;       // 2
constexpr std::size_t StartLo = 8;       // 4
// Index entry
constexpr std::size_t IndexBlock = 0;  // 4  first file block below it
constexpr std::size_t LeafLo = 4;      // 4  the node's block
constexpr std::size_t LeafHi = 8;      // 2
constexpr std::size_t TailSize = 4;    // crc32c of the node up to the tail
constexpr std::uint16_t kMagic = 0xF30A;
constexpr std::uint16_t MaxInitLength = 32768;
constexpr std::uint16_t MaxDepth = 5;
}  // namespace extent

static_assert(extent::StartLo + 4 == extent::EntrySize);
static_assert(extent::LeafHi + 2 + 2 == extent::EntrySize, "2 unused bytes end an index entry");
static_assert(extent::HeaderSize + 4 * extent::EntrySize == inode::BlockWidth, "the root in the inode holds 4");

// Directory entry: inode, record length, name length, type, name; padded to 4.
// Without the filetype feature the name length takes both bytes.
namespace dirent {
constexpr std::size_t Inode = 0;         // 4  0: unused entry
constexpr std::size_t RecordLength = 4;  // 2
constexpr std::size_t NameLength = 6;    // 1
constexpr std::size_t FileType = 7;      // 1  filetype feature
constexpr std::size_t Name = 8;
constexpr std::size_t MinSize = 12;  // an entry with a 1..4-byte name
constexpr std::size_t MaxNameLength = 255;
constexpr std::uint16_t MaxRecordLength = 65535;  // 64 KiB blocks: the whole block

// File types
constexpr std::uint8_t TypeUnknown = 0;
constexpr std::uint8_t TypeFile = 1;
constexpr std::uint8_t TypeFolder = 2;
constexpr std::uint8_t TypeCharDevice = 3;
constexpr std::uint8_t TypeBlockDevice = 4;
constexpr std::uint8_t TypeFifo = 5;
constexpr std::uint8_t TypeSocket = 6;
constexpr std::uint8_t TypeLink = 7;

// The checksum tail of a folder block (metadata_csum): a fake entry of 12 bytes
// with inode 0, record length 12, name length 0 and type 0xDE, then the crc32c
// of the block's bytes before the tail.
constexpr std::size_t TailSize = 12;
constexpr std::size_t TailChecksum = 8;  // 4
constexpr std::uint8_t TailFileType = 0xDE;
// An inline folder's data begins with the parent's inode number.
constexpr std::size_t InlineParent = 4;
}  // namespace dirent

static_assert(dirent::Name + 4 == dirent::MinSize);
static_assert(dirent::TailChecksum + 4 == dirent::TailSize);

// Hashed folder (htree) index blocks: the root (block 0) holds "." and "..", an
// 8-byte info record at RootInfo, then the count and limit of its 8-byte entries;
// an inner node holds one empty entry over the whole block, then its count and
// limit. With metadata_csum an 8-byte tail follows the room for limit entries.
namespace dx {
constexpr std::size_t RootInfo = 24;       // after "." (12 bytes) and ".." (its first 12)
constexpr std::size_t InfoLength = 5;      // 1  within the info record: its length, 8
constexpr std::size_t NodeCountLimit = 8;  // inner nodes: after the empty entry's header
constexpr std::size_t Limit = 0;           // 2  entries that fit
constexpr std::size_t Count = 2;           // 2  entries in use, the first being the count itself
constexpr std::size_t EntrySize = 8;       // hash 4, block 4
constexpr std::size_t TailSize = 8;        // reserved 4, crc32c 4
constexpr std::size_t TailChecksum = 4;
}  // namespace dx

// In-inode extended attributes: after the extra fields, a 4-byte magic, then
// entries (16 bytes and the name, padded to 4) up to four zero bytes; value
// offsets count from the first entry.
namespace xattr {
constexpr std::size_t HeaderMagic = 0;  // 4  0xEA020000
constexpr std::size_t HeaderSize = 4;
constexpr std::size_t NameLength = 0;   // 1
constexpr std::size_t NameIndex = 1;    // 1  7: "system."
constexpr std::size_t ValueOffset = 2;  // 2
constexpr std::size_t ValueInode = 4;   // 4  ea_inode: the value lies in that inode
constexpr std::size_t ValueSize = 8;    // 4
constexpr std::size_t Hash = 12;        // 4
constexpr std::size_t EntryName = 16;
constexpr std::uint32_t kMagic = 0xEA020000;
constexpr std::uint8_t SystemIndex = 7;
constexpr char kInlineDataName[] = "data";
}  // namespace xattr

static_assert(xattr::Hash + 4 == xattr::EntryName);

}  // namespace vel::ext
