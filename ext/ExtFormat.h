#pragma once
// The records of an ext2/3/4 volume parsed from bytes already read: the
// superblock with its checks, group descriptors (32 and 64 bits), inodes, extent
// tree nodes, folder blocks, in-inode attributes, and their checksums. Nothing here
// reads the image; ExtVolume does.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ext/ExtLayout.h"

namespace vel {

// crc32c (Castagnoli), without the inversions before and after: ext4 seeds it with
// ~0 or a running value and stores the result as it is. zlib has only the other
// polynomial, so it is computed here, eight bytes a step.
std::uint32_t ExtCrc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
// The CRC-16 (polynomial 0x8005, reflected) of gdt_csum descriptors.
std::uint16_t ExtCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

using ExtSuperblockBytes = std::array<std::uint8_t, ext::sb::Size>;

// The superblock's fields, checked against each other (not yet against a file).
struct ExtSuperblock {
  std::uint32_t InodesCount = 0;
  std::uint64_t BlocksCount = 0;
  std::uint64_t FreeBlocks = 0;
  std::uint32_t FreeInodes = 0;
  std::uint32_t FirstDataBlock = 0;
  std::uint32_t BlockSize = 0;
  std::uint32_t BlocksPerGroup = 0;
  std::uint32_t InodesPerGroup = 0;
  std::uint32_t InodeSize = 0;
  std::uint32_t FirstInode = 0;
  std::uint32_t Revision = 0;
  std::uint16_t State = 0;
  std::uint16_t MountCount = 0;
  std::uint16_t BlockGroupNumber = 0;
  std::uint32_t CreatorOs = 0;
  std::uint32_t Compat = 0, Incompat = 0, RoCompat = 0;
  std::array<std::uint8_t, ext::sb::UuidWidth> Uuid{};
  std::string VolumeName;            // up to the first NUL
  std::string LastMounted;           // up to the first NUL
  std::uint32_t DescriptorSize = 0;  // 32, or the 64bit size
  std::uint32_t FirstMetaGroup = 0;
  std::uint16_t ReservedGdtBlocks = 0;
  std::uint32_t LogGroupsPerFlex = 0;
  std::uint32_t JournalInode = 0;
  std::uint32_t ChecksumSeed = 0;  // of every metadata_csum checksum
  std::int64_t MkfsTime = 0, WriteTime = 0, MountTime = 0, LastCheck = 0;
  std::uint32_t BackupGroups[2] = {0, 0};
  std::uint32_t GroupCount = 0;
  bool ChecksumValid = true;  // with metadata_csum: the superblock's own crc32c holds

