// The tree of one view: directory records read into entries, damage checks and
// copying a file's data out.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "iso/IsoSystemUse.h"
#include "iso/Zisofs.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {
namespace {

// Bytes read at once when copying data: large enough for few calls (4,096 per GiB),
// small enough that the buffer stays in the cache between the read and the write.
constexpr std::uint64_t kExtractRun = 1 << 18;
// Bytes the kernel moves in one run from a plain image; BytesWritten follows each.
constexpr std::uint64_t kKernelRun = 1 << 24;
// Directory blocks read at once: a folder's extent comes in runs of at most this
// many blocks, whatever size its record claims.
constexpr std::uint64_t kFolderRunBlocks = 16;

// The ISO 9660 version suffix: the name keeps what stands before the first ";1".
std::string_view CutVersion(std::string_view name) {
  const std::size_t at = name.find(";1");
  return at == std::string_view::npos ? name : name.substr(0, at);
}
// An ISO 9660 file identifier always holds the "." between name and extension;
// with an empty extension it is no part of the name.
std::string_view IsoFileName(std::string_view id, bool isFolder) {
  id = CutVersion(id);
  if (!isFolder && id.size() > 1 && id.back() == '.') id.remove_suffix(1);
  return id;
}
std::u16string_view CutVersion(std::u16string_view name) {
  const std::size_t at = name.find(u";1");
  return at == std::u16string_view::npos ? name : name.substr(0, at);
}

// A Rock Ridge name: UTF-8 when valid, else the OEM code page. "." and ".." as
// names of ordinary records would hide the entry behind the folder links; they
// become "_" and "__", as unsafe names do when extracted.
std::u16string RockRidgeName(const std::string& stored) {
  if (stored == ".") return u"_";
  if (stored == "..") return u"__";
  return Utf8OrOemToUtf16(stored);
}

// Joliet identifiers are UCS-2 big-endian without a terminator; an odd last byte is dropped.
std::u16string JolietName(ByteView id) { return JolietUnits(id.Data(), id.Size() / 2, true); }

}  // namespace

velDiskImageIso::ReadMode velDiskImageIso::CurrentMode() const {
  switch (View) {
    case ViewJoliet: return ReadMode::Joliet;
    case ViewRockRidge: return ReadMode::RockRidge;
    default: return ReadMode::Iso9660;
  }
}

std::int64_t velDiskImageIso::ViewRootExtent(std::uint64_t* length) const {
  const IsoDescriptor& d = View == ViewJoliet ? Joliet : Primary;
  if (length) *length = ReadLE32<vd::RootRecord + dr::DataLength>(d);
  return ReadLE32<vd::RootRecord + dr::Extent>(d);
}

void velDiskImageIso::LoadRoot() {
  velDiskImageFile& root = *GetRoot();
  root.Attributes = AttrFolder;
  root.Name.clear();
  std::uint64_t length = 0;
  root.FirstBlock = ViewRootExtent(&length);
  root.Size = std::int64_t(length);
  m_depth = 0;
  m_relocations = 0;
  LoadFolder(root);
}

void velDiskImageIso::LoadFolder(velDiskImageFile& folder) {
  if (!IsOpen || StageCancelled(StageFolders, &folder)) return;
  ReadFolder(folder, CurrentMode());
  if (Aborted) return;
  const bool isRoot = &folder == GetRoot();
  for (int i = 0; i < folder.Count();) {
    velDiskImageFile& child = *folder.Items(i);
    if (child.IsFolder() && (child.IsDot() || (isRoot && child.IsDotDot()))) {
      folder.DeleteEntry(i);
      continue;
    }
    ++i;
    if (!child.IsFolder() || child.IsDotDot()) continue;
    // A folder whose first block was read already (an ancestor: a loop; or any
    // other folder of this view) is not entered again, so no image can make
    // loading run forever or multiply its work.
    if (m_depth + 1 >= kMaxFolderDepth || IsParsedBlock(child.FirstBlock)) {
      MarkFolderDamaged(child);
      continue;
    }
    ++m_depth;
    LoadFolder(child);
    --m_depth;
    if (Aborted) return;
  }
  if (isRoot && View == ViewRockRidge) RemoveRelocationFolder(folder);
}

