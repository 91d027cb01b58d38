// The tree of one view: directory records read into entries, damage checks and
// copying a file's data out.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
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
// A zisofs file inflates to at most this many times the size of the whole image.
// Deflate itself stops near 1:1032; only blocks of zero length (zeros) go further.
constexpr std::uint64_t kZisofsMaxRatio = 1024;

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
  // A plain loop: the library's search for two UTF-16 units goes a unit at a time
  // through a general compare.
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] == u';' && name[i + 1] == u'1') return name.substr(0, i);
  return name;
}

// A Rock Ridge name: UTF-8 when valid, else the OEM code page. A stored "." or
// ".." is renamed and marked where the record is filed (FileRecord).
std::u16string RockRidgeName(const std::string& stored) { return Utf8OrOemToUtf16(stored); }

// Joliet identifiers are UCS-2 big-endian without a terminator; an odd last byte is dropped.
std::u16string JolietName(ByteView id) { return JolietUnits(id.Data(), id.Size() / 2, true); }
// The same into a buffer of the most units an identifier holds (its length is a byte).
constexpr std::size_t kMaxIdUnits = 255 / 2;
std::u16string_view JolietName(ByteView id, char16_t (&units)[kMaxIdUnits]) {
  const std::size_t n = std::min(id.Size() / 2, kMaxIdUnits);
  for (std::size_t u = 0; u < n; ++u) units[u] = char16_t(BE16(id.Data() + 2 * u));
  return {units, n};
}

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
  folder.FitChildren();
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
      MarkDamaged(child, DamageFolder,
                  m_depth + 1 >= kMaxFolderDepth ? "it lies too deep to be read"
                                                 : "it starts at a block already read as another folder");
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
      ForgetBranch(folder);
      root.DeleteEntry(i);
    }
  }
}

bool velDiskImageIso::IsParsedBlock(std::int64_t block) const {
  return block >= 0 && std::uint64_t(block) < m_parsedBlocks.size() && m_parsedBlocks[std::size_t(block)];
}

std::uint64_t velDiskImageIso::NextFolderRun(velDiskImageFile& folder, std::int64_t block, std::uint64_t count,
                                             std::uint8_t* out) {
  const std::uint64_t fileBlocks = std::uint64_t(FileSize) / BlockBytes() + 1;
  if (m_parsedBlocks.size() != fileBlocks) m_parsedBlocks.assign(fileBlocks, false);
  // Each directory block is parsed at most once per view: an extent running into
  // blocks another folder read (overlapping folders) ends there, damaged.
  std::uint64_t fresh = 0;
  while (fresh < count && std::uint64_t(block) + fresh < fileBlocks && !IsParsedBlock(block + std::int64_t(fresh)))
    ++fresh;
  if (fresh < count)
    MarkDamaged(folder, DamageFolder,
                std::uint64_t(block) + fresh >= fileBlocks ? "its records run past the end of the image"
                                                           : "its records run into another folder's blocks");
  if (fresh == 0) return 0;
  const std::uint64_t got = ReadRun(out, block, fresh);
  const std::uint64_t whole = got / BlockBytes();
  if (whole < fresh) MarkDamaged(folder, DamageFolder, "its records run past the end of the image");
  for (std::uint64_t k = 0; k < whole; ++k) m_parsedBlocks[std::size_t(block) + k] = true;
  Stats.DirectoryBlocksParsed += std::int64_t(whole);
  Stats.LargestDirectoryRead = std::max(Stats.LargestDirectoryRead, fresh * BlockBytes());
  return whole;
}

// One directory record that passed its checks, with the fields every step uses.
struct velDiskImageIso::FolderRecord {
  ByteView Rec;
  ByteView Id;
  std::int64_t Block = 0;    // the directory block holding it
  std::size_t Position = 0;  // its offset in that block
  std::uint8_t Flags = 0;
  std::uint32_t Extent = 0, DataLength = 0;
  bool IsDot = false, IsDotDot = false;
  bool IsLink() const { return IsDot || IsDotDot; }
  bool IsFolder() const { return (Flags & dr::FlagDirectory) != 0; }
};

