// The superblock in use, the group descriptors, inode reads through windows of
// the inode tables, and the walks of extent trees and indirect blocks.
#include "ext/ExtVolume.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"

namespace vel {

using namespace ext;

namespace {

// Groups whose block 0 may hold a superblock backup, tried in this order when the
// primary is damaged (sparse_super keeps 1 and the powers of 3, 5 and 7).
constexpr std::uint32_t kBackupGroups[] = {1, 3, 5, 7, 9, 25, 27, 49};

}  // namespace

// Reads an ext volume through a byte callback and turns its structures into superblock, group,
// inode and block-run values. Open has to succeed first: the superblock gives the block size and
// counts on which the other calculations rest, and the group descriptors then say where the inode
// tables lie. ReadInode finds a record through a small cache of table windows, and MapFile turns
// the parsed inode into runs by walking its extent tree or its block pointers, both of which hand
// what they find to AddRun. Damage is mostly noted and passed over: volume faults collect in
// m_problems, while a file's first fault stays in its map.
ExtVolume::ExtVolume(ImageBytesReader read, std::int64_t offset, std::int64_t imageSize)
    : m_read(std::move(read)), m_offset(offset), m_imageSize(imageSize) {}

bool ExtVolume::Open(bool superblockOnly) {
  m_problems.clear();
  m_groups.clear();
  if (!TakeUpSuperblock()) return false;
  // The quick look leaves m_groups empty, so ReadInode and InodeTableRange fail for every group
  // until a full Open.
  if (superblockOnly) return true;
  ReadGroupDescriptors();
  if (m_super.NeedsRecovery())
    m_problems.push_back("the journal holds transactions that were not replayed (needs recovery)");
  if (m_super.State & sb::StateErrors) m_problems.push_back("the file system was marked as having errors");
  // The division is tested first so that the product after it cannot overflow: with 4096-byte
  // blocks, any count above 2^51 - 1 is settled by the first half. A truncated image is only
  // noted, since the blocks it does hold can still be read.
  if (m_super.BlocksCount > std::uint64_t(INT64_MAX / BlockSize()) ||
      std::int64_t(m_super.BlocksCount) * BlockSize() > VolumeBytesInImage())
    m_problems.push_back("the image holds " + std::to_string(std::max<std::int64_t>(0, VolumeBytesInImage())) +
                         " bytes of the volume's " + std::to_string(m_super.BlocksCount * BlockSize()));
  return true;
}

// Candidates are taken in falling order of trust: a primary with a valid checksum, then the first
// backup that fits its place, then a primary that parses but has a wrong checksum. Only when the
// primary does not even parse, and no backup fits, does it fail with m_openProblem set.
bool ExtVolume::TakeUpSuperblock() {
  ExtSuperblockBytes bytes{};
  // Offsets are counted from the volume's start. A short read counts as a failure, so a superblock
  // cut by the image's end is never parsed.
  const auto readAt = [&](std::int64_t at) {
    bytes.fill(0);
    return m_read(m_offset + at, bytes.data(), bytes.size()) == std::int64_t(bytes.size());
  };
  ExtSuperblockResult primary;
  if (readAt(sb::PrimaryOffset))
    primary = ParseExtSuperblock(bytes);
  else
    primary.Problem = "the superblock cannot be read";
  if (primary.Superblock && primary.Superblock->ChecksumValid) {
    m_super = *primary.Superblock;
    m_superOffset = sb::PrimaryOffset;
    return true;
  }
  // A backup: block 0 of a group, in each block size the volume may have, with the
  // default of 8 × block size blocks per group.
  for (std::uint32_t log = 0; log <= sb::MaxLogBlockSize; ++log) {
    const std::int64_t blockSize = std::int64_t(1024) << log;
    for (const std::uint32_t group : kBackupGroups) {
      // With 1024-byte blocks group 0 begins at block 1, which shifts every group by one: group 1
      // starts at block 1 × 8192 + 1 = 8193. With 4096-byte blocks it starts at block 32768, byte
      // 134217728.
      const std::int64_t block = std::int64_t(group) * blockSize * 8 + (blockSize == 1024 ? 1 : 0);
      const std::int64_t at = block * blockSize;
      if (m_offset + at + std::int64_t(sb::Size) > m_imageSize || !readAt(at)) continue;
      ExtSuperblockResult backup = ParseExtSuperblock(bytes);
      // A backup has to agree with the guess that led to it: the same block size, the same group
      // number and the same first block. Without these tests, bytes that merely look like a
      // superblock at this offset could set the layout for the whole volume.
      if (!backup.Superblock || !backup.Superblock->ChecksumValid || backup.Superblock->BlockSize != blockSize ||
          backup.Superblock->BlockGroupNumber != group ||
          std::int64_t(backup.Superblock->GroupFirstBlock(group)) != block)
        continue;
      m_super = *backup.Superblock;
      m_superOffset = at;
      // ReadGroupDescriptors looks at this flag to begin with the descriptor table beside this
      // backup instead of the one in group 0.
      m_backupUsed = true;
      m_problems.push_back((primary.Superblock ? std::string("the superblock's checksum is wrong")
                                               : "the superblock is damaged: " + primary.Problem) +
                           "; the backup in group " + std::to_string(group) + " is used");
      return true;
    }
  }
  if (!primary.Superblock) {
    m_openProblem = primary.Problem;
    return false;
  }
  m_super = *primary.Superblock;
  m_superOffset = sb::PrimaryOffset;
  m_problems.push_back("the superblock's checksum is wrong");
  return true;
}

// Index counts blocks of the table, not groups. Below FirstMetaGroup, or without meta_bg, the
// table is one contiguous stretch after the superblock of backupGroup; from there on backupGroup
// plays no part. With 4096-byte blocks and 64-byte descriptors a block holds 64, so meta group
// index 2 begins at group 128. The result 0 means that no such block exists.
std::uint64_t ExtVolume::DescriptorBlock(std::uint32_t index, std::uint32_t backupGroup) const {
  const std::uint32_t perBlock = BlockSize() / m_super.DescriptorSize;
  if (m_super.HasMetaBg() && index >= m_super.FirstMetaGroup) {
    // A meta group's descriptors fill one block in the first group of the meta
    // group, after its superblock backup.
    const std::uint64_t group = std::uint64_t(index) * perBlock;
    if (group >= m_super.GroupCount) return 0;
    return m_super.GroupFirstBlock(std::uint32_t(group)) + (m_super.GroupHasSuperblock(std::uint32_t(group)) ? 1 : 0);
  }
  return m_super.DescriptorTableBlock(backupGroup) + index;
}

// The output has its full size even when blocks are missing, so a group's descriptor can be found
// by multiplication in every case. False only says that some part did not arrive; the checksums
// then decide about each descriptor.
bool ExtVolume::ReadDescriptorTable(std::uint32_t backupGroup, std::vector<std::uint8_t>& out) {
  const std::uint32_t perBlock = BlockSize() / m_super.DescriptorSize;
  // Rounded up, so a partly filled last block is read too: 100 groups at 64 descriptors per block
  // take 2 blocks.
  const std::uint32_t blocks = (m_super.GroupCount + perBlock - 1) / perBlock;
  out.assign(std::size_t(blocks) * BlockSize(), 0);
  bool whole = true;
  // Consecutive descriptor blocks are read together.
  for (std::uint32_t i = 0; i < blocks;) {
    const std::uint64_t first = DescriptorBlock(i, backupGroup);
    // A run ends at the first gap, as where the meta_bg layout begins, or after 256 blocks, which
    // is 1 MiB with 4096-byte blocks.
    std::uint32_t n = 1;
    while (i + n < blocks && DescriptorBlock(i + n, backupGroup) == first + n && n < 256) ++n;
    if (first == 0 || !ReadBlocks(first, n, out.data() + std::size_t(i) * BlockSize())) whole = false;
    i += n;
  }
  return whole;
}

void ExtVolume::ReadGroupDescriptors() {
  // The descriptor table is held in memory: clamped to what the image can hold.
  const std::uint64_t tableBytes = std::uint64_t(m_super.GroupCount) * m_super.DescriptorSize;
  if (tableBytes > std::uint64_t(std::max<std::int64_t>(VolumeBytesInImage(), 0))) {
    m_problems.push_back("the group descriptors claim more than the image holds");
    // The count is lowered in m_super itself, so the table size and the loops below follow it.
    // Inodes of the groups dropped here are later refused by ReadInode, because m_groups is
    // shorter than their group number.
    m_super.GroupCount = std::uint32_t(std::max<std::int64_t>(VolumeBytesInImage(), 0) / m_super.DescriptorSize);
  }
  std::vector<std::uint8_t> table;
  const std::uint32_t home = m_backupUsed ? m_super.BlockGroupNumber : 0;
  if (!ReadDescriptorTable(home, table)) m_problems.push_back("part of the group descriptor table cannot be read");
  std::vector<std::uint8_t> backup;
  bool backupRead = false;
  std::uint32_t failed = 0, fromBackup = 0;
  m_groups.resize(m_super.GroupCount);
  // The blocks one inode table takes, rounded up: 8192 inodes of 256 bytes are 2 MiB, or 512
  // blocks of 4096 bytes.
  const std::uint64_t tableBlocks =
      (std::uint64_t(m_super.InodesPerGroup) * m_super.InodeSize + BlockSize() - 1) / BlockSize();
  for (std::uint32_t g = 0; g < m_super.GroupCount; ++g) {
    const std::uint8_t* d = table.data() + std::size_t(g) * m_super.DescriptorSize;
    const auto sum = ExtGroupDescriptorChecksum(m_super, g, d);
    // An empty sum means there is nothing to compare, and the descriptor is taken as it stands.
    if (sum && *sum != LE16(d + gd::Checksum)) {
      // The copy beside the first backup superblock, when its checksum holds.
      if (!backupRead && !m_super.HasMetaBg()) {
        for (const std::uint32_t b : kBackupGroups) {
          if (b >= m_super.GroupCount || !m_super.GroupHasSuperblock(b) || b == home) continue;
          ReadDescriptorTable(b, backup);
          break;
        }
        // Set even when no group qualified, so that the search is not repeated for each further
        // bad descriptor. The backup vector is then empty and copy stays null.
        backupRead = true;
      }
      const std::uint8_t* copy = backup.empty() ? nullptr : backup.data() + std::size_t(g) * m_super.DescriptorSize;
      const auto copySum = copy ? ExtGroupDescriptorChecksum(m_super, g, copy) : std::nullopt;
      if (copy && copySum && *copySum == LE16(copy + gd::Checksum)) {
        d = copy;
        // Only the first 8 cases get a sentence of their own, but the count runs on for the
        // summary after the loop: 20 replaced descriptors give 8 sentences and one saying 12 more.
        if (++fromBackup <= 8)
          m_problems.push_back("the descriptor of group " + std::to_string(g) +
                               " has a wrong checksum; its backup copy is used");
      } else if (++failed <= 8) {
        m_problems.push_back("the descriptor of group " + std::to_string(g) + " has a wrong checksum");
      }
    }
    // A descriptor with a wrong checksum and no good copy is parsed all the same, so the group's
    // inodes stay reachable if its table address still makes sense.
    m_groups[g] = ParseExtGroupDescriptor(m_super, d);
    if (!ValidBlocks(m_groups[g].InodeTable, tableBlocks) && ++failed <= 8)
      m_problems.push_back("the inode table of group " + std::to_string(g) + " lies outside the file system");
  }
  if (failed > 8) m_problems.push_back(std::to_string(failed - 8) + " more group descriptors are damaged");
  if (fromBackup > 8)
    m_problems.push_back(std::to_string(fromBackup - 8) + " more descriptors are read from their backup");
}

// ValidBlocks goes by the size the volume claims, this by the bytes really there. The end is
// exclusive, so a range that stops exactly at the image's last byte passes.
bool ExtVolume::BlocksInImage(std::uint64_t block, std::uint64_t count) const {
  if (!ValidBlocks(block, count)) return false;
  const std::int64_t end = BlockOffset(block + count);
  return end <= m_imageSize;
}

// The range is accepted or refused as a whole: if it runs past the volume by one block, none of
// its blocks is read. The caller provides count × BlockSize bytes at out.
bool ExtVolume::ReadBlocks(std::uint64_t block, std::uint64_t count, std::uint8_t* out) {
  const std::size_t bytes = std::size_t(count) * BlockSize();
  if (!ValidBlocks(block, count)) {
    std::memset(out, 0, bytes);
    return false;
  }
  return m_read(BlockOffset(block), out, bytes) == std::int64_t(bytes);
}

// The size is the exact byte length of the records, while the bounds test uses whole blocks. Start
// does not contain m_offset, so callers add it themselves; on false both outputs are left
// untouched.
bool ExtVolume::InodeTableRange(std::uint32_t group, std::int64_t& start, std::int64_t& size) const {
  if (group >= m_groups.size()) return false;
  const std::uint64_t bytes = std::uint64_t(m_super.InodesPerGroup) * m_super.InodeSize;
  if (!ValidBlocks(m_groups[group].InodeTable, (bytes + BlockSize() - 1) / BlockSize())) return false;
  start = std::int64_t(m_groups[group].InodeTable) * BlockSize();
  size = std::int64_t(bytes);
  return true;
}

// Inode numbers begin at 1, hence the subtraction: with 8192 inodes per group, number 8193 is
// record 0 of group 1. An inode table outside the file system also gives -1.
std::int64_t ExtVolume::InodeOffset(std::uint32_t number) const {
  if (number == 0 || number > m_super.InodesCount) return -1;
  const std::uint32_t group = (number - 1) / m_super.InodesPerGroup;
  std::int64_t start = 0, size = 0;
  if (!InodeTableRange(group, start, size)) return -1;
  return m_offset + start + std::int64_t((number - 1) % m_super.InodesPerGroup) * m_super.InodeSize;
}

// The pointer returned leads into a cached window or into m_single, and the next call may
// overwrite either, so the record has to be parsed before another one is asked for. The caller
// also keeps index below InodesPerGroup.
const std::uint8_t* ExtVolume::InodeRecord(std::uint32_t group, std::uint32_t index, std::string* problem) {
  std::int64_t start = 0, size = 0;
  if (!InodeTableRange(group, start, size)) {
    *problem = "the inode table of group " + std::to_string(group) + " lies outside the file system";
    return nullptr;
  }
  const std::uint64_t byte = std::uint64_t(index) * m_super.InodeSize;
  // Record 5000 of 256 bytes starts at byte 1280000, which is window 1, at 231424 within it.
  // InodeSize has to divide the window size, as 128 and 256 do, so that no record straddles two
  // windows.
  const std::uint64_t windowIndex = byte / kWindowBytes;
  Window* w = nullptr;
  for (Window& c : m_windows)
    if (c.Group == group && c.Index == windowIndex) w = &c;
  if (!w) {
    // The window used longest ago is replaced. Windows never filled have Use 0 and therefore go
    // first.
    w = &m_windows[0];
    for (Window& c : m_windows)
      if (c.Use < w->Use) w = &c;
    const std::uint64_t from = windowIndex * kWindowBytes;
    const std::size_t bytes = std::size_t(std::min<std::uint64_t>(kWindowBytes, std::uint64_t(size) - from));
    // The window is labelled before the read, so a failed read is remembered too: later inodes of
    // this window go straight to the single-record path instead of trying the large read again.
    w->Group = group;
    w->Index = windowIndex;
    w->Bytes.assign(bytes, 0);
    const std::int64_t at = m_offset + start + std::int64_t(from);
    const std::int64_t got = m_read(at, w->Bytes.data(), bytes);
    // A window cut by the image's end still serves the inodes before the end.
    w->Readable = got >= 0;
    // Cutting Bytes to what arrived lets the length test below recognise records past the end of
    // the image; otherwise they would be handed out as zeros.
    if (got >= 0 && std::size_t(got) < bytes) w->Bytes.resize(std::size_t(got));
  }
  w->Use = ++m_useClock;
  const std::size_t at = std::size_t(byte - windowIndex * kWindowBytes);
  if (!w->Readable) {
    // Part of the window cannot be read (a container's lost grain): the record alone
    // may still be.
    m_single.assign(m_super.InodeSize, 0);
    const std::int64_t record = m_offset + start + std::int64_t(byte);
    if (m_read(record, m_single.data(), m_single.size()) != std::int64_t(m_single.size())) {
      *problem = "the inode cannot be read from the image";
      return nullptr;
    }
    return m_single.data();
  }
  if (at + m_super.InodeSize > w->Bytes.size()) {
    *problem = "the inode lies past the end of the image";
    return nullptr;
  }
  return w->Bytes.data() + at;
}

bool ExtVolume::ReadInode(std::uint32_t number, ExtInode& out, std::string* problem) {
  // InodeRecord writes its reason without a null test, so it gets this local string; only fail
  // looks at whether the caller wants the text.
  std::string why;
  const auto fail = [&](std::string text) {
    if (problem) *problem = std::move(text);
    return false;
  };
  if (number == 0 || number > m_super.InodesCount)
    return fail("the inode number " + std::to_string(number) + " lies outside the file system");
  const std::uint32_t group = (number - 1) / m_super.InodesPerGroup;
  const std::uint32_t index = (number - 1) % m_super.InodesPerGroup;
  if (group >= m_groups.size()) return fail("the inode's group lies past the group descriptors");
  const std::uint8_t* record = InodeRecord(group, index, &why);
  if (!record) return fail(why);
  if (!ParseExtInode(m_super, number, record, out, &why)) return fail(why);
  return true;
}

// Both walks pass their runs here in file order. A run is cut to the file's size, checked against
// the volume, compared with the last one and then merged or appended, so Runs stays sorted and
// free of overlaps; CopyData relies on that to write forwards only.
void ExtVolume::AddRun(ExtFileMap& map, const ExtExtent& run, std::uint64_t fileBlocks) {
  if (run.Logical >= fileBlocks) return;  // preallocated past the end of the file
  ExtExtent r = run;
  // A run of 8 blocks at file block 8 keeps only 2 when the file has 10. Cutting before the bounds
  // test means that blocks beyond the file's end cannot raise a fault.
  r.Count = std::uint32_t(std::min<std::uint64_t>(r.Count, fileBlocks - r.Logical));
  if (!ValidBlocks(r.Physical, r.Count)) {
    if (map.Problem.empty())
      map.Problem = "block " + std::to_string(r.Physical) + " of the file lies outside the file system";
    return;
  }
  if (!map.Runs.empty()) {
    ExtExtent& last = map.Runs.back();
    // The mapping that came first wins, and the later run is dropped whole.
    if (r.Logical < last.Logical + last.Count) {
      if (map.Problem.empty()) map.Problem = "two extents map the same file blocks";
      return;
    }
    // Runs that continue each other on disk are merged (block maps give single blocks).
    if (last.Logical + last.Count == r.Logical && last.Physical + last.Count == r.Physical &&
        last.Uninitialised == r.Uninitialised && std::uint64_t(last.Count) + r.Count <= UINT32_MAX) {
      // Pointers 500, 501 and 502 for file blocks 0 to 2 end up as one run of 3 blocks at 500. The
      // sum is tested in 64 bits because Count holds only 32.
      last.Count += r.Count;
      return;
    }
  }
  map.Runs.push_back(r);
}

// Each call handles one node and recurses into its children. The root is passed with -1 and may
// have any depth; below it each level has to be exactly one less than its parent, which ends the
// recursion at the leaves even in a damaged tree.
void ExtVolume::WalkExtents(const ExtInode& in, const std::uint8_t* node, std::size_t size, int expectedDepth,
                            ExtFileMap& map, std::uint64_t fileBlocks, std::uint64_t& budget, std::uint32_t seed) {
  std::string why;
  const auto parsed = ParseExtExtentNode(node, size, &why);
  if (!parsed) {
    if (map.Problem.empty()) map.Problem = why;
    return;
  }
  if (expectedDepth >= 0 && parsed->Depth != expectedDepth) {
    if (map.Problem.empty()) map.Problem = "an extent tree node lies at the wrong depth";
    return;
  }
  if (parsed->Depth == 0) {
    for (const ExtExtent& e : parsed->Items) AddRun(map, e, fileBlocks);
    return;
  }
  const std::vector<ExtExtent> children = parsed->Items;
  for (const ExtExtent& child : children) {
    // Index entries are in ascending file order, so the children after this one begin past the
    // file's end as well.
    if (child.Logical >= fileBlocks) break;
    if (budget == 0) {
      if (map.Problem.empty()) map.Problem = "the extent tree has more nodes than the file has blocks";
      return;
    }
    --budget;
    // Catches an entry that leads back to an ancestor or to a block already walked. Only this
    // child is skipped; its siblings are still read.
    if (!map.Visited.insert(child.Physical).second) {
      if (map.Problem.empty()) map.Problem = "an extent block is used twice in the tree";
      continue;
    }
    if (!ValidBlocks(child.Physical, 1)) {
      if (map.Problem.empty())
        map.Problem = "extent block " + std::to_string(child.Physical) + " lies outside the file system";
      continue;
    }
    map.MapBlocks.push_back({0, child.Physical, 1, false});
    // Each level needs a buffer of its own, because the checksum test reads this block again after
    // the recursion has come back.
    std::vector<std::uint8_t> block(BlockSize());
    if (!ReadBlocks(child.Physical, 1, block.data())) {
      if (map.Problem.empty()) map.Problem = "extent block " + std::to_string(child.Physical) + " cannot be read";
      continue;
    }
    // A block that is no node at all is named as such by the walk; a node's
    // checksum is checked after it.
    WalkExtents(in, block.data(), block.size(), parsed->Depth - 1, map, fileBlocks, budget, seed);
    if (m_super.HasMetadataCsum() && LE16(block.data() + extent::Magic) == extent::kMagic &&
        !ExtExtentBlockChecksumValid(block.data(), block.size(), LE16(block.data() + extent::Max), seed)) {
      map.ChecksumFailed = true;
      if (map.Problem.empty()) map.Problem = "extent block " + std::to_string(child.Physical) + "'s checksum is wrong";
    }
  }
}

// Logical is the file block reached so far and is shared by all levels. A hole or a block outside
// the volume still moves it on by the full span of the subtree, so that the pointers after it keep
// their right place in the file.
void ExtVolume::WalkIndirect(std::uint64_t block, int level, std::uint64_t& logical, ExtFileMap& map,
                             std::uint64_t fileBlocks, std::uint64_t& budget) {
  const std::uint64_t perBlock = BlockSize() / 4;
  // The file blocks covered by one block of this level: with 4096-byte blocks, 1024 at level 1,
  // 1048576 at level 2 and 1073741824 at level 3.
  std::uint64_t span = 1;
  for (int i = 0; i < level; ++i) span *= perBlock;
  if (block == 0) {  // a hole over the whole subtree
    logical += span;
    return;
  }
  if (!ValidBlocks(block, 1)) {
    if (map.Problem.empty()) map.Problem = "indirect block " + std::to_string(block) + " lies outside the file system";
    logical += span;
    return;
  }
  if (budget == 0) {
    if (map.Problem.empty()) map.Problem = "the file has more indirect blocks than the image holds";
    // Moving to the file's end stops the loops of all callers as well, since each of them runs
    // only while logical is below fileBlocks.
    logical = fileBlocks;
    return;
  }
  --budget;
  map.MapBlocks.push_back({0, block, 1, false});
  std::vector<std::uint8_t> bytes(BlockSize());
  // The walk goes on after a failed read. The buffer starts as zeros and a zero pointer is a hole,
  // so logical still advances over this subtree.
  if (!ReadBlocks(block, 1, bytes.data()) && map.Problem.empty())
    map.Problem = "indirect block " + std::to_string(block) + " cannot be read";
  const std::uint64_t childSpan = span / perBlock;
  for (std::uint64_t i = 0; i < perBlock && logical < fileBlocks; ++i) {
    const std::uint32_t pointer = LE32(bytes.data() + i * 4);
    if (level == 1) {
      if (pointer != 0) AddRun(map, {logical, pointer, 1, false}, fileBlocks);
      ++logical;
    } else if (pointer == 0) {
      logical += childSpan;
    } else {
      WalkIndirect(pointer, level - 1, logical, map, fileBlocks, budget);
    }
  }
}

ExtFileMap ExtVolume::MapFile(const ExtInode& in) {
  ExtFileMap map;
  const std::uint64_t fileBlocks = FileBlocks(in);
  if (in.HasInlineData() || fileBlocks == 0) return map;
  if (in.UsesExtents()) {
    // Every node but the root maps at least one block of the file: a tree with
    // more nodes than that is damaged, whatever its shape.
    std::uint64_t budget = std::min(fileBlocks, ImageBlocks()) + 8;
    // Extent block checksums are seeded from the inode's number and generation, so a block
    // belonging to another inode does not pass.
    const std::uint32_t seed = m_super.HasMetadataCsum() ? ExtInodeSeed(m_super, in.Number, in.Generation) : 0;
    WalkExtents(in, in.Block.data(), in.Block.size(), -1, map, fileBlocks, budget, seed);
    return map;
  }
  std::uint64_t budget = ImageBlocks() + 8;
  std::uint64_t logical = 0;
  for (std::size_t i = 0; i < inode::DirectBlocks && logical < fileBlocks; ++i, ++logical) {
    const std::uint32_t pointer = LE32(in.Block.data() + i * 4);
    if (pointer != 0) AddRun(map, {logical, pointer, 1, false}, fileBlocks);
  }
  // Pointer slots 12, 13 and 14 lead to the single, double and triple indirect blocks. With
  // 4096-byte blocks the direct pointers cover file blocks 0 to 11, level 1 covers 12 to 1035 and
  // level 2 covers 1036 to 1049611.
  for (int level = 1; level <= 3 && logical < fileBlocks; ++level)
    WalkIndirect(LE32(in.Block.data() + (inode::DirectBlocks + std::size_t(level) - 1) * 4), level, logical, map,
                 fileBlocks, budget);
  return map;
}

std::vector<std::uint8_t> ExtVolume::InlineData(const ExtInode& in, std::string* problem) const {
  std::vector<std::uint8_t> data(in.Block.begin(), in.Block.end());
  const std::vector<std::uint8_t> rest = ExtInlineDataAttribute(in, problem);
  data.insert(data.end(), rest.begin(), rest.end());
  // Data that is too short is returned as it is, with the reason, and not padded. Otherwise the
  // unused tail is cut off: a file of 20 bytes keeps 20 of the block area's 60.
  if (in.Size > data.size()) {
    if (problem && problem->empty()) *problem = "the inline data is shorter than the file's size";
  } else {
    data.resize(std::size_t(in.Size));
  }
  return data;
}

}  // namespace vel