// Writers move folders deeper than eight levels into a root folder ("rr_moved")
// and leave child links where they stood. The Rock Ridge view shows them there,
// so the holding folder, empty in this view, is left out.
void velDiskImageIso::RemoveRelocationFolder(velDiskImageFile& root) {
  for (const char16_t* name : {u"rr_moved", u"RR_MOVED", u".rr_moved"}) {
    const int i = root.IndexOf(name);
    if (i < 0) continue;
    velDiskImageFile& folder = *root.Items(i);
    const bool empty = folder.Count() == 0 || (folder.Count() == 1 && folder.Items(0)->IsDotDot());
    if (folder.IsFolder() && empty && m_relocations > 0) {
      m_readerDamaged.erase(&folder);
      root.DeleteEntry(i);
    }
  }
}

bool velDiskImageIso::IsParsedBlock(std::int64_t block) const {
  return block >= 0 && std::uint64_t(block) < m_parsedBlocks.size() && m_parsedBlocks[std::size_t(block)];
}

std::uint64_t velDiskImageIso::NextFolderRun(velDiskImageFile& folder, std::int64_t block, std::uint64_t count,
                                             std::vector<std::uint8_t>& out) {
  const std::uint64_t fileBlocks = std::uint64_t(FileSize) / BlockBytes() + 1;
  if (m_parsedBlocks.size() != fileBlocks) m_parsedBlocks.assign(fileBlocks, false);
  // Each directory block is parsed at most once per view: an extent running into
  // blocks another folder read (overlapping folders) ends there, damaged.
  std::uint64_t fresh = 0;
  while (fresh < count && std::uint64_t(block) + fresh < fileBlocks && !IsParsedBlock(block + std::int64_t(fresh)))
    ++fresh;
  if (fresh < count) MarkFolderDamaged(folder);
  if (fresh == 0) return 0;
  const std::uint64_t got = ReadRun(out.data(), block, fresh);
  const std::uint64_t whole = got / BlockBytes();
  if (whole < fresh) MarkFolderDamaged(folder);
  for (std::uint64_t k = 0; k < whole; ++k) m_parsedBlocks[std::size_t(block) + k] = true;
  Stats.DirectoryBlocksParsed += std::int64_t(whole);
  Stats.LargestDirectoryRead = std::max(Stats.LargestDirectoryRead, fresh * BlockBytes());
  return whole;
}