// What one folder's record loop carries from record to record.
struct velDiskImageIso::FolderWalk {
  velDiskImageFile& Folder;
  ReadMode Mode;
  bool IsRoot;
  SystemUseWalker Walker;
  velDiskImageFile* MultiExtent = nullptr;  // the entry whose next extent may follow
  std::string MultiExtentId;
  std::vector<Extent>* Pending = nullptr;  // folders still to scan (ZisofsScan)
};

// The record at pos of a directory block, checked; empty at the end of the block
// (padding, or a record that cannot hold its own fields: the folder is damaged).
std::optional<velDiskImageIso::FolderRecord> velDiskImageIso::NextRecord(velDiskImageFile& folder, ByteView block,
                                                                         std::int64_t blockNumber, std::size_t& pos) {
  if (pos >= block.Size()) return std::nullopt;
  const std::uint8_t length = *block.U8(pos);
  if (length == 0) return std::nullopt;  // the rest of the block is padding
  const auto record = block.Sub(pos, length);
  const std::uint8_t idLength = record ? record->U8(dr::IdLength).value_or(0) : 0;
  if (length < dr::MinSize || !record || idLength == 0 || dr::Id + idLength > length) {
    MarkDamaged(folder, DamageFolder,
                !record ? "a directory record runs past the end of its block"
                        : "a directory record is too short for its fields or its name");
    return std::nullopt;
  }
  FolderRecord r;
  r.Rec = *record;
  r.Id = *r.Rec.Sub(dr::Id, idLength);
  r.Block = blockNumber;
  r.Position = pos;
  r.Flags = *r.Rec.U8(dr::Flags);
  r.Extent = *r.Rec.LE32At(dr::Extent);
  r.DataLength = *r.Rec.LE32At(dr::DataLength);
  r.IsDot = idLength == 1 && *r.Id.U8(0) == 0;
  r.IsDotDot = idLength == 1 && *r.Id.U8(0) == 1;
  pos += length;
  return r;
}

// The record's System Use entries, where the mode looks at them.
SystemUseInfo velDiskImageIso::ProbeSystemUse(FolderWalk& walk, const FolderRecord& r, bool firstOfFolder) {
  SystemUseInfo su;
  if (!UsesSystemUse(walk.Mode)) return su;
  const std::size_t idLength = r.Id.Size();
  const std::size_t suStart = dr::Id + idLength + (idLength % 2 == 0 ? 1 : 0);
  if (suStart < r.Rec.Size())
    walk.Walker.Walk(*r.Rec.Sub(suStart, r.Rec.Size() - suStart), walk.IsRoot && r.IsDot && firstOfFolder, su);
  return su;
}

bool velDiskImageIso::UsesSystemUse(ReadMode mode) const {
  // The ISO 9660 view shares its records with Rock Ridge: their ZF entries say
  // which files are stored compressed.
  return mode == ReadMode::Probe || mode == ReadMode::RockRidge || mode == ReadMode::ZisofsScan ||
         (mode == ReadMode::Iso9660 && HasRockRidge);
}

// The later records of a file recorded in several extents carry its name again:
// their extents join the entry. True when the record was taken so.
bool velDiskImageIso::MergeExtent(FolderWalk& walk, const FolderRecord& r) {
  velDiskImageFile* entry = walk.MultiExtent;
  if (!entry || r.IsLink() || r.Id.Chars(0, r.Id.Size()) != walk.MultiExtentId) return false;
  if (!(r.Flags & dr::FlagMultiExtent)) walk.MultiExtent = nullptr;
  // A compressed file is one stored stream in its first extent; a length added
  // here would count stored bytes as inflated ones.
  if (m_zisofs.Contains(*entry)) return true;
  auto& extents = m_moreExtents[*entry];
  if (extents.empty()) extents.push_back({entry->FirstBlock, std::uint64_t(entry->Size)});
  extents.push_back({r.Extent, r.DataLength});
  entry->Size += r.DataLength;
  return true;
}

std::u16string velDiskImageIso::RecordName(const FolderRecord& r, const SystemUseInfo& su, ReadMode mode) const {
  if (r.IsDot) return u".";
  if (r.IsDotDot) return u"..";
  if (mode == ReadMode::Joliet) return std::u16string(CutVersion(JolietName(r.Id)));
  if (mode == ReadMode::RockRidge && su.HasName) return RockRidgeName(su.Name);
  // ISO 9660:1999 writers and many Linux tools store UTF-8 here.
  return Utf8OrOemToUtf16(IsoFileName(r.Id.Chars(0, r.Id.Size()), r.IsFolder()));
}

