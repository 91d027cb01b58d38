#pragma once
// An ext2/3/4 volume read through a byte reader: the superblock in use (a backup
// when the primary is damaged), the group descriptors with their checksums, inodes
// read from the inode tables in large windows, and the block maps of files
// (extent trees and direct/indirect blocks) walked within the volume's bounds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ext/ExtFormat.h"
#include "image/PartitionTable.h"

namespace vel {

// Where a file's blocks are: its runs in file order (holes between them read as
// zeros), the tree and indirect blocks the map itself takes, and the first fault
// met on the way. A fault never hides the runs found before and after it.
struct ExtFileMap {
  std::vector<ExtExtent> Runs;
  std::vector<ExtExtent> MapBlocks;           // extent tree nodes and indirect blocks (Logical unused)
  std::string Problem;                        // "" when the map is whole
  bool ChecksumFailed = false;                // an extent block's checksum is wrong (the map is still used)
  std::unordered_set<std::uint64_t> Visited;  // extent blocks met in this walk
};

class ExtVolume {
public:
  // read: bytes of the image; offset: where the volume starts in it; size: the
  // bytes the image holds from the start (the volume may claim more).
  ExtVolume(ImageBytesReader read, std::int64_t offset, std::int64_t imageSize);

  // Takes up the superblock (a backup when the primary is damaged) and the group
  // descriptors (not with superblockOnly, the detection's quick look). False, with
  // OpenProblem(), when no ext volume lies at the offset.
  bool Open(bool superblockOnly = false);
  const std::string& OpenProblem() const { return m_openProblem; }

  const ExtSuperblock& Super() const { return m_super; }
  const std::vector<ExtGroupDescriptor>& Groups() const { return m_groups; }
  // Damage of the volume's own structures, one sentence each.
  const std::vector<std::string>& Problems() const { return m_problems; }
  // The byte offset of the superblock in use, from the volume's start.
  std::int64_t SuperblockOffset() const { return m_superOffset; }
  bool BackupSuperblockUsed() const { return m_backupUsed; }
  std::uint32_t BlockSize() const { return m_super.BlockSize; }
  // Bytes of the image from the volume's start, after the offset.
  std::int64_t VolumeBytesInImage() const { return m_imageSize - m_offset; }

  // The byte offset in the image of block (not checked).
  std::int64_t BlockOffset(std::uint64_t block) const { return m_offset + std::int64_t(block) * BlockSize(); }
  // Whether [block, block + count) lies among the volume's blocks.
  bool ValidBlocks(std::uint64_t block, std::uint64_t count) const {
    return block >= m_super.FirstDataBlock && block < m_super.BlocksCount && count <= m_super.BlocksCount - block;
  }
  // Whether the blocks lie inside the image file as well.
  bool BlocksInImage(std::uint64_t block, std::uint64_t count) const;
  // count blocks from block into out (count × BlockSize bytes); zeros and false where
  // they cannot be read (outside the volume or the image, a read error).
  bool ReadBlocks(std::uint64_t block, std::uint64_t count, std::uint8_t* out);

  // The inode of number; false with the reason when it cannot be used at all (a
  // number outside the volume, its table outside the image). A failed checksum
  // leaves the inode usable: out.ChecksumValid says so.
  bool ReadInode(std::uint32_t number, ExtInode& out, std::string* problem);
  // Where the inode's record lies in the image, or -1 for an invalid number.
  std::int64_t InodeOffset(std::uint32_t number) const;
  // The byte range of group's inode table in the volume (offset from the volume start).
  bool InodeTableRange(std::uint32_t group, std::int64_t& start, std::int64_t& size) const;

  // The blocks of an inode's data (not for inline data).
  ExtFileMap MapFile(const ExtInode& inode);
  // The data of an inline inode: Block and the "system.data" attribute, cut to its size.
  std::vector<std::uint8_t> InlineData(const ExtInode& inode, std::string* problem) const;
  // The largest size a file can have: 2^32 blocks (file block numbers are 32 bits).
  std::uint64_t MaxFileBytes() const { return std::uint64_t(BlockSize()) << 32; }
  // The blocks the file's size covers.
  std::uint64_t FileBlocks(const ExtInode& inode) const {
    return (std::min(inode.Size, MaxFileBytes()) + BlockSize() - 1) / BlockSize();
  }

private:
  bool TakeUpSuperblock();
  void ReadGroupDescriptors();
  // The block holding descriptor block index i of the table (meta_bg aware).
  std::uint64_t DescriptorBlock(std::uint32_t index, std::uint32_t backupGroup) const;
  bool ReadDescriptorTable(std::uint32_t backupGroup, std::vector<std::uint8_t>& out);
  void WalkExtents(const ExtInode& inode, const std::uint8_t* node, std::size_t size, int expectedDepth,
                   ExtFileMap& map, std::uint64_t fileBlocks, std::uint64_t& budget, std::uint32_t seed);
  void AddRun(ExtFileMap& map, const ExtExtent& run, std::uint64_t fileBlocks);
  void WalkIndirect(std::uint64_t block, int level, std::uint64_t& logical, ExtFileMap& map, std::uint64_t fileBlocks,
                    std::uint64_t& budget);
  // The blocks the image holds from the volume's start: a bound on every walk.
  std::uint64_t ImageBlocks() const {
    return std::uint64_t(std::max<std::int64_t>(VolumeBytesInImage(), 0)) / BlockSize();
  }
  const std::uint8_t* InodeRecord(std::uint32_t group, std::uint32_t index, std::string* problem);

  ImageBytesReader m_read;
  std::int64_t m_offset;
  std::int64_t m_imageSize;
  ExtSuperblock m_super;
  std::int64_t m_superOffset = 0;
  bool m_backupUsed = false;
  std::vector<ExtGroupDescriptor> m_groups;
  std::vector<std::string> m_problems;
  std::string m_openProblem;

  // Inode tables are read in windows of this many bytes, a few kept: folders list
  // their entries mostly in inode order, so one read serves thousands of inodes.
  static constexpr std::size_t kWindowBytes = 1 << 20;
  static constexpr int kWindows = 4;
  struct Window {
    std::uint32_t Group = 0;
    std::uint64_t Index = ~std::uint64_t(0);  // window number within the group's table
    std::uint64_t Use = 0;
    bool Readable = false;
    std::vector<std::uint8_t> Bytes;
  };
  Window m_windows[kWindows];
  std::uint64_t m_useClock = 0;
  std::vector<std::uint8_t> m_single;  // one inode read outside the windows
};

}  // namespace vel