// Reads the records of one folder into entries. In probe mode nothing is filed:
// only the root's System Use entries are looked at, to find Rock Ridge.
void velDiskImageIso::ReadFolder(velDiskImageFile& folder, ReadMode mode) {
  const std::int64_t first = folder.FirstBlock;
  if (!IsBlockReadable(first)) {
    MarkFolderDamaged(folder);
    if (&folder == GetRoot() && mode != ReadMode::Probe) m_unreadableRoots.insert(&folder);
    return;
  }
  const std::uint64_t blockBytes = BlockBytes();
  std::vector<std::uint8_t> data(blockBytes);
  // A folder reached through a Rock Ridge child link has no length of its own
  // yet: its "." record tells it.
  if (folder.Size == 0) {
    ReadRun(data.data(), first, 1);
    const ByteView dot(data.data(), data.size());
    if (dot.U8(dr::Length).value_or(0) >= dr::MinSize) folder.Size = *dot.LE32At(dr::DataLength);
  }
  // The extent is clamped to the file and read in short runs, never as one buffer
  // of the size a record claims.
  const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t(folder.Size), 1);
  std::uint64_t blocks = (wanted + blockBytes - 1) / blockBytes;
  const std::uint64_t fileBlocks = std::uint64_t(FileSize) / blockBytes + 1;
  if (blocks > fileBlocks) {
    blocks = fileBlocks;
    MarkFolderDamaged(folder);
  }
  const bool probe = mode == ReadMode::Probe;
  const bool isRoot = &folder == GetRoot() || probe;
  SystemUseWalker walker(
      [this](std::int64_t block, std::vector<std::uint8_t>& out) {
        out.resize(BlockBytes());
        return ReadRun(out.data(), block, 1) == out.size();
      },
      BlockBytes());
  walker.SetSkip(std::size_t(m_suspSkip));
  velDiskImageFile* multiExtent = nullptr;  // the entry whose next extent may follow
  std::string multiExtentId;
  SystemUseInfo su;
  data.resize(kFolderRunBlocks * blockBytes);
  std::uint64_t inBuffer = 0, bufferStart = 0;  // blocks held in data, and the first of them
  for (std::uint64_t b = 0; b < blocks; ++b) {
    if (b >= bufferStart + inBuffer) {
      bufferStart = b;
      inBuffer = NextFolderRun(folder, first + std::int64_t(b), std::min(kFolderRunBlocks, blocks - b), data);
      if (inBuffer == 0) break;
    }
    const ByteView block(data.data() + (b - bufferStart) * blockBytes, blockBytes);
    for (std::size_t pos = 0; pos < blockBytes;) {
      const std::uint8_t length = *block.U8(pos);
      if (length == 0) break;  // the rest of the block is padding
      const auto record = block.Sub(pos, length);
      const std::uint8_t idLength = record ? record->U8(dr::IdLength).value_or(0) : 0;
      if (length < dr::MinSize || !record || idLength == 0 || dr::Id + idLength > length) {
        // A record that cannot hold its own fields ends the block.
        MarkFolderDamaged(folder);
        break;
      }
      const ByteView rec = *record;
      const std::size_t recordPos = pos;
      pos += length;

      const ByteView id = *rec.Sub(dr::Id, idLength);
      const bool isDot = idLength == 1 && *id.U8(0) == 0;
      const bool isDotDot = idLength == 1 && *id.U8(0) == 1;
      const std::uint8_t flags = *rec.U8(dr::Flags);
      const std::uint32_t extent = *rec.LE32At(dr::Extent);
      const std::uint32_t dataLength = *rec.LE32At(dr::DataLength);

      su = {};
      if (mode == ReadMode::Probe || mode == ReadMode::RockRidge) {
        const std::size_t suStart = dr::Id + idLength + (idLength % 2 == 0 ? 1 : 0);
        if (suStart < length) {
          const bool rootDot = isRoot && isDot && b == 0 && recordPos == 0;
          walker.Walk(*rec.Sub(suStart, length - suStart), rootDot, su);
        }
      }
      if (probe) {
        if (su.HasSp) {
          m_suspSkip = su.SpSkip;
          walker.SetSkip(su.SpSkip);
        }
        if (su.HasRr || (su.HasSp && su.HasRripEr)) HasRockRidge = true;
        continue;
      }
      if (mode == ReadMode::RockRidge && su.Relocated) {  // shown where its child link stands
        ++m_relocations;
        continue;
      }

      // The later records of a file recorded in several extents carry its name again.
      const std::string rawId(id.Chars(0, idLength));
      if (multiExtent && rawId == multiExtentId && !isDot && !isDotDot) {
        auto& extents = m_moreExtents[multiExtent];
        if (extents.empty()) extents.push_back({multiExtent->FirstBlock, std::uint64_t(multiExtent->Size)});
        extents.push_back({extent, dataLength});
        multiExtent->Size += dataLength;
        if (!(flags & dr::FlagMultiExtent)) multiExtent = nullptr;
      } else {
        auto entry = std::make_unique<velDiskImageFile>();
        if (isDot) {
          entry->Name = u".";
        } else if (isDotDot) {
          entry->Name = u"..";
        } else if (mode == ReadMode::Joliet) {
          entry->Name = std::u16string(CutVersion(JolietName(id)));
        } else if (mode == ReadMode::RockRidge && su.HasName) {
          entry->Name = RockRidgeName(su.Name);
        } else {
          // ISO 9660:1999 writers and many Linux tools store UTF-8 here.
          entry->Name = Utf8OrOemToUtf16(IsoFileName(id.Chars(0, idLength), flags & dr::FlagDirectory));
        }
        entry->Size = dataLength;
        entry->Attributes =
            std::uint8_t(((flags & dr::FlagDirectory) ? AttrFolder : 0) | ((flags & dr::FlagHidden) ? AttrHidden : 0));
        TDateTime date = DefaultEntryDate();
        if (!isDot && !isDotDot) date = IsoRecordDateTime(rec.Data() + dr::RecordDate).value_or(DefaultEntryDate());
        entry->Created = entry->Modified = entry->Accessed = date;
        entry->FirstBlock = extent;
        if (mode == ReadMode::RockRidge && su.Zisofs && !(flags & dr::FlagDirectory) && !isDot && !isDotDot) {
          // Stored compressed: the entry shows the size its data inflates to.
          m_zisofs[entry.get()] = {extent, dataLength};
          entry->Size = su.ZisofsSize;
        }
        if (mode == ReadMode::RockRidge && su.ChildLink >= 0 && !isDot && !isDotDot) {
          // A deep folder moved elsewhere by the writer stands here as a child link.
          entry->Attributes |= AttrFolder;
          entry->FirstBlock = su.ChildLink;
          entry->Size = 0;
        }
        if (mode == ReadMode::RockRidge && !isDot && !isDotDot) {
          if (su.HasMode) entry->Mode = su.Mode & 07777;
          if (su.IsLink && !(flags & dr::FlagDirectory) && su.ChildLink < 0) entry->LinkTarget = su.LinkTarget;
        }
        entry->RecordOffset = std::uint32_t(BlockOffset(first + std::int64_t(b)) + std::int64_t(recordPos));
        velDiskImageFile* added = entry.get();
        if (mode == ReadMode::RockRidge && su.NameCut) m_cutNames.insert(added);
        if (folder.AddChild(entry) == EntryAdded && (flags & dr::FlagMultiExtent) && !isDot && !isDotDot) {
          multiExtent = added;
          multiExtentId = rawId;
        } else {
          multiExtent = nullptr;
        }
      }
      if (StageCancelled(StageFolders, &folder)) return;
    }
  }
}

