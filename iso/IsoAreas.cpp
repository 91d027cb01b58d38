// What each byte range of a CD volume holds: the system area, the volume
// descriptors, the path tables, the El Torito boot catalog and boot image, the
// extents of every folder of each name tree and of every file of the current one.
#include <set>
#include <vector>

#include "common/ByteReader.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {
namespace {

// Bytes of the emulated floppy of an El Torito boot image, by media type (low
// four bits); 0 where the catalog's sector count says it.
std::int64_t EmulatedFloppyBytes(std::uint8_t mediaType) {
  switch (mediaType & 0x0F) {
    case 1: return 1228800;
    case 2: return 1474560;
    case 3: return 2949120;
    default: return 0;
  }
}

}  // namespace

bool velDiskImageIso::ListAreas(const AreaSink& add) {
  if (!IsOpen || !HasPrimary || View == ViewNone) return false;
  ListVolumeAreas(add);
  // The current tree gives the files; the folders of the others are listed too,
  // since Joliet keeps folders of its own (ISO 9660 and Rock Ridge share theirs).
  // The tracks view holds no file of the volume: its areas are those of the first view.
  const std::int32_t shown = View;
  if (View == ViewTracks) SelectView(HasJoliet ? ViewJoliet : HasRockRidge ? ViewRockRidge : ViewIso9660);
  const std::int32_t current = View;
  std::vector<std::int32_t> views = {current};
  if (current == ViewJoliet)
    views.push_back(HasRockRidge && RockRidgeRoot->IsFolder() ? ViewRockRidge : ViewIso9660);
  else if (HasJoliet)
    views.push_back(ViewJoliet);
  std::set<std::int64_t> folders;
  for (const std::int32_t view : views) {
    if (view != View && !SelectView(view)) continue;
    ListTreeAreas(*GetRoot(), view == current, folders, add);
  }
  if (View != shown) SelectView(shown);
  return true;
}

void velDiskImageIso::ListVolumeAreas(const AreaSink& add) {
  constexpr std::int64_t kSector = kIsoSectorBytes;
  auto area = [&](TAreaKind kind, TAreaRisk risk, std::int64_t start, std::int64_t size, std::string name = {}) {
    if (start < 0 || size <= 0) return;
    TImageArea a;
    a.Kind = kind;
    a.Risk = risk;
    a.Start = start;
    a.Size = a.DataSize = size;
    a.Name = std::move(name);
    add(a);
  };
  area(TAreaKind::SystemArea, TAreaRisk::Survivable, 0, kFirstDescriptorSector * kSector);

  // The descriptors as the image holds them now: a sector that was never read is
  // zero and no longer says what it was.
  for (std::int32_t i = 0; i < DescriptorCount; ++i) {
    const std::int64_t sector = kFirstDescriptorSector + i;
    IsoDescriptor d{};
    ReadFileAt(VolumeToFile(sector * kSector), d.data(), d.size());
    const bool known = ReadChars<vd::StandardId, 5>(d) == "CD001";
    const std::uint8_t type = ReadU8<vd::Type>(d);
    const char* name = "volume descriptor";
    TAreaRisk risk = TAreaRisk::Lost;
    if (known && type == vd::TypePrimary) {
      name = "primary volume descriptor";
    } else if (known && type == vd::TypeSupplementary) {
      name = "supplementary volume descriptor";  // Joliet: the ISO 9660 names remain
      risk = TAreaRisk::Survivable;
    } else if (known && type == vd::TypeBootRecord) {
      name = "boot record";
    } else if (known && type == vd::TypeTerminator) {
      name = "volume descriptor set terminator";
      risk = TAreaRisk::Survivable;
    }
    area(TAreaKind::VolumeDescriptor, risk, sector * kSector, kSector, name);
  }

  // Path tables: every reader here walks the folders instead.
  const std::int64_t blockBytes = BlockBytes();
  for (const IsoDescriptor* d : {&Primary, HasJoliet ? &Joliet : nullptr}) {
    if (!d) continue;
    const std::int64_t size = ReadLE32<vd::PathTableSize>(*d);
    const std::int64_t tables[] = {ReadLE32<vd::PathTableL>(*d), ReadLE32<vd::OptionalPathTableL>(*d),
                                   ReadBE32<vd::PathTableM>(*d), ReadBE32<vd::OptionalPathTableM>(*d)};
    for (const std::int64_t block : tables)
      if (block > 0) area(TAreaKind::PathTable, TAreaRisk::Survivable, block * blockBytes, size);
  }

  if (!HasBootRecord) return;
  const std::int64_t catalog = ReadLE32<vd::BootCatalogBlock>(BootRecord);
  area(TAreaKind::BootCatalog, TAreaRisk::Lost, catalog * kSector, kSector);
  // The initial entry's boot image; section entries are not followed.
  std::array<std::uint8_t, 2 * bc::EntrySize> entries{};
  if (ReadFileAt(VolumeToFile(catalog * kSector), entries.data(), entries.size()) != std::int64_t(entries.size()))
    return;
  const ByteView initial(entries.data() + bc::EntrySize, bc::EntrySize);
  const std::uint8_t indicator = *initial.U8(bc::BootIndicator);
  const std::int64_t rba = *initial.LE32At(bc::LoadRba);
  if ((indicator != bc::Bootable && indicator != bc::NotBootable) || rba == 0) return;
  std::int64_t bytes = EmulatedFloppyBytes(*initial.U8(bc::MediaType));
  if (bytes == 0) bytes = std::max<std::int64_t>(1, *initial.LE16At(bc::SectorCount)) * bc::VirtualSectorBytes;
  area(TAreaKind::BootImage, TAreaRisk::Lost, rba * kSector, bytes);
}