  bool Has64Bit() const { return (Incompat & ext::feature::Incompat64Bit) != 0; }
  bool HasMetadataCsum() const { return (RoCompat & ext::feature::RoCompatMetadataCsum) != 0; }
  bool HasGdtCsum() const { return (RoCompat & ext::feature::RoCompatGdtCsum) != 0; }
  bool HasFiletype() const { return (Incompat & ext::feature::IncompatFiletype) != 0; }
  bool HasExtents() const { return (Incompat & ext::feature::IncompatExtents) != 0; }
  bool HasInlineData() const { return (Incompat & ext::feature::IncompatInlineData) != 0; }
  bool HasMetaBg() const { return (Incompat & ext::feature::IncompatMetaBg) != 0; }
  bool HasJournal() const { return (Compat & ext::feature::CompatHasJournal) != 0; }
  bool NeedsRecovery() const { return (Incompat & ext::feature::IncompatRecover) != 0; }
  // Whether group holds a backup of the superblock and the descriptors.
  bool GroupHasSuperblock(std::uint32_t group) const;
  std::uint64_t GroupFirstBlock(std::uint32_t group) const {
    return std::uint64_t(FirstDataBlock) + std::uint64_t(group) * BlocksPerGroup;
  }
  // The first block of the descriptor table beside the superblock copy of group:
  // the block after the copy's. The primary lies at byte 1024, in block 1 of 1 KiB
  // blocks even where bigalloc makes the first data block 0.
  std::uint64_t DescriptorTableBlock(std::uint32_t group) const {
    return (group == 0 ? ext::sb::PrimaryOffset / BlockSize : GroupFirstBlock(group)) + 1;
  }
};

// The superblock, or none with the reason (wrong magic, a block size, group size
// or inode size outside its limits, counts that contradict each other).
struct ExtSuperblockResult {
  std::optional<ExtSuperblock> Superblock;
  std::string Problem;
};
ExtSuperblockResult ParseExtSuperblock(const ExtSuperblockBytes& bytes);
// "ext2", "ext3" or "ext4" by the features the volume uses.
std::string ExtFlavour(const ExtSuperblock& s);
// The feature names set, in bit order, space-separated ("has_journal ext_attr ...").
std::string ExtFeatureNames(const ExtSuperblock& s);

struct ExtGroupDescriptor {
  std::uint64_t BlockBitmap = 0;
  std::uint64_t InodeBitmap = 0;
  std::uint64_t InodeTable = 0;
  std::uint32_t FreeBlocks = 0;
  std::uint32_t FreeInodes = 0;
  std::uint32_t UsedFolders = 0;
  std::uint32_t InodeTableUnused = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Checksum = 0;
};
// desc holds the superblock's DescriptorSize bytes.
ExtGroupDescriptor ParseExtGroupDescriptor(const ExtSuperblock& s, const std::uint8_t* desc);
// The descriptor's checksum as metadata_csum or gdt_csum computes it; none when the
// volume keeps no descriptor checksum.
std::optional<std::uint16_t> ExtGroupDescriptorChecksum(const ExtSuperblock& s, std::uint32_t group,
                                                        const std::uint8_t* desc);

// One extent: file blocks [Logical, Logical + Count) at Physical.
struct ExtExtent {
  std::uint64_t Logical = 0;
  std::uint64_t Physical = 0;
  std::uint32_t Count = 0;
  bool Uninitialised = false;  // allocated, never written: reads as zeros
};

struct ExtInode {
  std::uint32_t Number = 0;
  std::uint16_t Mode = 0;
  std::uint32_t Uid = 0, Gid = 0;
  std::uint64_t Size = 0;
  std::uint16_t LinksCount = 0;
  std::uint64_t Blocks = 0;  // 512-byte units as stored (or blocks with the huge flag)
  std::uint32_t Flags = 0;
  std::uint32_t Generation = 0;
  std::uint64_t FileAcl = 0;
  std::uint32_t DeleteTime = 0;
  // Seconds since 1970 UTC and nanoseconds.
  struct Time {
    std::int64_t Seconds = 0;
    std::uint32_t Nanoseconds = 0;
    bool Present = false;
  };
  Time Accessed, Changed, Modified, Created;
  std::array<std::uint8_t, ext::inode::BlockWidth> Block{};
  std::uint16_t ExtraSize = 0;
  bool ChecksumValid = true;
  // The bytes after the extra fields (in-inode attributes), as stored.
  std::vector<std::uint8_t> Tail;