std::unique_ptr<velDiskImageFile> velDiskImageIso::MakeEntry(const FolderRecord& r, const SystemUseInfo& su,
                                                             ReadMode mode) {
  auto entry = std::make_unique<velDiskImageFile>();
  if (mode == ReadMode::Joliet && !r.IsDot && !r.IsDotDot) {
    // Most names of a Joliet view: the units go into the entry's name directly.
    char16_t units[kMaxIdUnits];
    entry->Name = CutVersion(JolietName(r.Id, units));
  } else {
    entry->Name = RecordName(r, su, mode);
  }
  entry->Size = r.DataLength;
  entry->Attributes = std::uint8_t((r.IsFolder() ? AttrFolder : 0) | ((r.Flags & dr::FlagHidden) ? AttrHidden : 0));
  TDateTime date = DefaultEntryDate();
  if (!r.IsLink()) date = IsoRecordDateTime(r.Rec.Data() + dr::RecordDate).value_or(DefaultEntryDate());
  entry->SetDates(date, date, date);
  entry->FirstBlock = r.Extent;
  entry->RecordOffset = std::uint32_t(BlockOffset(r.Block) + std::int64_t(r.Position));
  if (r.IsLink()) return entry;
  if (!r.IsFolder()) NoteZisofs(*entry, r, su, mode);
  if (mode != ReadMode::RockRidge) return entry;
  if (su.ChildLink >= 0) {
    // A deep folder moved elsewhere by the writer stands here as a child link.
    entry->Attributes |= AttrFolder;
    entry->FirstBlock = su.ChildLink;
    entry->Size = 0;
  }
  if (su.HasMode) entry->Mode = su.Mode & 07777;
  if (su.IsLink && !r.IsFolder() && su.ChildLink < 0) entry->SetLinkTarget(su.LinkTarget);
  if (su.NameCut) MarkDamaged(*entry, DamageName, "its Rock Ridge name was too long and has been cut");
  return entry;
}

// Files one record under the folder: a later extent of the file before it, or a
// new entry. False when loading stops.
bool velDiskImageIso::FileRecord(FolderWalk& walk, const FolderRecord& r, const SystemUseInfo& su) {
  if (walk.Mode == ReadMode::RockRidge && su.Relocated) {  // shown where its child link stands
    ++m_relocations;
    return true;
  }
  if (!MergeExtent(walk, r)) {
    auto entry = MakeEntry(r, su, walk.Mode);
    // The links have identifiers of their own: a Joliet or Rock Ridge name "." or
    // ".." is crafted, and the entry or its folder is marked.
    const bool reserved = !r.IsLink() && RenameReservedName(*entry);
    velDiskImageFile* added = entry.get();
    const bool multi = (r.Flags & dr::FlagMultiExtent) && !r.IsLink();
    const bool filed = walk.Folder.AddChild(entry) == EntryAdded;
    // A record whose name is taken is dropped with what was recorded for it, so no
    // later entry at the same address meets it.
    if (!filed) ForgetBranch(*entry);
    // A second record of a name is left out; but for an associated file, which
    // shares its namesake's name by design, the folder says so.
    if (!filed && !r.IsLink() && !(r.Flags & dr::FlagAssociated))
      MarkDamaged(walk.Folder, DamageFolder, "two of its entries have the same name");
    if (reserved)
      MarkDamaged(filed && added->IsFolder() ? *added : walk.Folder, DamageFolder,
                  filed && added->IsFolder()
                      ? "its name is \".\" or \"..\", which only the folder links may have"
                      : "an entry of it is named \".\" or \"..\", which only the folder links may have");
    if (filed && multi) {
      walk.MultiExtent = added;
      walk.MultiExtentId = std::string(r.Id.Chars(0, r.Id.Size()));
    } else {
      walk.MultiExtent = nullptr;
    }
  }
  return !StageCancelled(StageFolders, &walk.Folder);
}