void velDiskImageIso::ListTreeAreas(const velDiskImageFile& root, bool withFiles, std::set<std::int64_t>& folders,
                                    const AreaSink& add) {
  const std::int64_t blockBytes = BlockBytes();
  // The tail of an extent's last block is slack.
  auto slack = [&](const velDiskImageFile& entry, std::int64_t start, std::int64_t length) {
    const std::int64_t tail = (blockBytes - length % blockBytes) % blockBytes;
    if (length <= 0 || tail == 0) return;
    TImageArea a;
    a.Kind = TAreaKind::Slack;
    a.Risk = TAreaRisk::Harmless;
    a.Entry = &entry;
    a.Start = start + length;
    a.Size = tail;
    add(a);
  };
  std::vector<const velDiskImageFile*> pending = {&root};
  while (!pending.empty()) {
    const velDiskImageFile& entry = *pending.back();
    pending.pop_back();
    if (entry.IsFolder()) {
      if (folders.insert(entry.FirstBlock).second && entry.Size > 0) {
        TImageArea a;
        a.Kind = TAreaKind::Folder;
        a.Entry = &entry;
        a.Start = entry.FirstBlock * blockBytes;
        a.Size = a.DataSize = entry.Size;
        add(a);
      }
      for (int i = entry.Count() - 1; i >= 0; --i) {
        const velDiskImageFile* child = entry.Items(i);
        if (!child->IsDot() && !child->IsDotDot()) pending.push_back(child);
      }
      continue;
    }
    if (!withFiles || entry.Size <= 0 || entry.IsLink()) continue;
    if (IsZisofs(entry)) {
      ListZisofsAreas(entry, add);
      continue;
    }
    // A file in several extents maps piece by piece.
    std::int64_t dataStart = 0;
    Extent single{};
    for (const Extent& e : ExtentsOf(entry, single)) {
      TImageArea a;
      a.Kind = TAreaKind::File;
      a.Entry = &entry;
      a.Start = e.Block * blockBytes;
      a.Size = a.DataSize = std::int64_t(e.Length);
      a.DataStart = dataStart;
      add(a);
      slack(entry, a.Start, a.Size);
      dataStart += std::int64_t(e.Length);
    }
  }
}

// A zisofs file: each compressed block's bytes hold one block of the file; the
// header and the block table hold all of it. Without a usable table any damage
// to the stored extent loses the whole file.
void velDiskImageIso::ListZisofsAreas(const velDiskImageFile& entry, const AreaSink& add) {
  const Extent stored = *m_zisofs.Find(entry);
  const std::int64_t base = stored.Block * std::int64_t(BlockBytes());
  const std::int64_t size = entry.Size;
  auto piece = [&](std::int64_t from, std::int64_t to, std::int64_t dataStart, std::int64_t dataSize) {
    if (to <= from) return;
    TImageArea a;
    a.Kind = TAreaKind::File;
    a.Entry = &entry;
    a.Start = base + from;
    a.Size = to - from;
    a.DataStart = dataStart;
    a.DataSize = dataSize;
    a.Whole = true;
    add(a);
  };
  ZisofsTable table;
  if (!ReadZisofsTable(stored.Length, std::uint64_t(size), StoredReaderOf(stored), table)) {
    piece(0, std::int64_t(stored.Length), 0, size);
    return;
  }
  const std::int64_t length = std::int64_t(stored.Length);
  std::int64_t end = std::min<std::int64_t>(table.Pointers[0], length);
  piece(0, end, 0, size);
  for (std::size_t i = 0; i + 1 < table.Pointers.size(); ++i) {
    const std::int64_t from = table.Pointers[i], to = std::min<std::int64_t>(table.Pointers[i + 1], length);
    const std::int64_t dataStart = std::int64_t(i * table.BlockBytes);
    piece(from, to, dataStart, std::min<std::int64_t>(std::int64_t(table.BlockBytes), size - dataStart));
    end = std::max(end, to);
  }
  // Stored bytes after the last block, then the tail of the last logical block.
  TImageArea rest;
  rest.Kind = TAreaKind::Slack;
  rest.Risk = TAreaRisk::Harmless;
  rest.Entry = &entry;
  rest.Start = base + end;
  const std::int64_t blockBytes = BlockBytes();
  rest.Size = (length + blockBytes - 1) / blockBytes * blockBytes - end;
  if (rest.Size > 0) add(rest);
}

}  // namespace vel