void velDiskImageIso::ProbeRockRidge() {
  velDiskImageFile probe;
  probe.Attributes = AttrFolder;
  // The scan ran with 2048-byte sectors; the probe reads with the volume's geometry.
  const std::uint16_t blockSize = ReadLE16<vd::LogicalBlockSize>(Primary);
  m_blockBytes = vd::UsableBlockSize(blockSize);
  const std::int64_t savedCount = SectorCount;
  SectorCount = ReadLE32<vd::VolumeSpaceSize>(Primary);
  probe.FirstBlock = ReadLE32<vd::RootRecord + dr::Extent>(Primary);
  probe.Size = ReadLE32<vd::RootRecord + dr::DataLength>(Primary);
  ReadFolder(probe, ReadMode::Probe);
  SectorCount = savedCount;
  m_parsedBlocks.clear();
  m_readerDamaged.clear();
}

std::vector<velDiskImageIso::Extent> velDiskImageIso::ExtentsOf(const velDiskImageFile& entry) const {
  if (auto it = m_zisofs.find(&entry); it != m_zisofs.end()) return {it->second};
  if (auto it = m_moreExtents.find(&entry); it != m_moreExtents.end()) return it->second;
  return {{entry.FirstBlock, std::uint64_t(entry.Size)}};
}

bool velDiskImageIso::CheckEntry(velDiskImageFile& entry) {
  std::uint32_t flags = 0;
  if (entry.Size != 0) {
    const auto extents = ExtentsOf(entry);
    for (std::size_t k = 0; k < extents.size(); ++k) {
      const Extent& e = extents[k];
      if (e.Length == 0) continue;
      const std::int64_t start = e.Block * std::int64_t(BlockBytes());
      if (e.Block < 0 || VolumeToFile(start) >= FileSize)
        flags |= k == 0 ? DamageStartBeyondImage : DamageDataBeyondImage;
      if (VolumeToFile(start + std::int64_t(e.Length) - 1) + 1 > FileSize) flags |= DamageEndBeyondImage;
    }
  }
  if (m_readerDamaged.count(&entry)) flags |= DamageFolder;
  if (m_cutNames.count(&entry)) flags |= DamageName;
  if (auto it = m_zisofs.find(&entry); it != m_zisofs.end() && !(flags & DamageEndBeyondImage)) {
    const Extent stored = it->second;
    if (CheckZisofs(stored.Length, std::uint64_t(entry.Size), StoredReaderOf(stored)) != ZisofsResult::Done)
      flags |= DamageCompressed;
  }
  entry.DamageFlags = flags;
  return flags != 0;
}