// The number of directory blocks the folder's extent covers, clamped to the file;
// 0 when its first block cannot be read.
std::uint64_t velDiskImageIso::FolderBlockCount(velDiskImageFile& folder, ReadMode mode) {
  const std::int64_t first = folder.FirstBlock;
  if (!IsBlockReadable(first)) {
    MarkDamaged(folder, DamageFolder, "it starts beyond the end of the image");
    if (&folder == GetRoot() && mode != ReadMode::Probe) m_unreadableRoots.Set(folder, true);
    return 0;
  }
  const std::uint64_t blockBytes = BlockBytes();
  // A folder reached through a Rock Ridge child link has no length of its own
  // yet: its "." record tells it.
  if (folder.Size == 0) {
    std::vector<std::uint8_t> dot(blockBytes);
    ReadRun(dot.data(), first, 1);
    const ByteView view(dot.data(), dot.size());
    if (view.U8(dr::Length).value_or(0) >= dr::MinSize) folder.Size = *view.LE32At(dr::DataLength);
  }
  // The extent is clamped to the file and read in short runs, never as one buffer
  // of the size a record claims.
  const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t(folder.Size), 1);
  const std::uint64_t blocks = (wanted + blockBytes - 1) / blockBytes;
  const std::uint64_t fileBlocks = std::uint64_t(FileSize) / blockBytes + 1;
  if (blocks <= fileBlocks) return blocks;
  MarkDamaged(folder, DamageFolder, "its records run past the end of the image");
  return fileBlocks;
}

// Reads the records of one folder into entries. In probe mode nothing is filed:
// only the root's System Use entries are looked at, to find Rock Ridge.
void velDiskImageIso::ReadFolder(velDiskImageFile& folder, ReadMode mode) {
  const std::uint64_t blocks = FolderBlockCount(folder, mode);
  if (blocks == 0) return;
  const std::uint64_t blockBytes = BlockBytes();
  const bool isRoot =
      &folder == GetRoot() || mode == ReadMode::Probe ||
      (mode == ReadMode::ZisofsScan && folder.FirstBlock == ReadLE32<vd::RootRecord + dr::Extent>(Primary));
  FolderWalk walk{folder,
                  mode,
                  isRoot,
                  SystemUseWalker(
                      [this](std::int64_t block, std::vector<std::uint8_t>& out) {
                        out.resize(BlockBytes());
                        return ReadRun(out.data(), block, 1) == out.size();
                      },
                      BlockBytes()),
                  nullptr,
                  {},
                  m_scanPending};
  walk.Walker.SetSkip(std::size_t(m_suspSkip));
  // The scan for compressed files needs neither the names nor the links.
  walk.Walker.SetDataOnly(mode == ReadMode::ZisofsScan);
  // Only the whole blocks a read returns are parsed, so the buffer starts
  // uncleared, and no larger than the folder.
  const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::min(kFolderRunBlocks, blocks) * blockBytes]);
  std::uint64_t inBuffer = 0, bufferStart = 0;  // blocks held in data, and the first of them
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::int64_t blockNumber = folder.FirstBlock + std::int64_t(b);
    if (b >= bufferStart + inBuffer) {
      bufferStart = b;
      inBuffer = NextFolderRun(folder, blockNumber, std::min(kFolderRunBlocks, blocks - b), data.get());
      if (inBuffer == 0) break;
    }
    const ByteView block(data.get() + (b - bufferStart) * blockBytes, blockBytes);
    std::size_t pos = 0;
    while (const auto r = NextRecord(folder, block, blockNumber, pos)) {
      const SystemUseInfo su = ProbeSystemUse(walk, *r, b == 0 && r->Position == 0);
      if (mode == ReadMode::Probe) {
        TakeProbe(walk, su);
        continue;
      }
      if (mode == ReadMode::ZisofsScan) {
        ScanFolderRecord(walk, *r, su);
        continue;
      }
      if (!FileRecord(walk, *r, su)) return;
    }
  }
}

