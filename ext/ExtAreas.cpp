// What each byte range of an ext2/3/4 volume holds: the superblock and its
// backups, the descriptor tables, bitmaps and inode tables of every group, the
// journal, and of every file and folder its inode, its block map and its data.
#include <algorithm>

#include "ext/vel_DiskImageExt.h"

namespace vel {

using namespace ext;

namespace {

// Mirror groups: the superblock and its backups, the descriptor table and its backups.
constexpr int kSuperblockMirror = 1;
constexpr int kDescriptorMirror = 2;

}  // namespace

bool velDiskImageExt::ListAreas(const AreaSink& add) {
  if (!m_volume) return false;
  const ExtSuperblock& s = m_volume->Super();
  const std::int64_t blockSize = s.BlockSize;
  const std::int64_t volume = SectorCount * SectorSize;
  const auto blockStart = [&](std::uint64_t block) { return std::int64_t(block) * blockSize; };
  auto structure = [&](TAreaKind kind, TAreaRisk risk, std::int64_t start, std::int64_t size, std::string name = {},
                       int group = 0, int copy = 0) {
    if (start < 0 || start >= volume || size <= 0) return;
    TImageArea area;
    area.Kind = kind;
    area.Risk = risk;
    area.Start = start;
    area.Size = area.DataSize = std::min(size, volume - start);
    area.Name = std::move(name);
    area.MirrorGroup = group;
    area.MirrorCopy = copy;
    add(area);
  };

  // Superblock copies and descriptor tables (without meta_bg they follow each copy).
  const std::uint32_t perBlock = s.BlockSize / s.DescriptorSize;
  const std::int64_t tableBytes = std::int64_t((s.GroupCount + perBlock - 1) / perBlock) * blockSize;
  int copy = 0;
  for (std::uint32_t g = 0; g < s.GroupCount; ++g) {
    if (!s.GroupHasSuperblock(g)) continue;
    const std::int64_t at = g == 0 ? sb::PrimaryOffset : blockStart(s.GroupFirstBlock(g));
    structure(TAreaKind::Superblock, TAreaRisk::Lost, at, sb::Size, g == 0 ? "superblock" : "backup superblock",
              kSuperblockMirror, copy);
    if (!s.HasMetaBg())
      structure(TAreaKind::GroupDescriptors, TAreaRisk::Lost, blockStart(s.DescriptorTableBlock(g)), tableBytes, {},
                kDescriptorMirror, copy);
    ++copy;
  }

  // Per group: the bitmaps (the files can be read without them) and the inode table,
  // whose used inodes are listed below with their files.
  const std::vector<ExtGroupDescriptor>& groups = m_volume->Groups();
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    if (m_volume->ValidBlocks(groups[g].BlockBitmap, 1))
      structure(TAreaKind::AllocationBitmap, TAreaRisk::Survivable, blockStart(groups[g].BlockBitmap), blockSize,
                "block bitmap");
    if (m_volume->ValidBlocks(groups[g].InodeBitmap, 1))
      structure(TAreaKind::AllocationBitmap, TAreaRisk::Survivable, blockStart(groups[g].InodeBitmap), blockSize,
                "inode bitmap");
    std::int64_t start = 0, size = 0;
    if (m_volume->InodeTableRange(g, start, size)) structure(TAreaKind::InodeTable, TAreaRisk::Survivable, start, size);
  }

  // The journal: lost transactions matter only to a volume that needs recovery.
  ExtInode inode;
  if (s.HasJournal() && s.JournalInode != 0 && m_volume->ReadInode(s.JournalInode, inode, nullptr)) {
    const ExtFileMap map = m_volume->MapFile(inode);
    for (const ExtExtent& run : map.Runs)
      structure(TAreaKind::Journal, s.NeedsRecovery() ? TAreaRisk::Lost : TAreaRisk::Survivable,
                blockStart(run.Physical), std::int64_t(run.Count) * blockSize);
  }

  // Every entry: its inode record, the blocks of its map and its data.
  std::vector<const velDiskImageFile*> pending = {Root.get()};
  while (!pending.empty()) {
    const velDiskImageFile& e = *pending.back();
    pending.pop_back();
    for (int i = 0; i < e.Count(); ++i) pending.push_back(e.Items(i));
    const std::int64_t record = m_volume->InodeOffset(InodeNumber(e));
    if (record < 0 || !m_volume->ReadInode(InodeNumber(e), inode, nullptr)) continue;
    const auto entryArea = [&](TAreaKind kind, std::int64_t start, std::int64_t size, std::int64_t dataStart,
                               std::int64_t dataSize, bool whole) {
      if (start < 0 || start >= volume || size <= 0) return;
      TImageArea area;
      area.Kind = kind;
      area.Risk = kind == TAreaKind::Slack ? TAreaRisk::Harmless : TAreaRisk::Lost;
      area.Entry = &e;
      area.Start = start;
      area.Size = std::min(size, volume - start);
      area.DataStart = dataStart;
      area.DataSize = dataSize;
      area.Whole = whole;
      add(area);
    };
    const std::int64_t entryBytes =
        e.IsFolder() ? std::int64_t(std::min<std::uint64_t>(inode.Size, INT64_MAX)) : std::max<std::int64_t>(e.Size, 0);
    // Losing the inode loses all of the entry (inline data included).
    entryArea(TAreaKind::Inode, record - DataOffset, s.InodeSize, 0, entryBytes, true);
    if (inode.HasInlineData() || !(inode.IsFile() || inode.IsFolder() || (inode.IsLink() && !inode.IsFastLink())))
      continue;
    const ExtFileMap map = m_volume->MapFile(inode);
    for (const ExtExtent& node : map.MapBlocks)
      entryArea(TAreaKind::MapBlock, blockStart(node.Physical), blockSize, 0, entryBytes, true);
    const TAreaKind kind = e.IsFolder() ? TAreaKind::Folder : TAreaKind::File;
    for (const ExtExtent& run : map.Runs) {
      const std::int64_t dataStart = std::int64_t(run.Logical) * blockSize;
      const std::int64_t runBytes = std::int64_t(run.Count) * blockSize;
      const std::int64_t data = std::clamp<std::int64_t>(entryBytes - dataStart, 0, runBytes);
      entryArea(kind, blockStart(run.Physical), data, dataStart, data, false);
      if (data < runBytes) entryArea(TAreaKind::Slack, blockStart(run.Physical) + data, runBytes - data, 0, 0, false);
    }
  }
  return true;
}

}  // namespace vel
