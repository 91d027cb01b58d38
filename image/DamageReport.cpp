/*
 * Turns damaged ranges of an image file into a list of what lay there and how much it matters, and
 * puts that list into words. ReportDamage trims and merges the ranges, and a Reporter maps them to
 * volume offsets, matches them with the areas the reader lists and collects the hits. File offsets
 * are used in the input and in ImageOffset, volume offsets in m_volume and m_covered. The calls
 * must run in the order Translate, Examine, Finish, as each works on what the earlier ones left.
 */
#include "image/DamageReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "common/Text.h"
#include "image/vel_DiskImage.h"

namespace vel {

// Also supplies the name of a hit whose area brings none. Without a default label, a compiler that
// checks switches can point out a kind that has no text; a value outside the enum gives "?".
const char* AreaKindText(TAreaKind kind) {
  switch (kind) {
    case TAreaKind::BootSector: return "boot sector";
    case TAreaKind::FsInfo: return "FSInfo sector";
    case TAreaKind::BackupBootSector: return "backup boot sector";
    case TAreaKind::ReservedSectors: return "reserved sectors";
    case TAreaKind::FatCopy: return "FAT copy";
    case TAreaKind::RootRegion: return "root folder";
    case TAreaKind::FreeClusters: return "free space";
    case TAreaKind::UnusedClusters: return "clusters of no file";
    case TAreaKind::BadClusters: return "clusters marked bad";
    case TAreaKind::SystemArea: return "system area";
    case TAreaKind::VolumeDescriptor: return "volume descriptor";
    case TAreaKind::PathTable: return "path table";
    case TAreaKind::BootCatalog: return "boot catalog";
    case TAreaKind::BootImage: return "boot image";
    case TAreaKind::MftRecords: return "MFT records";
    case TAreaKind::IndexBlock: return "index blocks";
    case TAreaKind::MetadataFile: return "volume metadata file";
    case TAreaKind::Superblock: return "superblock";
    case TAreaKind::GroupDescriptors: return "group descriptors";
    case TAreaKind::AllocationBitmap: return "allocation bitmap";
    case TAreaKind::InodeTable: return "inode table";
    case TAreaKind::Inode: return "inode";
    case TAreaKind::MapBlock: return "block map";
    case TAreaKind::Journal: return "journal";
    case TAreaKind::Folder: return "folder";
    case TAreaKind::File: return "file";
    case TAreaKind::Slack: return "slack";
    case TAreaKind::Unused: return "unused space";
    case TAreaKind::ContainerHeader: return "container header";
    case TAreaKind::SectorFraming: return "raw sector framing";
    case TAreaKind::PartitionTable: return "outside the partition";
    case TAreaKind::AfterVolume: return "after the file system";
    case TAreaKind::PastImageEnd: return "past the end of the image";
    case TAreaKind::NotExamined: return "not examined";
  }
  return "?";
}

const char* AreaRiskText(TAreaRisk risk) {
  switch (risk) {
    case TAreaRisk::Harmless: return "harmless";
    case TAreaRisk::Survivable: return "survivable";
    case TAreaRisk::Lost: return "lost";
    case TAreaRisk::Unknown: return "unknown";
  }
  return "?";
}

// A reader that does not override this lists nothing, and its damaged volume bytes are then
// reported as not examined.
bool velDiskImage::ListAreas(const AreaSink&) { return false; }

// Sorts by start and joins ranges that overlap or touch: (0, size 10), (10, size 5) and (20, size
// 5) become (0, size 15) and (20, size 5). Empty and negative sizes are dropped. The sum of start
// and size must fit in 64 bits, which ReportDamage ensures for its input.
std::vector<TByteRange> MergeRanges(std::vector<TByteRange> ranges) {
  std::erase_if(ranges, [](const TByteRange& r) { return r.Size <= 0; });
  std::sort(ranges.begin(), ranges.end(), [](const TByteRange& a, const TByteRange& b) { return a.Start < b.Start; });
  std::vector<TByteRange> merged;
  for (const TByteRange& r : ranges) {
    if (!merged.empty() && r.Start <= merged.back().Start + merged.back().Size) {
      TByteRange& last = merged.back();
      // The larger end wins, so a range lying inside the previous one does not shorten it.
      last.Size = std::max(last.Start + last.Size, r.Start + r.Size) - last.Start;
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

bool TDamageReport::AnythingLost() const {
  // This depends on the order of the risks in their enum, as do the std::max calls in Reporter
  // that raise a hit's risk.
  return std::any_of(Hits.begin(), Hits.end(), [](const TDamageHit& h) { return h.Risk >= TAreaRisk::Lost; });
}

namespace {

// The parts of ranges (merged) that also lie in every one of others (each merged).
std::vector<TByteRange> Intersect(const std::vector<TByteRange>& a, const std::vector<TByteRange>& b) {
  std::vector<TByteRange> out;
  // Both lists are sorted, so j only moves forward, while k restarts at j because one range of b
  // can reach into several of a. With a holding 0-9 and 20-29 and b holding 5-24, the result is
  // 5-9 and 20-24.
  std::size_t j = 0;
  for (const TByteRange& r : a) {
    while (j < b.size() && b[j].Start + b[j].Size <= r.Start) ++j;
    for (std::size_t k = j; k < b.size() && b[k].Start < r.Start + r.Size; ++k) {
      const std::int64_t s = std::max(r.Start, b[k].Start);
      const std::int64_t e = std::min(r.Start + r.Size, b[k].Start + b[k].Size);
      if (e > s) out.push_back({s, e - s});
    }
  }
  return out;
}

// a without b; both merged.
std::vector<TByteRange> Subtract(const std::vector<TByteRange>& a, const std::vector<TByteRange>& b) {
  std::vector<TByteRange> out;
  std::size_t j = 0;
  for (const TByteRange& r : a) {
    // Everything before pos is settled, either kept or cut out. From 0-99 without 10-19 and
    // 50-109, the loop keeps 0-9 and 20-49; pos then stands at 110, past the end, so no tail is
    // added.
    std::int64_t pos = r.Start;
    const std::int64_t end = r.Start + r.Size;
    while (j < b.size() && b[j].Start + b[j].Size <= pos) ++j;
    for (std::size_t k = j; k < b.size() && b[k].Start < end; ++k) {
      if (b[k].Start > pos) out.push_back({pos, b[k].Start - pos});
      pos = std::max(pos, b[k].Start + b[k].Size);
    }
    if (pos < end) out.push_back({pos, end - pos});
  }
  return out;
}

std::string EntryPath(const velDiskImageFile* entry) {
  if (!entry->Parent) return "/";
  std::vector<const velDiskImageFile*> chain;
  // The walk stops before the root, which has no parent, so paths start without a slash, as in
  // docs/a.txt.
  for (const velDiskImageFile* e = entry; e && e->Parent; e = e->Parent) chain.push_back(e);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    (*it)->Name.AppendUtf8(path);
  }
  return path;
}

// The risk of bytes that no area of the reader describes. Kinds not named here, such as the
// partition table or bytes past the image's end, are unknown rather than harmless.
TAreaRisk RiskOutside(TAreaKind kind) {
  switch (kind) {
    case TAreaKind::SectorFraming:
    case TAreaKind::AfterVolume:
    case TAreaKind::Unused: return TAreaRisk::Harmless;
    case TAreaKind::ContainerHeader: return TAreaRisk::Survivable;
    default: return TAreaRisk::Unknown;
  }
}

// Collects hits for one report. It keeps references to the image and the report, so both must
// outlive it, and it addresses hits by index because the vector moves them as it grows.
class Reporter {
public:
  Reporter(velDiskImage& image, TDamageReport& report) : m_image(image), m_report(report) {
    // Both values are at least 1, so the divisions below cannot divide by zero, and the stride is
    // never below the stored size, so the framing is never negative.
    m_stored = std::max<std::int64_t>(1, image.StoredSectorBytes());
    m_stride = std::max<std::int64_t>(m_stored, image.SectorStride);
    const std::int64_t sectorSize = image.SectorSize;
    // The volume as the reader sees it, never more than the file can hold.
    const std::int64_t fileSectors = std::max<std::int64_t>(0, image.FileSize - image.DataOffset) / m_stride + 1;
    // The extra sector in fileSectors covers a partly present last one: 10000 bytes at a stride of
    // 2048 give 4 + 1 = 5 sectors. A larger SectorCount from the image is cut to that.
    const std::int64_t sectors = std::clamp<std::int64_t>(image.SectorCount, 0, fileSectors);
    // A sector size of zero or less, or above 1048576, makes the volume empty, and what follows
    // DataOffset is then reported as outside it.
    m_volumeBytes = sectorSize > 0 && sectorSize <= (std::int64_t(1) << 20)
                        ? std::min(sectors * sectorSize, fileSectors * m_stored)
                        : 0;
  }

  // Splits a range of the image file into volume bytes and bytes outside the volume.
  void Translate(TByteRange r) {
    // Take 2048 stored bytes per sector, a stride of 2352 and a DataOffset of 16. The range from 0
    // to 2367 yields 16 bytes of framing before the data, volume bytes 0-2047, and the 304 framing
    // bytes that lead up to the next sector's data at 2368.
    const std::int64_t dataOffset = m_image.DataOffset;
    const std::int64_t framing = m_stride - m_stored;
    std::int64_t pos = r.Start;
    const std::int64_t end = r.Start + r.Size;
    while (pos < end) {
      if (pos < dataOffset) {
        // Before sector 0's data: the framing of sector 0 of a raw image, else a
        // container header or, in a partitioned disk, what lies before the partition.
        const std::int64_t framingStart = std::max<std::int64_t>(0, dataOffset - framing);
        const std::int64_t stop = std::min(end, pos < framingStart ? framingStart : dataOffset);
        AddOutside(pos < framingStart ? OutsideKind() : TAreaKind::SectorFraming, pos, stop - pos);
        pos = stop;
        continue;
      }
      const std::int64_t rel = pos - dataOffset;
      const std::int64_t sector = rel / m_stride, within = rel % m_stride;
      // Capping within at the stored size maps a framing byte to the end of its own sector's data
      // instead of into the next sector.
      const std::int64_t volumePos = sector * m_stored + std::min(within, m_stored);
      if (volumePos >= m_volumeBytes) {
        AddOutside(m_image.Partitions.empty() ? TAreaKind::AfterVolume : OutsideKind(), pos, end - pos);
        return;
      }
      if (within >= m_stored) {
        const std::int64_t stop = std::min(end, pos + m_stride - within);
        AddOutside(TAreaKind::SectorFraming, pos, stop - pos);
        pos = stop;
        continue;
      }
      // Plain sectors lie back to back: the rest of the range goes in one step.
      const std::int64_t room =
          framing == 0 ? m_volumeBytes - volumePos : std::min(m_stored - within, m_volumeBytes - volumePos);
      // volumePos lies below the volume's end and within below the stored size, so take is at
      // least 1 and the loop advances.
      const std::int64_t take = std::min(end - pos, room);
      m_volume.push_back({volumePos, take});
      pos += take;
    }
  }

  // Names what lies in the damaged volume bytes, from the reader's areas.
  void Examine() {
    // Must come before ListAreas, since Take searches m_volume by halves and needs it sorted and
    // free of overlaps.
    m_volume = MergeRanges(std::move(m_volume));
    if (m_volume.empty()) return;
    const bool told = m_image.ListAreas([this](const TImageArea& area) { Take(area); });
    if (!told) {
      m_report.ReaderCanTell = false;
      m_covered.clear();
      for (const TByteRange& r : m_volume) AddVolumeSpace(TAreaKind::NotExamined, r);
      return;
    }
    // Waits until the reader has listed all its areas, because a copy listed late can still save
    // bytes lost in an earlier one.
    ResolveMirrors();
    // Damaged bytes that no area claimed are unused space, which counts as harmless.
    for (const TByteRange& r : Subtract(m_volume, MergeRanges(std::move(m_covered))))
      AddVolumeSpace(TAreaKind::Unused, r);
  }

  void AddOutside(TAreaKind kind, std::int64_t fileOffset, std::int64_t size) {
    TDamageHit& hit = HitFor(kind, nullptr, "", 0, 0);
    hit.Risk = std::max(hit.Risk, RiskOutside(kind));
    AddBytes(hit, fileOffset, size);
  }

  void Finish() {
    // DataBytes is summed only after merging, since the same data range may have been added by
    // several damaged pieces. Sorting changes the positions that m_index and the mirror pieces
    // refer to, so nothing may be added after this.
    for (TDamageHit& hit : m_report.Hits) {
      hit.Ranges = MergeRanges(std::move(hit.Ranges));
      hit.DataBytes = 0;
      for (const TByteRange& r : hit.Ranges) hit.DataBytes += r.Size;
    }
    std::stable_sort(m_report.Hits.begin(), m_report.Hits.end(),
                     [](const TDamageHit& a, const TDamageHit& b) { return a.ImageOffset < b.ImageOffset; });
  }

private:
  using Key = std::tuple<int, const void*, std::string, int, int>;

  struct MirrorPiece {
    std::size_t Hit;
    int Group, Copy;
    TByteRange Range;  // relative to the copy's start
  };

  TAreaKind OutsideKind() const {
    return m_image.Partitions.empty() ? TAreaKind::ContainerHeader : TAreaKind::PartitionTable;
  }

  // The reverse of the mapping in Translate. With 2048 stored bytes, a stride of 2352 and a
  // DataOffset of 16, volume byte 5000 is byte 904 of sector 2 and lies at 16 + 4704 + 904 = 5624.
  std::int64_t VolumeToFile(std::int64_t volumePos) const {
    return m_image.DataOffset + volumePos / m_stored * m_stride + volumePos % m_stored;
  }

  TDamageHit& HitFor(TAreaKind kind, const velDiskImageFile* entry, const std::string& name, int group, int copy) {
    // Pieces that agree in all five parts share one hit, so a file in many fragments appears once.
    // The path and the damage text are made only when the hit is new. The returned reference holds
    // until the next hit is added.
    const Key key{int(kind), entry, name, group, copy};
    auto [it, added] = m_index.try_emplace(key, m_report.Hits.size());
    if (added) {
      TDamageHit hit;
      hit.Kind = kind;
      hit.Entry = entry;
      hit.Name = name.empty() ? AreaKindText(kind) : name;
      if (entry) {
        hit.Path = EntryPath(entry);
        if (m_image.HasOwnDamage(*entry)) hit.EntryDamage = m_image.DamageReason(*entry);
      }
      m_report.Hits.push_back(std::move(hit));
    }
    return m_report.Hits[it->second];
  }

  static void AddBytes(TDamageHit& hit, std::int64_t fileOffset, std::int64_t size) {
    hit.Bytes += size;
    // A negative ImageOffset means none is set yet; after that the lowest offset is kept, which
    // Finish sorts by.
    if (hit.ImageOffset < 0 || fileOffset < hit.ImageOffset) hit.ImageOffset = fileOffset;
  }

  void AddVolumeSpace(TAreaKind kind, const TByteRange& r) {
    TDamageHit& hit = HitFor(kind, nullptr, "", 0, 0);
    hit.Risk = std::max(hit.Risk, RiskOutside(kind));
    AddBytes(hit, VolumeToFile(r.Start), r.Size);
  }

  // One area of the reader: the damaged volume bytes that fall in it.
  void Take(const TImageArea& area) {
    if (area.Size <= 0 || area.Start < 0 || area.Start >= m_volumeBytes) return;
    // The size is cut to the volume before it is added, so a huge size from the reader cannot
    // overflow the sum.
    const std::int64_t areaEnd = area.Start + std::min(area.Size, m_volumeBytes - area.Start);
    // Merged ranges ascend in their ends as well as their starts, so halving finds the first one
    // that reaches into the area.
    auto it = std::partition_point(m_volume.begin(), m_volume.end(),
                                   [&](const TByteRange& r) { return r.Start + r.Size <= area.Start; });
    for (; it != m_volume.end() && it->Start < areaEnd; ++it) {
      const std::int64_t s = std::max(it->Start, area.Start);
      const std::int64_t e = std::min(it->Start + it->Size, areaEnd);
      if (e <= s) continue;
      if (m_hitCount++ > kMaxPieces) return;  // never more work than the map's pieces allow
      const std::size_t index =
          &HitFor(area.Kind, area.Entry, area.Name, area.MirrorGroup, area.MirrorCopy) - m_report.Hits.data();
      TDamageHit& hit = m_report.Hits[index];
      if (area.Entry && !area.Entry->IsFolder()) hit.DataSize = area.Entry->Size;
      if (!area.Entry && area.DataSize > 0) hit.DataSize = area.DataStart + area.DataSize;
      AddBytes(hit, VolumeToFile(s), e - s);
      m_covered.push_back({s, e - s});
      if (area.DataSize > 0) {
        // In a Whole area one damaged byte costs the entire data range, so all of it is recorded.
        if (area.Whole) {
          hit.Ranges.push_back({area.DataStart, area.DataSize});
        } else {
          // Volume positions become positions in the data, cut where the data end. For an area at
          // 4096 with 1000 data bytes from 8192, damage at 4596-5595 gives 8692-9191: 500 bytes of
          // data, the other 500 lying past them.
          const std::int64_t ds = area.DataStart + (s - area.Start);
          const std::int64_t de = std::min(area.DataStart + (e - area.Start), area.DataStart + area.DataSize);
          if (de > ds) hit.Ranges.push_back({ds, de - ds});
        }
      }
      // Group 0 means there is no mirror, and the reader's risk applies at once. Other groups get
      // their risk from ResolveMirrors.
      if (area.MirrorGroup != 0) {
        m_mirrorPieces.push_back({index, area.MirrorGroup, area.MirrorCopy, {s - area.Start, e - s}});
      } else {
        hit.Risk = std::max(hit.Risk, area.Risk);
      }
    }
    // Copies without damage are noted too. Otherwise ResolveMirrors would not know that an intact
    // copy exists and would call the bytes lost.
    if (area.MirrorGroup != 0) m_mirrorCopies[area.MirrorGroup].insert(area.MirrorCopy);
  }

  // A mirrored structure's damaged bytes are lost only where every copy lost them.
  void ResolveMirrors() {
    // If copy 0 lost bytes 0-511 and copy 1 lost 512-1023, both hits are survivable. If copy 1
    // lost 256-767 instead, 256-511 are gone from both and both hits are lost. A group with a
    // single copy has nothing to fall back on, so its damage is lost.
    std::map<std::pair<int, int>, std::vector<TByteRange>> damaged;
    for (const MirrorPiece& p : m_mirrorPieces) damaged[{p.Group, p.Copy}].push_back(p.Range);
    for (auto& [key, ranges] : damaged) ranges = MergeRanges(std::move(ranges));
    for (const MirrorPiece& p : m_mirrorPieces) {
      std::vector<TByteRange> lost = {p.Range};
      for (const int copy : m_mirrorCopies[p.Group]) {
        if (copy == p.Copy) continue;
        const auto other = damaged.find({p.Group, copy});
        // A copy with no damage leaves nothing lost, and further copies cannot bring it back,
        // since intersecting an empty list stays empty.
        lost = other == damaged.end() ? std::vector<TByteRange>{} : Intersect(lost, other->second);
      }
      TDamageHit& hit = m_report.Hits[p.Hit];
      hit.Risk = std::max(hit.Risk, lost.empty() ? TAreaRisk::Survivable : TAreaRisk::Lost);
    }
  }

  // A map of a few million pieces is already absurd; beyond that the report stops.
  static constexpr std::int64_t kMaxPieces = std::int64_t(1) << 24;

  velDiskImage& m_image;
  TDamageReport& m_report;
  std::int64_t m_stored = 1, m_stride = 1, m_volumeBytes = 0;
  std::int64_t m_hitCount = 0;
  std::vector<TByteRange> m_volume;   // damaged volume bytes, merged once Examine runs
  std::vector<TByteRange> m_covered;  // of those, the bytes some area holds
  std::map<Key, std::size_t> m_index;
  std::vector<MirrorPiece> m_mirrorPieces;
  std::map<int, std::set<int>> m_mirrorCopies;
};

std::string Bytes(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string RangeList(const std::vector<TByteRange>& ranges) {
  constexpr std::size_t kShown = 8;
  std::string text;
  // Ends are inclusive, so start 512 with size 512 reads 512-1023. Ten ranges show the first eight
  // and then "and 2 more ranges".
  for (std::size_t i = 0; i < ranges.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(ranges[i].Start) + "-" + std::to_string(ranges[i].Start + ranges[i].Size - 1);
  }
  if (ranges.size() > kShown) text += " and " + std::to_string(ranges.size() - kShown) + " more ranges";
  return text;
}

// Why a hit is what its risk says.
const char* Reason(const TDamageHit& hit) {
  // An empty text means there is nothing to add, and DamageHitText then leaves out the comma as
  // well.
  switch (hit.Kind) {
    case TAreaKind::Folder:
    case TAreaKind::IndexBlock:
    case TAreaKind::RootRegion: return "its entries may be lost";
    case TAreaKind::MftRecords:
      return hit.Risk == TAreaRisk::Survivable ? "another copy holds these bytes"
                                               : "the files of these records may be lost";
    case TAreaKind::FatCopy:
    case TAreaKind::BootSector:
    case TAreaKind::BackupBootSector:
      return hit.Risk == TAreaRisk::Survivable ? "another copy holds these bytes" : "no copy holds these bytes";
    case TAreaKind::FsInfo:
    case TAreaKind::ReservedSectors:
    case TAreaKind::SystemArea:
    case TAreaKind::PathTable:
    case TAreaKind::ContainerHeader: return "the files do not need it";
    case TAreaKind::VolumeDescriptor:
      return hit.Risk == TAreaRisk::Survivable ? "the other names of the files remain" : "";
    case TAreaKind::PartitionTable: return "the partition table or another partition";
    case TAreaKind::PastImageEnd: return "the image file does not hold these bytes";
    case TAreaKind::NotExamined: return "the reader cannot tell what these bytes hold";
    default: return "";
  }
}

}  // namespace

TDamageReport ReportDamage(velDiskImage& image, std::vector<TByteRange> damaged) {
  TDamageReport report;
  // Nothing lies before byte 0 or past the largest offset.
  for (TByteRange& r : damaged) {
    if (r.Size <= 0) continue;
    if (r.Start < 0) {
      // A range starting at -100 with size 150 ends at 50 and becomes 0-49. With size 60 it ends
      // at -40, gets size 0 and is dropped by MergeRanges.
      const std::int64_t end = r.Start + r.Size;  // cannot overflow: one negative, one positive
      r.Start = 0;
      r.Size = std::max<std::int64_t>(end, 0);
    }
    // After this, start plus size fits in 64 bits, which the merging and the Reporter count on
    // when they add the two.
    r.Size = std::min(r.Size, std::numeric_limits<std::int64_t>::max() - r.Start);
  }
  damaged = MergeRanges(std::move(damaged));
  Reporter reporter(image, report);
  const std::int64_t fileSize = std::max<std::int64_t>(0, image.FileSize);
  for (const TByteRange& r : damaged) {
    report.DamagedBytes += r.Size;
    // For a file of 1000 bytes, a range at 900 of size 300 has 100 bytes inside, which are
    // translated, and 200 that go to the hit for bytes past the image's end.
    const std::int64_t inside = std::clamp<std::int64_t>(fileSize - r.Start, 0, r.Size);
    if (inside > 0) reporter.Translate({r.Start, inside});
    if (inside < r.Size) reporter.AddOutside(TAreaKind::PastImageEnd, r.Start + inside, r.Size - inside);
  }
  reporter.Examine();
  reporter.Finish();
  return report;
}

std::string DamageHitText(const TDamageHit& hit) {
  std::string text = hit.Name;
  if (hit.Kind == TAreaKind::Slack) text += " of";
  if (!hit.Path.empty()) text += " \"" + hit.Path + "\"";
  text += ": ";
  const std::string of = hit.DataSize > 0 ? " of " + std::to_string(hit.DataSize) : "";
  // Hits with known data ranges speak in positions of that data, as in: file "docs/a.txt": bytes
  // 512-1023 of 4000: lost. The others give a byte count and a hexadecimal image offset, so 5624
  // reads 15F8h.
  if (!hit.Ranges.empty()) {
    text += (hit.Ranges.size() == 1 && hit.Ranges[0].Size == 1 ? "byte " : "bytes ") + RangeList(hit.Ranges) + of;
  } else {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%" PRIX64 "h", std::uint64_t(hit.ImageOffset));
    text += Bytes(hit.Bytes) + " at image offset " + offset;
  }
  text += std::string(": ") + AreaRiskText(hit.Risk);
  if (const char* reason = Reason(hit); *reason) text += std::string(", ") + reason;
  if (!hit.EntryDamage.empty()) text += "; damaged: " + hit.EntryDamage;
  return text;
}

std::string DamageSummaryText(const TDamageReport& report) {
  std::int64_t files = 0, folders = 0, structures = 0, lostData = 0, harmless = 0, survivable = 0, unknown = 0;
  for (const TDamageHit& h : report.Hits) {
    // Risk is sorted out before kind, so only lost hits count as files, folders or structures,
    // while the other three risks add up bytes. Data lost in folders and structures does not enter
    // lostData.
    if (h.Risk == TAreaRisk::Unknown) {
      unknown += h.Bytes;
    } else if (h.Risk == TAreaRisk::Harmless) {
      harmless += h.Bytes;
    } else if (h.Risk == TAreaRisk::Survivable) {
      survivable += h.Bytes;
    } else if (h.Kind == TAreaKind::File) {
      ++files;
      lostData += h.DataBytes;
    } else if (h.Kind == TAreaKind::Folder || h.Kind == TAreaKind::RootRegion) {
      ++folders;
    } else {
      ++structures;
    }
  }
  auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text;
  if (report.DamagedBytes == 0) return "the map marks no byte bad or untried";
  // With 512 damaged bytes in unused space the text reads "nothing lost; 512 bytes bad or untried,
  // 512 bytes harmless".
  if (files + folders + structures == 0) {
    text = "nothing lost";
  } else {
    text = count(files, "file", "files") + ", " + count(folders, "folder", "folders") + " and " +
           count(structures, "structure", "structures") + " hit";
    if (files) text += ", " + Bytes(lostData) + " of file data lost";
  }
  text += "; " + Bytes(report.DamagedBytes) + " bad or untried";
  if (unknown) text += ", " + Bytes(unknown) + " not judged";
  if (survivable) text += ", " + Bytes(survivable) + " survivable";
  if (harmless) text += ", " + Bytes(harmless) + " harmless";
  return text;
}

}  // namespace vel