StoredReader velDiskImageIso::StoredReaderOf(Extent stored) {
  return [this, stored](std::uint64_t offset, std::uint8_t* out, std::size_t n) -> std::size_t {
    if (offset >= stored.Length) return 0;
    n = std::size_t(std::min<std::uint64_t>(n, stored.Length - offset));
    // Whole blocks around the range, read and cut.
    const std::uint64_t blockBytes = BlockBytes();
    const std::uint64_t first = offset / blockBytes, last = (offset + n - 1) / blockBytes;
    std::vector<std::uint8_t> run((last - first + 1) * blockBytes);
    const std::uint64_t got = ReadRun(run.data(), stored.Block + std::int64_t(first), last - first + 1);
    const std::uint64_t skip = offset - first * blockBytes;
    const std::size_t have = got > skip ? std::size_t(std::min<std::uint64_t>(n, got - skip)) : 0;
    std::memcpy(out, run.data() + skip, have);
    return have;
  };
}

bool velDiskImageIso::ExtractZisofs(velDiskImageFile& entry, Extent stored, velOutputStream& stream,
                                    const std::string& path) {
  bool ok = HasStream();
  const ZisofsResult result = InflateZisofs(
      stored.Length, std::uint64_t(entry.Size), StoredReaderOf(stored), [&](const std::uint8_t* data, std::size_t n) {
        ok =
            ok && stream.Write(data, n) && !RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(n));
        return ok;
      });
  if (result != ZisofsResult::Done) ok = false;
  if (!ok) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, path, std::uint32_t(entry.Size));
  return ok;
}

bool velDiskImageIso::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  const std::string path = Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr));
  if (auto it = m_zisofs.find(&entry); it != m_zisofs.end()) return ExtractZisofs(entry, it->second, stream, path);
  bool ok = HasStream();
  for (const Extent& e : ExtentsOf(entry)) {
    ok = ok && CopyExtent(e, stream, path);
    if (!ok) break;
  }
  if (!ok) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, path, std::uint32_t(entry.Size));
  return ok;
}

// One extent's data: from a plain image in runs the kernel moves, as far as the
// stream takes them so; the rest (raw sectors, other streams, data past the end
// of the file) read a run of blocks at a time and written.
bool velDiskImageIso::CopyExtent(Extent e, velOutputStream& stream, const std::string& path) {
  const std::uint64_t blockBytes = BlockBytes();
  std::uint64_t done = 0;
  if (SectorStride == kIsoSectorBytes && e.Block >= 0) {
    const std::int64_t start = VolumeToFile(e.Block * std::int64_t(blockBytes));
    while (done < e.Length) {
      const std::uint64_t want = std::min(e.Length - done, kKernelRun);
      const std::int64_t moved = CopyFileRun(stream, start + std::int64_t(done), want);
      if (moved < 0) return false;
      done += std::uint64_t(moved);
      if (moved > 0 && RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(moved))) return false;
      if (std::uint64_t(moved) < want) break;
    }
  }
  const std::uint64_t runBlocks = std::max<std::uint64_t>(1, kExtractRun / blockBytes);
  std::vector<std::uint8_t> buffer;
  while (done < e.Length) {
    const std::uint64_t skip = done % blockBytes;  // after a run the kernel cut short
    const std::int64_t block = e.Block + std::int64_t(done / blockBytes);
    const std::uint64_t blocks = std::min(runBlocks, (skip + e.Length - done + blockBytes - 1) / blockBytes);
    const std::uint64_t want = std::min(e.Length - done, blocks * blockBytes - skip);
    if (buffer.size() < blocks * blockBytes) buffer.resize(blocks * blockBytes);
    const std::uint64_t got = ReadRun(buffer.data(), block, blocks);
    const std::uint64_t have = got > skip ? std::min(got - skip, want) : 0;
    if (have > 0 && (!stream.Write(buffer.data() + skip, have) ||
                     RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(have))))
      return false;
    if (have < want) return false;
    done += have;
  }
  return true;
}

}  // namespace vel
