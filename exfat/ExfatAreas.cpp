// What each byte range of an exFAT volume holds: the boot region and its backup,
// the FATs, and the clusters of the heap by what uses them, each allocation
// followed along its chain or its contiguous run.
#include <algorithm>
#include <vector>

#include "exfat/vel_DiskImageExfat.h"

namespace vel {
namespace {

using namespace exfat;

constexpr int kBootMirror = 1;
// Sectors of a boot region: boot sector, eight extended boot sectors, OEM
// parameters, a reserved sector and the checksum sector.
constexpr std::int64_t kBootRegionSectors = 12;

}  // namespace

void velDiskImageExfat::ForEachRun(std::uint32_t first, std::uint64_t length, bool contiguous,
                                   const std::function<void(std::int64_t, std::int64_t, std::uint64_t)>& run) const {
  const std::uint64_t clusterSize = Geometry.ClusterSize();
  if (clusterSize == 0 || length == 0) return;
  std::int64_t cluster = first, runFirst = -1, runCount = 0;
  std::uint64_t done = 0, runData = 0;
  BeginWalk();
  while (done < length && IsHeapCluster(cluster) && !SeenInWalk(cluster)) {
    if (runCount > 0 && cluster != runFirst + runCount) {
      run(runFirst, runCount, runData);
      runCount = 0;
    }
    if (runCount == 0) {
      runFirst = cluster;
      runData = done;
    }
    ++runCount;
    done += clusterSize;
    const std::int64_t next = contiguous ? cluster + 1 : NextCluster(cluster);
    if (next < 0 || next == fat::EndOfChain) break;
    cluster = next;
  }
  if (runCount > 0) run(runFirst, runCount, runData);
}

bool velDiskImageExfat::ListAreas(const AreaSink& add) {
  if (!m_holdsFileSystem || SectorSize == 0) return false;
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
  // The boot region and its backup mirror each other; the rest up to the FAT is
  // reserved.
  structure(TAreaKind::BootSector, TAreaRisk::Lost, 0, kBootRegionSectors * sector, "boot region", kBootMirror, 0);
  structure(TAreaKind::BackupBootSector, TAreaRisk::Lost, kBootRegionSectors * sector, kBootRegionSectors * sector,
            "backup boot region", kBootMirror, 1);
  const std::int64_t fatStart = std::int64_t(Geometry.FatOffset) * sector;
  structure(TAreaKind::ReservedSectors, TAreaRisk::Survivable, 2 * kBootRegionSectors * sector,
            fatStart - 2 * kBootRegionSectors * sector);
  // With two FATs (TexFAT) the volume flags say which one is in use; the other is
  // not needed to read the files.
  const bool secondActive = Geometry.FatCount == 2 && (VolumeFlags & boot::ActiveFat);
  const std::int64_t fatBytes = std::int64_t(Geometry.FatLength) * sector;
  for (std::uint32_t i = 0; i < Geometry.FatCount; ++i) {
    const bool active = (i == 1) == secondActive;
    structure(TAreaKind::FatCopy, active ? TAreaRisk::Lost : TAreaRisk::Survivable, fatStart + i * fatBytes, fatBytes,
              "FAT copy " + std::to_string(i + 1));
  }
  const std::int64_t heapStart = std::int64_t(Geometry.HeapOffset) * sector;
  const std::int64_t fatsEnd = fatStart + std::int64_t(Geometry.FatCount) * fatBytes;
  structure(TAreaKind::ReservedSectors, TAreaRisk::Survivable, fatsEnd, heapStart - fatsEnd);

  const std::int64_t clusterSize = ClusterSize();
  const std::int64_t clusters = std::int64_t(ClusterCount) + fat::FirstCluster;
  std::vector<bool> claimed(std::size_t(std::max<std::int64_t>(clusters, 0)), false);
  auto clusterStart = [&](std::int64_t cluster) { return BlockOffset(cluster) - DataOffset; };
  // An allocation's clusters: its data first (a file's last cluster split at its
  // size), the rest of the last cluster as slack.
  auto allocation = [&](TAreaKind kind, const velDiskImageFile* entry, std::string name, std::uint32_t first,
                        std::uint64_t length, std::uint64_t size, bool contiguous) {
    ForEachRun(first, length, contiguous, [&](std::int64_t runFirst, std::int64_t count, std::uint64_t dataStart) {
      for (std::int64_t c = runFirst; c < runFirst + count; ++c) claimed[std::size_t(c)] = true;
      const std::int64_t bytes = count * clusterSize;
      const std::int64_t data = std::clamp<std::int64_t>(std::int64_t(size) - std::int64_t(dataStart), 0, bytes);
      TImageArea area;
      area.Entry = entry;
      area.Name = name;
      area.Start = clusterStart(runFirst);
      if (data > 0) {
        area.Kind = kind;
        area.Size = area.DataSize = data;
        area.DataStart = std::int64_t(dataStart);
        add(area);
      }
      if (bytes > data) {
        area.Kind = TAreaKind::Slack;
        area.Risk = TAreaRisk::Harmless;
        area.Name.clear();
        area.Start += data;
        area.Size = bytes - data;
        area.DataStart = area.DataSize = 0;
        add(area);
      }
    });
  };
  // Tables kept as a chain when the FAT records one, else as one run.
  auto table = [&](const RootTable& t, const char* name) {
    if (t.Length == 0) return;
    const bool contiguous = t.First >= Fat.size() || Fat[t.First] == 0;
    allocation(TAreaKind::Folder, nullptr, name, t.First, t.Length, t.Length, contiguous);
  };
  table(m_bitmapTable, "allocation bitmap");
  table(m_upcaseTable, "up-case table");

  // Depth first without recursion; loading kept folder loops out of the tree.
  std::vector<const velDiskImageFile*> pending = {Root.get()};
  while (!pending.empty()) {
    const velDiskImageFile* entry = pending.back();
    pending.pop_back();
    if (entry == Root.get()) {
      allocation(TAreaKind::Folder, entry, {}, Geometry.RootCluster, ~std::uint64_t(0) / 2, ~std::uint64_t(0) / 2,
                 false);
    } else {
      const StreamInfo info = StreamOf(*entry);
      const std::uint64_t size = entry->IsFolder() ? info.DataLength : std::uint64_t(entry->Size);
      // The whole allocation is the entry's: a folder's records, a file's data
      // and the clusters past its valid length.
      allocation(entry->IsFolder() ? TAreaKind::Folder : TAreaKind::File, entry, {}, std::uint32_t(entry->FirstBlock),
                 info.DataLength, size, info.NoFatChain);
    }
    if (!entry->IsFolder()) continue;
    for (int i = entry->Count() - 1; i >= 0; --i) pending.push_back(entry->Items(i));
  }

  // Clusters no allocation reached: free by the bitmap, or allocated to nothing.
  auto inUse = [&](std::int64_t c) {
    const std::size_t bit = std::size_t(c - fat::FirstCluster);
    return bit / 8 < Bitmap.size() && (Bitmap[bit / 8] >> (bit % 8)) & 1;
  };
  for (std::int64_t c = fat::FirstCluster; c < clusters;) {
    if (claimed[std::size_t(c)]) {
      ++c;
      continue;
    }
    const bool used = inUse(c);
    std::int64_t end = c + 1;
    while (end < clusters && !claimed[std::size_t(end)] && inUse(end) == used) ++end;
    TImageArea area;
    area.Kind = used ? TAreaKind::UnusedClusters : TAreaKind::FreeClusters;
    area.Risk = TAreaRisk::Harmless;
    area.Start = clusterStart(c);
    area.Size = (end - c) * clusterSize;
    add(area);
    c = end;
  }
  return true;
}

}  // namespace vel
