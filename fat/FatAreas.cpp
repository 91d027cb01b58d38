// What each byte range of a FAT volume holds: the reserved sectors, the FAT
// copies, the fixed root folder, and the clusters of every file and folder,
// followed along their chains; the clusters no one uses are free space.
#include <algorithm>
#include <limits>
#include <vector>

#include "common/ByteReader.h"
#include "fat/vel_DiskImageFAT.h"

namespace vel {
namespace {

// The mirror groups of a FAT volume: the boot sector with its FAT32 backup, and
// the FAT copies.
constexpr int kBootMirror = 1;
constexpr int kFatMirror = 2;

}  // namespace

bool velDiskImageFAT::IsBadClusterMark(std::uint32_t value) const {
  switch (FatType) {
    case FatKind::Fat12: return value == 0xFF7;
    case FatKind::Fat16: return value == 0xFFF7;
    case FatKind::Fat32: return (value & 0x0FFFFFFF) == 0x0FFFFFF7;
    case FatKind::None: break;
  }
  return false;
}

bool velDiskImageFAT::ListAreas(const AreaSink& add) {
  if (FatType == FatKind::None || SectorSize == 0 || SectorsPerBlock == 0) return false;
  const std::int64_t sector = SectorSize;
  const std::int64_t volume = SectorCount * sector;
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

  // Reserved sectors. FAT32 names its FSInfo sector and a backup of the boot sector
  // among them; numbers outside the reserved sectors are not taken.
  std::int64_t fsInfo = -1, backup = -1;
  if (FatType == FatKind::Fat32) {
    fsInfo = ReadLE16<bpb::FsInfoSector>(Fat32BootSectors);
    backup = ReadLE16<bpb::BackupBootSector>(Fat32BootSectors);
    if (fsInfo <= 0 || fsInfo >= ReservedSectors) fsInfo = -1;
    if (backup <= 0 || backup >= ReservedSectors || backup == fsInfo) backup = -1;
  }
  const std::int64_t reserved = std::max<std::int64_t>(1, ReservedSectors);
  structure(TAreaKind::BootSector, TAreaRisk::Lost, 0, sector, {}, backup > 0 ? kBootMirror : 0, 0);
  if (backup > 0) structure(TAreaKind::BackupBootSector, TAreaRisk::Lost, backup * sector, sector, {}, kBootMirror, 1);
  if (fsInfo > 0) structure(TAreaKind::FsInfo, TAreaRisk::Survivable, fsInfo * sector, sector);
  for (std::int64_t k = 1; k < reserved;) {
    if (k == fsInfo || k == backup) {
      ++k;
      continue;
    }
    std::int64_t end = k;
    while (end < reserved && end != fsInfo && end != backup) ++end;
    structure(TAreaKind::ReservedSectors, TAreaRisk::Survivable, k * sector, (end - k) * sector);
    k = end;
  }

  // The FAT copies mirror one another.
  const std::int64_t fatBytes = std::int64_t(SectorsPerFat) * sector;
  for (std::uint32_t i = 0; i < FatCount; ++i) {
    const std::int64_t start = (std::int64_t(ReservedSectors) + std::int64_t(i) * SectorsPerFat) * sector;
    if (start >= volume) break;
    structure(TAreaKind::FatCopy, TAreaRisk::Lost, start, fatBytes, "FAT copy " + std::to_string(i + 1), kFatMirror,
              int(i));
  }
  if (FatType != FatKind::Fat32) {
    TImageArea root;
    root.Kind = TAreaKind::RootRegion;
    root.Entry = Root.get();
    root.Start = BlockOffset(0) - DataOffset;
    root.Size = root.DataSize = std::min(RootRegionSectors() * sector, std::max<std::int64_t>(0, volume - root.Start));
    if (root.Size > 0) add(root);
  }
  ListClusterAreas(add);
  return true;
}

void velDiskImageFAT::ListClusterAreas(const AreaSink& add) {
  const std::int64_t clusterSize = ClusterSize();
  const std::int64_t clusters = std::int64_t(Fat.size());
  if (clusterSize <= 0 || clusters <= 2) return;
  std::vector<bool> claimed(std::size_t(clusters), false);
  auto clusterStart = [&](std::int64_t cluster) { return BlockOffset(cluster) - DataOffset; };
  auto usable = [&](std::int64_t cluster) { return cluster >= 2 && cluster < clusters; };

  // Follows the chain of entry from its first cluster: the clusters its data needs
  // as the entry's areas (a file's last cluster split at its size), the rest of
  // the chain as slack. A folder's whole chain is its data.
  auto walk = [&](const velDiskImageFile& entry, bool folder) {
    const std::int64_t size = folder ? std::numeric_limits<std::int64_t>::max() : entry.Size;
    std::int64_t cluster = entry.FirstBlock, dataStart = 0;
    BeginWalk();
    // A run of consecutive clusters becomes one area.
    std::int64_t runFirst = -1, runCount = 0, runData = 0;
    auto flush = [&] {
      if (runCount == 0) return;
      const std::int64_t bytes = runCount * clusterSize;
      const std::int64_t data = folder ? bytes : std::clamp<std::int64_t>(size - runData, 0, bytes);
      TImageArea area;
      area.Entry = &entry;
      area.Start = clusterStart(runFirst);
      if (data > 0) {
        area.Kind = folder ? TAreaKind::Folder : TAreaKind::File;
        area.Size = area.DataSize = data;
        area.DataStart = runData;
        add(area);
      }
      if (bytes > data) {
        area.Kind = TAreaKind::Slack;
        area.Risk = TAreaRisk::Harmless;
        area.Start += data;
        area.Size = bytes - data;
        area.DataStart = area.DataSize = 0;
        add(area);
      }
      runCount = 0;
    };
    for (std::int64_t steps = 0; steps < clusters && usable(cluster) && !SeenInWalk(cluster); ++steps) {
      claimed[std::size_t(cluster)] = true;
      if (runCount > 0 && cluster != runFirst + runCount) flush();
      if (runCount == 0) {
        runFirst = cluster;
        runData = dataStart;
      }
      ++runCount;
      dataStart += clusterSize;
      const std::int64_t next = NextCluster(cluster);
      if (next < 0 || IsEndOfChain(next)) break;
      cluster = next;
    }
    flush();
  };

  // Depth first without recursion; loading already kept folder loops out of the tree.
  std::vector<const velDiskImageFile*> pending = {Root.get()};
  while (!pending.empty()) {
    const velDiskImageFile* entry = pending.back();
    pending.pop_back();
    if (entry->IsFolder()) {
      if (entry != Root.get() || FatType == FatKind::Fat32) walk(*entry, true);
      for (int i = entry->Count() - 1; i >= 0; --i) {
        const velDiskImageFile* child = entry->Items(i);
        if (!child->IsDot() && !child->IsDotDot()) pending.push_back(child);
      }
    } else if (entry->Size > 0) {
      walk(*entry, false);
    }
  }

  ListUnclaimedClusters(claimed, add);
}

void velDiskImageFAT::ListUnclaimedClusters(const std::vector<bool>& claimed, const AreaSink& add) {
  const std::int64_t clusterSize = ClusterSize();
  const std::int64_t clusters = std::int64_t(claimed.size());
  // Clusters no entry reached: free, marked bad, or allocated to nothing.
  auto kindOf = [&](std::int64_t c) {
    const std::uint32_t value = Fat[std::size_t(c)];
    return value == 0                ? TAreaKind::FreeClusters
           : IsBadClusterMark(value) ? TAreaKind::BadClusters
                                     : TAreaKind::UnusedClusters;
  };
  for (std::int64_t c = 2; c < clusters;) {
    if (claimed[std::size_t(c)]) {
      ++c;
      continue;
    }
    const TAreaKind kind = kindOf(c);
    std::int64_t end = c + 1;
    while (end < clusters && !claimed[std::size_t(end)] && kindOf(end) == kind) ++end;
    TImageArea area;
    area.Kind = kind;
    area.Risk = TAreaRisk::Harmless;
    area.Start = BlockOffset(c) - DataOffset;
    area.Size = (end - c) * clusterSize;
    add(area);
    c = end;
  }
}

}  // namespace vel