// A file whose data is stored zisofs-compressed: the Rock Ridge view and the ISO
// 9660 view read its ZF entry; the Joliet view shares the extent and takes what
// the scan of the Rock Ridge records found there.
void velDiskImageIso::NoteZisofs(velDiskImageFile& entry, const FolderRecord& r, const SystemUseInfo& su,
                                 ReadMode mode) {
  std::uint64_t size = 0;
  if (mode == ReadMode::Joliet) {
    const auto it = m_zisofsExtents.find(r.Extent);
    if (it == m_zisofsExtents.end() || it->second.Stored != r.DataLength) return;
    size = it->second.Size;
  } else if (su.Zisofs) {
    size = su.ZisofsSize;
  } else {
    return;
  }
  m_zisofs.Set(entry, {r.Extent, r.DataLength});
  ++m_zisofsCount[std::size_t(View)];
  // The entry shows the size its data inflates to, within what the image can
  // plausibly hold: no block of real data deflates by more than about 1:1032.
  entry.Size = std::int64_t(size);
  if (size > std::uint64_t(FileSize) * kZisofsMaxRatio)
    MarkZisofsUnusable(entry, "its zisofs size is larger than the image could hold compressed");
}

// A compressed file whose header or block table cannot be used holds nothing that
// can be read: its size is what the table can produce, none.
void velDiskImageIso::MarkZisofsUnusable(velDiskImageFile& entry, std::string_view why) {
  MarkDamaged(entry, DamageCompressed, why);
  entry.Size = 0;
}

void velDiskImageIso::ScanFolderRecord(FolderWalk& walk, const FolderRecord& r, const SystemUseInfo& su) {
  if (r.IsLink() || su.Relocated) return;
  if (r.IsFolder())
    walk.Pending->push_back({r.Extent, r.DataLength});
  else if (su.Zisofs)
    m_zisofsExtents[r.Extent] = {r.DataLength, su.ZisofsSize};
}

// Collects the extents the Rock Ridge records mark as zisofs, for a view whose
// own records do not say so. Reads each directory block once, files nothing.
void velDiskImageIso::ScanZisofsExtents() {
  m_zisofsScanned = true;
  const std::uint32_t savedBlockBytes = m_blockBytes;
  const std::int64_t savedCount = SectorCount;
  m_blockBytes = vd::UsableBlockSize(ReadLE16<vd::LogicalBlockSize>(Primary));
  SectorCount = ReadLE32<vd::VolumeSpaceSize>(Primary);
  std::vector<bool> viewParsed;
  m_parsedBlocks.swap(viewParsed);
  std::vector<Extent> pending{
      {ReadLE32<vd::RootRecord + dr::Extent>(Primary), ReadLE32<vd::RootRecord + dr::DataLength>(Primary)}};
  velDiskImageFile folder;
  folder.Attributes = AttrFolder;
  m_scanPending = &pending;
  for (std::size_t i = 0; i < pending.size() && !Aborted; ++i) {
    if (pending[i].Length == 0 || IsParsedBlock(pending[i].Block)) continue;
    folder.FirstBlock = pending[i].Block;
    folder.Size = std::int64_t(pending[i].Length);
    ReadFolder(folder, ReadMode::ZisofsScan);
  }
  m_scanPending = nullptr;
  ForgetBranch(folder);
  m_parsedBlocks.swap(viewParsed);
  m_blockBytes = savedBlockBytes;
  SectorCount = savedCount;
}

void velDiskImageIso::TakeProbe(FolderWalk& walk, const SystemUseInfo& su) {
  if (su.HasSp) {
    m_suspSkip = su.SpSkip;
    walk.Walker.SetSkip(su.SpSkip);
  }
  if (su.HasRr || (su.HasSp && su.HasRripEr)) HasRockRidge = true;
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
  ForgetBranch(probe);
}

std::span<const velDiskImageIso::Extent> velDiskImageIso::ExtentsOf(const velDiskImageFile& entry,
                                                                    Extent& single) const {
  if (const Extent* stored = m_zisofs.Find(entry)) return {stored, 1};
  if (const auto* extents = m_moreExtents.Find(entry)) return *extents;
  single = {entry.FirstBlock, std::uint64_t(entry.Size)};
  return {&single, 1};
}

