// What each byte range of a UDF volume holds: the recognition sequence, the
// anchors, the volume descriptor sequences, the file set descriptor, the metadata
// mirror, and each entry's file entry and data extents. Space no area names is
// free (unlisted space counts as unused).
#include <algorithm>
#include <vector>

#include "udf/UdfFields.h"
#include "udf/UdfLayout.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {
namespace {

using namespace udf;

constexpr int kAnchorMirror = 1;
constexpr int kSequenceMirror = 2;

}  // namespace

bool velDiskImageUdf::ListAreas(const AreaSink& add) {
  if (View != ViewUdf) return velDiskImageIso::ListAreas(add);
  if (!HasUdf || !IsOpen) return false;
  const std::int64_t block = m_udfBlock;
  const std::int64_t volume = m_udfBlocks * block;
  auto structure = [&](TAreaKind kind, TAreaRisk risk, std::int64_t start, std::int64_t size, std::string name,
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
  // A bridge disc's ISO 9660 side lists its own structures; the files are the UDF
  // tree's (both name the same extents).
  if (HasPrimary) {
    ListVolumeAreas(add);
  } else {
    structure(TAreaKind::SystemArea, TAreaRisk::Survivable, 0, vrs::FirstOffset, {});
  }
  // The recognition sequence; on a bridge disc it follows the ISO 9660 descriptors.
  const std::int64_t firstSlot = HasPrimary ? DescriptorCount : 0;
  std::int64_t slots = firstSlot;
  for (std::array<std::uint8_t, vrs::StandardId + vrs::IdWidth> d{}; slots < vrs::MaxDescriptors; ++slots) {
    const std::int64_t at = vrs::FirstOffset + slots * std::int64_t(vrs::Stride);
    if (ReadFileAt(at / std::int64_t(kIsoSectorBytes) * SectorStride + DataOffset, d.data(), d.size()) !=
        std::int64_t(d.size()))
      break;
    const std::string_view id(reinterpret_cast<const char*>(d.data() + vrs::StandardId), vrs::IdWidth);
    if (id == "TEA01") {
      ++slots;
      break;
    }
  }
  structure(TAreaKind::VolumeDescriptor, TAreaRisk::Lost, vrs::FirstOffset + firstSlot * std::int64_t(vrs::Stride),
            (slots - firstSlot) * std::int64_t(vrs::Stride), "volume recognition sequence");

  // The anchors at block 256, 256 before the end and at the end are copies.
  int copy = 0;
  std::vector<std::uint8_t> sector(m_udfBlock);
  for (const std::int64_t at : {std::int64_t(avdp::FirstBlock), m_udfBlocks - 1 - 256, m_udfBlocks - 1}) {
    if (at < avdp::FirstBlock || !ReadSector(at, sector.data()) ||
        !IsGoodTag(ByteView(sector.data(), sector.size()), IdAnchor, std::uint32_t(at)))
      continue;
    structure(TAreaKind::VolumeDescriptor, TAreaRisk::Lost, at * block, block, "anchor", kAnchorMirror, copy++);
  }
  // The reserve sequence mirrors the main one when both are of one size.
  const bool mirrored = m_mainSequence.length == m_reserveSequence.length;
  structure(TAreaKind::VolumeDescriptor, TAreaRisk::Lost, std::int64_t(m_mainSequence.location) * block,
            m_mainSequence.length, "main volume descriptor sequence", mirrored ? kSequenceMirror : 0, 0);
  structure(TAreaKind::VolumeDescriptor, mirrored ? TAreaRisk::Lost : TAreaRisk::Survivable,
            std::int64_t(m_reserveSequence.location) * block, m_reserveSequence.length,
            "reserve volume descriptor sequence", mirrored ? kSequenceMirror : 0, 1);
  if (const auto fileSet = Translate(m_fileSet); fileSet && m_hasFileSet)
    structure(TAreaKind::VolumeDescriptor, TAreaRisk::Lost, *fileSet * block, block, "file set descriptor");
  // The metadata mirror is read only where the metadata file is damaged.
  for (const Partition& p : UdfPartitions) {
    const auto physical = PhysicalRef(p.number);
    if (p.kind != Partition::Kind::Metadata || !physical) continue;
    for (const Partition::Run& r : p.mirrorRuns)
      structure(TAreaKind::VolumeDescriptor, TAreaRisk::Survivable,
                (UdfPartitions[std::size_t(*physical)].start + r.block) * block, std::int64_t(r.count) * block,
                "metadata mirror");
  }

  // Depth first without recursion; loading kept folder loops out of the tree.
  std::vector<const velDiskImageFile*> pending = {UdfRoot.get()};
  while (!pending.empty()) {
    const velDiskImageFile* entry = pending.back();
    pending.pop_back();
    if (entry->IsFolder())
      for (int i = entry->Count() - 1; i >= 0; --i)
        if (!entry->Items(i)->IsDotDot()) pending.push_back(entry->Items(i));
    const DataRef* ref = m_data.Find(*entry);
    if (!ref) continue;
    const TAreaKind kind = entry->IsFolder() ? TAreaKind::Folder : TAreaKind::File;
    const std::int64_t size = std::max<std::int64_t>(entry->Size, 0);
    // The file entry: without it nothing of the data can be found.
    TImageArea area;
    area.Kind = kind;
    area.Entry = entry;
    if (ref->icbSector >= 0 && ref->icbSector < m_udfBlocks) {
      area.Start = ref->icbSector * block;
      area.Size = block;
      area.DataSize = size;
      area.Whole = true;
      add(area);
    }
    if (ref->embedded) continue;
    area.Whole = false;
    std::int64_t position = 0;
    for (std::uint32_t k = ref->first; k < ref->first + ref->count && k < m_extents.size() && position < size; ++k) {
      const Extent& e = m_extents[k];
      const std::int64_t length = std::min<std::int64_t>(std::int64_t(e.length), size - position);
      if (e.type != ad::TypeRecorded) {
        position += length;
        continue;
      }
      // Runs of blocks that lie back to back in the volume.
      for (std::int64_t done = 0; done < length;) {
        std::uint32_t run = 1;
        const std::int64_t blockIndex = std::int64_t(e.at.block) + done / block;
        if (blockIndex > 0xFFFFFFFFll) break;
        const auto start = Translate({std::uint32_t(blockIndex), e.at.partition}, &run);
        const std::int64_t bytes =
            std::min<std::int64_t>(std::int64_t(std::max<std::uint32_t>(run, 1)) * block, length - done);
        if (start && *start < m_udfBlocks) {
          area.Kind = kind;
          area.Risk = TAreaRisk::Lost;
          area.Start = *start * block;
          area.Size = area.DataSize = bytes;
          area.DataStart = position + done;
          add(area);
          // The rest of a file's last block.
          const std::int64_t tail = (block - bytes % block) % block;
          if (kind == TAreaKind::File && done + bytes == length && tail > 0) {
            TImageArea slack;
            slack.Kind = TAreaKind::Slack;
            slack.Risk = TAreaRisk::Harmless;
            slack.Entry = entry;
            slack.Start = area.Start + bytes;
            slack.Size = tail;
            add(slack);
          }
        }
        done += bytes;
      }
      position += length;
    }
  }
  return true;
}

}  // namespace vel