  std::uint16_t Type() const { return std::uint16_t(Mode & ext::inode::TypeMask); }
  bool IsFolder() const { return Type() == ext::inode::TypeFolder; }
  bool IsFile() const { return Type() == ext::inode::TypeFile; }
  bool IsLink() const { return Type() == ext::inode::TypeLink; }
  bool UsesExtents() const { return (Flags & ext::inode::FlagExtents) != 0; }
  bool HasInlineData() const { return (Flags & ext::inode::FlagInlineData) != 0; }
  bool IsIndexedFolder() const { return (Flags & ext::inode::FlagIndex) != 0; }
  // A symbolic link whose target is held in Block itself.
  bool IsFastLink() const {
    return IsLink() && !HasInlineData() && Size > 0 && Size < ext::inode::BlockWidth && !UsesExtents();
  }
};

// The inode record of inodeSize bytes; number and the volume's checksum seed go
// into its checksum. False when the extra size runs past the record.
bool ParseExtInode(const ExtSuperblock& s, std::uint32_t number, const std::uint8_t* record, ExtInode& out,
                   std::string* problem);
// The seed of an inode's own metadata checksums (extent nodes, folder blocks).
std::uint32_t ExtInodeSeed(const ExtSuperblock& s, std::uint32_t number, std::uint32_t generation);

// An extent tree node (the 60 bytes of the inode, or a block): header checked,
// entries in order. Problem names the first fault found.
struct ExtExtentNode {
  std::uint16_t Depth = 0;
  std::uint16_t Entries = 0;
  std::uint16_t Max = 0;
  // Leaves: the extents. Index nodes: Logical and the child's block in Physical.
  std::vector<ExtExtent> Items;
};
std::optional<ExtExtentNode> ParseExtExtentNode(const std::uint8_t* node, std::size_t size, std::string* problem);
// Whether a node block's checksum tail holds (seed: ExtInodeSeed).
bool ExtExtentBlockChecksumValid(const std::uint8_t* block, std::size_t blockSize, std::uint16_t max,
                                 std::uint32_t seed);

// One entry of a folder block: the walk hands out one checked entry at a time.
struct ExtDirEntry {
  std::uint32_t Inode = 0;
  std::uint8_t FileType = 0;
  std::string_view Name;
  std::size_t Offset = 0;  // within the block
};
class ExtDirWalk {
public:
  // filetype: the volume's directory entries hold a type byte; inodes: the
  // largest inode number of the volume.
  ExtDirWalk(const std::uint8_t* data, std::size_t size, std::uint32_t blockSize, bool filetype,
             std::uint32_t inodes = UINT32_MAX)
      : m_data(data), m_size(size), m_blockSize(blockSize), m_filetype(filetype), m_inodes(inodes) {}
  // The next entry in use; false at the end. A damaged record is passed over: the
  // walk goes on at the next 4-byte boundary that holds a plausible entry, and
  // Problem() gives the reason of the first one ("a folder entry runs past the
  // block's end").
  bool Next(ExtDirEntry& entry);
  const std::string& Problem() const { return m_problem; }

private:
  // The record at offset: its length, or 0 with the reason when it is damaged.
  std::size_t RecordAt(std::size_t at, const char** problem) const;
  // Whether a record at offset looks like an entry in use, for the resumption.
  bool Plausible(std::size_t at) const;

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::uint32_t m_blockSize;
  bool m_filetype;
  std::uint32_t m_inodes;
  std::size_t m_position = 0;
  std::string m_problem;
};
// The folder block's checksum tail: none when the block has no tail, else whether
// its crc32c holds.
std::optional<bool> ExtDirBlockChecksum(const std::uint8_t* block, std::size_t blockSize, std::uint32_t seed);
// Whether a block of a hashed folder is an index node (a fake empty entry over the
// whole block, or block 0, the root), not a leaf of entries.
bool ExtIsIndexNode(const std::uint8_t* block, std::size_t blockSize, bool firstBlock);

// The checksum of a hashed folder's index block (firstBlock: the root): none when
// its count, limit and tail do not fit the block, else whether its crc32c holds.
std::optional<bool> ExtIndexBlockChecksum(const std::uint8_t* block, std::size_t blockSize, bool firstBlock,
                                          std::uint32_t seed);

// The value of the in-inode attribute "system.data" (the rest of inline data);
// empty when there is none. Problem receives a fault of the attribute area.
std::vector<std::uint8_t> ExtInlineDataAttribute(const ExtInode& inode, std::string* problem);

// Seconds since 1970 of a 32-bit time and its extra word's epoch bits.
std::int64_t ExtTimeSeconds(std::uint32_t seconds, std::uint32_t extra);

}  // namespace vel