bool velDiskImageIso::CheckEntry(velDiskImageFile& entry) {
  if (View == ViewTracks) {
    if (m_tracks.IsCut(entry)) entry.DamageFlags |= DamageEndBeyondImage;
    return entry.DamageFlags != 0;
  }
  std::uint32_t flags = 0;
  std::string_view why;
  const Extent* const stored = m_zisofs.Find(entry);
  if (entry.Size != 0) {
    Extent single{};
    const std::span<const Extent> extents = ExtentsOf(entry, single);
    for (std::size_t k = 0; k < extents.size(); ++k) {
      const Extent& e = extents[k];
      if (e.Length == 0) continue;
      const std::int64_t start = e.Block * std::int64_t(BlockBytes());
      if (e.Block < 0 || VolumeToFile(start) >= FileSize) {
        flags |= k == 0 ? DamageStartBeyondImage : DamageDataBeyondImage;
        if (why.empty())
          why =
              k == 0 ? "starts beyond the end of the image" : "an extent of its data lies beyond the end of the image";
      }
      if (VolumeToFile(start + std::int64_t(e.Length) - 1) + 1 > FileSize) {
        flags |= DamageEndBeyondImage;
        if (why.empty()) why = "ends beyond the end of the image";
      }
    }
  }
  if (stored) {
    if (!IsZisofsUnusable(entry) && (flags & DamageEndBeyondImage) == 0 &&
        CheckZisofs(stored->Length, std::uint64_t(entry.Size), StoredReaderOf(*stored)) != ZisofsResult::Done)
      MarkZisofsUnusable(entry, "its zisofs header or block table cannot be used");
    if (!IsZisofsUnusable(entry) && (flags & DamageEndBeyondImage))
      MarkZisofsUnusable(entry, "its compressed data ends beyond the end of the image");
  }
  entry.DamageFlags = flags;
  if (flags != 0) MarkDamaged(entry, flags, why);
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
  // A header or block table that cannot be used fails the read before anything is written.
  bool ok = HasStream() && !IsZisofsUnusable(entry);
  if (ok) {
    const ZisofsResult result = InflateZisofs(
        stored.Length, std::uint64_t(entry.Size), StoredReaderOf(stored), [&](const std::uint8_t* data, std::size_t n) {
          ok = ok && stream.Write(data, n) &&
               !RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(n));
          return ok;
        });
    if (result != ZisofsResult::Done) ok = false;
  }
  if (!ok) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, path, std::uint32_t(entry.Size));
  return ok;
}

bool velDiskImageIso::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  if (View == ViewTracks) {
    const bool ok = m_tracks.Extract(*this, entry, stream);
    if (!ok)
      RaiseExtractNotify(ExtractNotifyKind::BytesSkipped,
                         Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr)), std::uint32_t(entry.Size));
    return ok;
  }
  const std::string path = Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr));
  if (const Extent* stored = m_zisofs.Find(entry)) return ExtractZisofs(entry, *stored, stream, path);
  bool ok = HasStream();
  Extent single{};
  for (const Extent& e : ExtentsOf(entry, single)) {
    ok = ok && CopyExtent(e, stream, path);
    if (!ok) break;
  }
  if (!ok && Container && HasStream()) {
    // Sectors the container cannot read (a CD set's sector failing its EDC) are
    // found only when read: the file is marked then, with the container's reason.
    for (const Extent& e : ExtentsOf(entry, single)) {
      const std::string why =
          Source()->UnreadableReason(VolumeToFile(e.Block * std::int64_t(BlockBytes())), std::int64_t(e.Length));
      if (!why.empty()) {
        MarkDamaged(entry, DamageContainerSectors, "its data cannot be read: " + why);
        break;
      }
    }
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
  bool unreadable = false;  // written as zeros, the rest copied all the same
  while (done < e.Length) {
    const std::uint64_t skip = done % blockBytes;  // after a run the kernel cut short
    const std::int64_t block = e.Block + std::int64_t(done / blockBytes);
    const std::uint64_t blocks = std::min(runBlocks, (skip + e.Length - done + blockBytes - 1) / blockBytes);
    const std::uint64_t want = std::min(e.Length - done, blocks * blockBytes - skip);
    if (buffer.size() < blocks * blockBytes) buffer.resize(blocks * blockBytes);
    const std::uint64_t got = ReadRun(buffer.data(), block, blocks, &unreadable);
    const std::uint64_t have = got > skip ? std::min(got - skip, want) : 0;
    if (have > 0 && (!stream.Write(buffer.data() + skip, have) ||
                     RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(have))))
      return false;
    if (have < want) return false;
    done += have;
  }
  return !unreadable;
}

}  // namespace vel
