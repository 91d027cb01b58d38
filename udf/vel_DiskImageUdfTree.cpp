// The UDF tree: file entries (ICBs), allocation descriptors, directories of file
// identifier descriptors, damage checks and copying a file's data out.
#include <algorithm>
#include <cstring>

#include "common/Text.h"
#include "udf/UdfFields.h"
#include "udf/UdfLayout.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {
namespace {

using namespace udf;

// An ICB is followed through at most this many indirect entries, and a file's
// allocation descriptors through at most this many continuation extents.
constexpr int kMaxIcbHops = 1024;
constexpr int kMaxContinuations = 4096;
// A directory's data is read up to this size; a larger one is cut and damaged.
constexpr std::uint64_t kMaxDirectoryBytes = 1ull << 28;
// Bytes read at once when copying data, and moved by the kernel in one run.
constexpr std::uint64_t kCopyRun = 1 << 18;
// CopyData passes the byte count of each run to the notification as a 32-bit number, so both runs
// must stay below 4 GiB; they are 256 KiB and 16 MiB.
constexpr std::uint64_t kKernelRun = 1 << 24;

// Packs an address into one number for the loop checks: partition 1, block 5 gives 0x100000005.
// The block fills the lower 32 bits, so two addresses share a key only when both parts are equal.
std::uint64_t Key(velDiskImageUdf::Address a) { return (std::uint64_t(a.partition) << 32) | a.block; }

// The fields are read without a length check, so the caller must pass a view that holds the whole
// long allocation descriptor from offset at onwards.
velDiskImageUdf::Address LongAdAddress(ByteView d, std::size_t at) {
  return {*d.LE32At(at + ad::LongLocation + lbaddr::Block), *d.LE16At(at + ad::LongLocation + lbaddr::PartitionRef)};
}

// Whether every file identifier of a folder's data has a good tag, from the
// first to the end of the data.
bool IdentifiersIntact(ByteView data) {
  // Empty data counts as intact. The record length is worked out exactly as in ReadDirectory; if
  // the two drifted apart, a mirror copy accepted here could be refused there.
  for (std::size_t pos = 0; pos < data.Size();) {
    const auto head = data.Sub(pos, fid::ImplUse);
    if (!head) return false;
    // Records are padded to a multiple of four: a sum of 45 becomes 48, while 48 stays 48.
    const std::size_t total =
        (fid::ImplUse + *head->LE16At(fid::ImplUseLength) + *head->U8(fid::IdLength) + 3) & ~std::size_t(3);
    // The last record may lack its padding, so the view is cut at the data's end and up to three
    // missing bytes are tolerated: for a total of 48, 45 remaining bytes pass and 44 fail.
    const auto record = data.Sub(pos, std::min(total, data.Size() - pos));
    if (CheckTag(*record, IdFileIdentifier, std::nullopt) != TagCheck::Good || record->Size() < total - 3) return false;
    pos += total;
  }
  return true;
}

}  // namespace

// False means that the block holds no file entry with a good tag for this address, and out is then
// left as it was. An entry whose lengths or extents do not fit still gives true, with the damage
// noted in out and, in most cases, its size cut to what can be read.
bool velDiskImageUdf::ParseEntry(const std::vector<std::uint8_t>& block, Address at, Icb& out) {
  const ByteView d(block.data(), block.size());
  const std::uint16_t id = d.LE16At(tag::Identifier).value_or(0);
  // The tag is compared with the block number inside the partition, not with the image sector that
  // Translate yields.
  if ((id != IdFileEntry && id != IdExtendedFileEntry) || !IsGoodTag(d, id, at.block)) return false;
  const bool extended = id == IdExtendedFileEntry;
  out = {};
  out.at = at;
  // An address that cannot be translated gives -1, which StoreData and LoadRoot pass on as the
  // entry's first block.
  out.sector = Translate(at).value_or(-1);
  out.fileType = *d.U8(icb::Start + icb::FileType);
  out.size = *d.LE64At(fe::InformationLength);
  const std::size_t modified = extended ? efe::ModificationTime : fe::ModificationTime;
  out.modified = DecodeTimestamp(*d.Sub(modified, ts::Size));
  out.accessed = DecodeTimestamp(*d.Sub(extended ? efe::AccessTime : fe::AccessTime, ts::Size));
  // A plain file entry has no creation time, so created stays unset and ReadDirectory falls back
  // to the modification time.
  if (extended) out.created = DecodeTimestamp(*d.Sub(efe::CreationTime, ts::Size));
  const std::size_t variable = extended ? efe::Variable : fe::Variable;
  const std::uint64_t eaLength = *d.LE32At(extended ? efe::EaLength : fe::EaLength);
  std::uint64_t adLength = *d.LE32At(extended ? efe::AdLength : fe::AdLength);
  const std::uint64_t room = block.size() - variable;
  // The descriptors start where the extended attributes end, so with a bad attribute length their
  // place is unknown. The entry keeps its size but gets no extents, and CopyData then fails for a
  // size above zero.
  if (eaLength > room) {
    out.Damage(DamageBrokenChain, "its extended attributes run past its file entry");
    return true;
  }
  // The check above keeps this subtraction from wrapping. With a room of 1872, attributes of 100
  // and a claimed 1800 bytes of descriptors, 1772 are kept.
  if (adLength > room - eaLength) {
    adLength = room - eaLength;
    out.Damage(DamageBrokenChain, "its allocation descriptors run past its file entry");
  }
  const ByteView area = *d.Sub(variable + std::size_t(eaLength), std::size_t(adLength));
  const std::uint16_t kind = *d.LE16At(icb::Start + icb::Flags) & icb::FlagsAdMask;
  if (kind == icb::AdEmbedded) {
    out.embedded = true;
    if (out.size > area.Size()) {
      out.size = area.Size();
      out.Damage(DamageEndBeyondImage, "its file entry holds less embedded data than its size");
    }
    // The bytes are copied because, when ReadIcb calls, the block is the shared m_icbBlock, which
    // the next entry read overwrites.
    out.data.assign(area.Data(), area.Data() + out.size);
    return true;
  }
  if (kind != icb::AdShort && kind != icb::AdLong && kind != icb::AdExtended) {
    out.Damage(DamageBrokenChain, "its allocation descriptors are of an unknown kind");
    // With a size of zero the entry reads as empty instead of failing in CopyData for want of
    // extents.
    out.size = 0;
    return true;
  }
  // The entry's own partition goes along because short descriptors hold a block number without a
  // partition.
  ParseAllocation(area, kind, at.partition, out);
  // The extents must cover the data; zeros that are not recorded may not add up
  // to more than the image could hold, so no entry can claim endless data.
  std::uint64_t covered = 0, unrecorded = 0;
  for (const Extent& e : out.extents) {
    // Each length fits in 32 bits and the number of continuation extents is bounded, so these
    // 64-bit sums cannot overflow.
    covered += e.length;
    if (e.type != ad::TypeRecorded) unrecorded += e.length;
  }
  // Zeros cost no space in the image, so a small image may still hold sparse files: up to 1 GiB of
  // zeros is accepted, or the image's own size if that is larger.
  const std::uint64_t zeroLimit = std::max<std::uint64_t>(std::uint64_t(FileSize), 1ull << 30);
  if (covered < out.size || unrecorded > zeroLimit) {
    // Past the zero limit the size falls back to the recorded bytes alone: 10 MiB recorded beside
    // 2 GiB of zeros in a small image leaves at most 10 MiB. Otherwise it is cut to what the
    // extents cover.
    out.size = std::min(out.size, unrecorded > zeroLimit ? covered - unrecorded : covered);
    out.Damage(DamageBrokenChain, unrecorded > zeroLimit ? "its unrecorded extents claim more than the image could hold"
                                                         : "its extents do not cover its size");
  }
  return true;
}

// Appends the extents to out in file order. The walk goes over current, which is first the area in
// the file entry and then the body of each continuation block; a remainder shorter than one
// descriptor is ignored.
void velDiskImageUdf::ParseAllocation(ByteView area, std::uint16_t kind, std::uint16_t partition, Icb& out) {
  const std::size_t adSize = kind == icb::AdShort ? ad::ShortSize : kind == icb::AdLong ? ad::LongSize : ad::ExtSize;
  std::vector<std::uint8_t> holder;
  std::vector<std::uint64_t> seen;  // continuation extents met (at most kMaxContinuations)
  ByteView current = area;
  int continuations = 0;
  for (std::size_t pos = 0; pos + adSize <= current.Size();) {
    const ByteView a = *current.Sub(pos, adSize);
    pos += adSize;
    // One word holds both values: the type in the high bits and the length in bytes in the low
    // ones.
    const std::uint32_t word = *a.LE32At(0);
    const std::uint32_t type = word >> ad::TypeShift;
    const std::uint32_t length = word & ad::LengthMask;
    Extent e;
    e.type = std::uint8_t(type);
    e.length = length;
    if (kind == icb::AdShort) {
      e.at = {*a.LE32At(ad::ShortPosition), partition};
    } else if (kind == icb::AdLong) {
      e.at = LongAdAddress(a, 0);
    } else {
      e.at = {*a.LE32At(ad::ExtLocation + lbaddr::Block), *a.LE16At(ad::ExtLocation + lbaddr::PartitionRef)};
    }
    // This comes before the type is looked at, so a continuation of length zero ends the list too,
    // and no empty extent is ever stored. StoreData relies on that.
    if (length == 0) break;  // the descriptors end here
    if (type != ad::TypeContinuation) {
      out.extents.push_back(e);
      continue;
    }
    // The descriptors go on in an allocation extent descriptor; a chain that
    // loops or runs on without end is cut.
    if (++continuations > kMaxContinuations || std::find(seen.begin(), seen.end(), Key(e.at)) != seen.end()) {
      out.Damage(DamageBrokenChain, "its chain of allocation extents loops or runs on without end");
      break;
    }
    // ReadDescriptor overwrites holder, which current may still be viewing. That is harmless since
    // e was decoded beforehand, and from here the loop either ends or gives current a new view.
    if (!ReadDescriptor(e.at, holder) ||
        !IsGoodTag(ByteView(holder.data(), holder.size()), IdAllocationExtent, e.at.block)) {
      out.Damage(DamageBrokenChain, "an allocation extent descriptor of it cannot be read");
      break;
    }
    seen.push_back(Key(e.at));
    const ByteView next(holder.data(), holder.size());
    // The stored length is limited to what follows the header in this one block.
    const std::size_t bytes = std::min<std::size_t>(*next.LE32At(aed::AdLength), holder.size() - aed::Variable);
    current = *next.Sub(aed::Variable, bytes);
    // The walk starts again in the new block; descriptors that came after the continuation in the
    // old area are not read.
    pos = 0;
  }
}

// Follows indirect entries from at and leaves the last good file entry in out, returning whether
// there was one. Without one, out is not reset and may even carry a damage mark, so callers pass
// an empty one and discard it on failure.
bool velDiskImageUdf::ReadIcb(Address at, Icb& out) {
  std::vector<std::uint8_t>& block = m_icbBlock;
  // Most entries are reached in one step: the addresses met are kept in a short
  // list, searched as a whole (at most kMaxIcbHops of them).
  std::vector<std::uint64_t> seen;
  bool have = false;
  Address current = at;
  for (int hop = 0; hop < kMaxIcbHops; ++hop) {
    // An entry already found stays usable when the chain loops: if block 10 is followed by a link
    // back to block 10, the result is true with that entry, marked as damaged.
    if (std::find(seen.begin(), seen.end(), Key(current)) != seen.end()) {
      out.Damage(DamageBrokenChain, "its chain of file entries loops");
      return have;
    }
    seen.push_back(Key(current));
    if (!ReadDescriptor(current, block)) return have;
    const ByteView d(block.data(), block.size());
    const std::uint16_t id = d.LE16At(tag::Identifier).value_or(0);
    if (id == IdIndirectEntry) {
      // A link of length zero leads nowhere, so the search ends with whatever entry was found
      // before.
      if (!IsGoodTag(d, IdIndirectEntry, current.block) || (*d.LE32At(ie::Target) & ad::LengthMask) == 0) return have;
      current = LongAdAddress(d, ie::Target);
      continue;
    }
    Icb entry;
    if (!ParseEntry(block, current, entry)) return have;
    out = std::move(entry);
    have = true;
    // Strategy 4096: the entry may be followed by an indirect entry that leads to
    // a newer one.
    if (LE16(block.data() + icb::Start + icb::StrategyType) != 4096) return true;
    // The link is looked for in the block right behind the entry: for an entry at block 40, in
    // block 41 of the same partition. If no good link is there, the entry just read is the newest.
    const Address next{current.block + 1, current.partition};
    if (!ReadDescriptor(next, block)) return true;
    const ByteView n(block.data(), block.size());
    if (!IsGoodTag(n, IdIndirectEntry, next.block) || (*n.LE32At(ie::Target) & ad::LengthMask) == 0) return true;
    current = LongAdAddress(n, ie::Target);
  }
  out.Damage(DamageBrokenChain, "its chain of file entries runs on without end");
  return have;
}

// Delivers the first size bytes of the extents to the stream, to out, or to both. False means that
// less was delivered, through a read or write failure, a stop asked for by the notification, or
// extents that end too early; what was delivered before stays.
bool velDiskImageUdf::CopyData(const std::vector<Extent>& extents, std::uint64_t size, velOutputStream* stream,
                               std::vector<std::uint8_t>* out, const std::string& path) {
  const std::uint64_t bs = m_udfBlock;
  // Plain means that neighbouring blocks are also neighbours in the file. That fails for 2048-byte
  // blocks in a raw image, where other sector bytes lie between them.
  const bool plain = m_udfBlock != kIsoSectorBytes || SectorStride == kIsoSectorBytes;
  std::vector<std::uint8_t> buffer;
  std::uint64_t done = 0;
  const auto emit = [&](const std::uint8_t* data, std::uint64_t n) {
    if (out) out->insert(out->end(), data, data + n);
    if (stream &&
        (!stream->Write(data, n) || RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(n))))
      return false;
    return true;
  };
  for (const Extent& e : extents) {
    if (done >= size) break;
    // The last extent usually covers whole blocks, so it is cut to the bytes still missing from
    // size.
    const std::uint64_t length = std::min(e.length, size - done);
    if (e.type != ad::TypeRecorded) {
      // Allocated but not recorded, or not allocated: zeros.
      buffer.assign(std::size_t(std::min(length, kCopyRun)), 0);
      for (std::uint64_t z = 0; z < length;) {
        const std::uint64_t n = std::min(length - z, kCopyRun);
        if (!emit(buffer.data(), n)) return false;
        z += n;
      }
      done += length;
      continue;
    }
    std::uint64_t within = 0;
    while (within < length) {
      const std::uint64_t block = within / bs;
      // Block numbers have 32 bits; an extent that runs past the largest would otherwise wrap
      // round to the partition's start.
      if (e.at.block + block > 0xFFFFFFFFull) return false;
      std::uint32_t run = 1;
      const auto sector = Translate({std::uint32_t(e.at.block + block), e.at.partition}, &run);
      if (!sector || *sector >= m_udfBlocks) return false;
      // Translate knows the partition but not the image's end, so the run is cut there as well.
      std::uint64_t blocks = std::min<std::uint64_t>(run, std::uint64_t(m_udfBlocks - *sector));
      std::uint64_t want = std::min(length - within, blocks * bs);
      // Data can bypass the buffer only when no copy in memory is wanted and the blocks adjoin in
      // the file. If nothing could be moved this way, the buffered read below takes over.
      if (stream && !out && plain && want >= kKernelCopyMinimum) {
        want = std::min(want, kKernelRun);
        const std::int64_t moved = CopyFileRun(*stream, SectorToFile(*sector), want);
        if (moved < 0) return false;
        if (moved > 0 && RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(moved))) return false;
        within += std::uint64_t(moved);
        if (std::uint64_t(moved) == want) continue;
        if (moved > 0) continue;
      }
      // No more blocks than the extent still needs: the buffer is cleared as it grows.
      blocks = std::min<std::uint64_t>({blocks, kCopyRun / bs, (length - within + bs - 1) / bs});
      // With 2048-byte blocks and 5000 bytes left, three blocks are taken: the buffer holds 6144
      // bytes and 5000 of them are wanted.
      want = std::min(length - within, blocks * bs);
      buffer.resize(std::size_t(blocks * bs));
      std::int64_t got = 0;
      if (plain) {
        got = ReadFileAhead(SectorToFile(*sector), buffer.data(), std::size_t(want));
      } else {
        for (std::uint64_t k = 0; k < blocks; ++k)
          got += ReadFileAt(SectorToFile(*sector + std::int64_t(k)), buffer.data() + k * bs, bs) == std::int64_t(bs)
                     ? std::int64_t(bs)
                     : 0;
        got = std::min<std::int64_t>(got, std::int64_t(want));
      }
      if (got < std::int64_t(want)) {
        if (got > 0) emit(buffer.data(), std::uint64_t(got));
        return false;
      }
      if (!emit(buffer.data(), want)) return false;
      within += want;
    }
    done += length;
  }
  return done >= size;
}

// True only when the data was read in full and fits the limit. On false, out still holds the part
// that was read, which ReadDirectory goes on to parse.
bool velDiskImageUdf::ReadData(const Icb& icb, std::uint64_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  if (icb.embedded) {
    out.assign(icb.data.begin(), icb.data.begin() + std::ptrdiff_t(std::min<std::uint64_t>(icb.data.size(), limit)));
    return icb.data.size() <= limit;
  }
  const std::uint64_t size = std::min(icb.size, limit);
  out.reserve(std::size_t(std::min<std::uint64_t>(size, 1 << 20)));  // grows only with data actually read
  return CopyData(icb.extents, size, nullptr, &out, {}) && icb.size <= limit;
}

// Moves the data's description into the shared arrays m_embedded or m_extents and files a start
// and count for the entry; DataOf turns these back into an Icb. Damage found while parsing and
// damage found here reach the entry together at the end.
void velDiskImageUdf::StoreData(velDiskImageFile& entry, Icb& icb) {
  DataRef ref;
  if (icb.embedded) {
    ref.embedded = true;
    ref.first = std::uint32_t(m_embedded.size());
    ref.count = std::uint32_t(icb.data.size());
    m_embedded.insert(m_embedded.end(), icb.data.begin(), icb.data.end());
    entry.FirstBlock = icb.sector;
  } else {
    ref.first = std::uint32_t(m_extents.size());
    // Where the data lies: each recorded extent's first and last block must be in the file.
    std::uint64_t left = icb.size;
    bool first = true;
    // Only the extents needed to cover the size are kept and checked, so a file of size zero keeps
    // none.
    for (const Extent& e : icb.extents) {
      if (left == 0) break;
      m_extents.push_back(e);
      ++ref.count;
      const std::uint64_t length = std::min(e.length, left);
      left -= length;
      if (e.type != ad::TypeRecorded) continue;
      const auto start = Translate(e.at);
      // This is the block of the extent's last byte: 4096 bytes from block 100 give 100 + 4095 /
      // 2048 = 101. The length is at least 1 here, so the subtraction cannot wrap.
      const std::uint64_t lastBlock = e.at.block + (length - 1) / m_udfBlock;
      const auto end =
          lastBlock <= 0xFFFFFFFFull ? Translate({std::uint32_t(lastBlock), e.at.partition}) : std::nullopt;
      if (first) entry.FirstBlock = start.value_or(-1);
      if (!start || *start >= m_udfBlocks) {
        if (first)
          icb.Damage(DamageStartBeyondImage, "starts beyond the end of the image");
        else
          icb.Damage(DamageDataBeyondImage, "an extent of its data lies beyond the end of the image");
      }
      if (!end || *end >= m_udfBlocks) icb.Damage(DamageEndBeyondImage, "ends beyond the end of the image");
      first = false;
    }
    // Without a recorded extent, as in an empty file or one made of zeros, the file entry's own
    // sector stands in.
    if (first) entry.FirstBlock = icb.sector;
  }
  ref.icbSector = icb.sector;
  m_data.Set(entry, ref);
  if (icb.damage) MarkDamaged(entry, icb.damage, icb.why);
}

// The result holds only the size and where the data lies; type, times and damage are not restored.
// An entry that StoreData has not filed gives an empty Icb.
velDiskImageUdf::Icb velDiskImageUdf::DataOf(const velDiskImageFile& entry) const {
  Icb icb;
  const DataRef* found = m_data.Find(entry);
  if (!found) return icb;
  const DataRef& ref = *found;
  // The length comes from the entry, so Size must be set before its data is asked for.
  icb.size = std::uint64_t(entry.Size);
  icb.embedded = ref.embedded;
  if (ref.embedded) {
    icb.data.assign(m_embedded.begin() + ref.first, m_embedded.begin() + ref.first + ref.count);
  } else {
    icb.extents.assign(m_extents.begin() + ref.first, m_extents.begin() + ref.first + ref.count);
  }
  return icb;
}

void velDiskImageUdf::LoadRoot() {
  if (View != ViewUdf) return velDiskImageIso::LoadRoot();
  velDiskImageFile& root = *UdfRoot;
  root.Attributes = AttrFolder;
  root.Name.clear();
  m_depth = 0;
  m_loadedFolders.clear();
  Icb icb;
  if (!m_hasFileSet || !ReadIcb(m_rootIcb, icb) || icb.fileType != icb::TypeDirectory) {
    MarkDamaged(root, DamageFolder,
                !m_hasFileSet                                           ? "the file set descriptor could not be read"
                : icb.fileType != icb::TypeDirectory && icb.sector >= 0 ? "its file entry is not a folder's"
                                                                        : "its file entry cannot be read");
    RootUnreadable = true;
    return;
  }
  root.Size = std::int64_t(icb.size);
  TDateTime date = icb.modified.value_or(DefaultEntryDate());
  root.SetDates(date, date, date);
  StoreData(root, icb);
  // StoreData set this to the start of the data. Folders are identified by the sector of their
  // file entry instead, which is what m_loadedFolders compares.
  root.FirstBlock = icb.sector;
  // The root is entered first, so a subfolder that points back to it is refused in LoadFolder.
  m_loadedFolders.insert(std::uint64_t(icb.sector));
  LoadFolder(root);
}

void velDiskImageUdf::LoadFolder(velDiskImageFile& folder) {
  if (View != ViewUdf) return velDiskImageIso::LoadFolder(folder);
  if (!IsOpen || StageCancelled(StageFolders, &folder)) return;
  // The folder is listed completely before any subfolder is entered.
  ReadDirectory(folder, DataOf(folder));
  if (Aborted) return;
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile& child = *folder.Items(i);
    if (!child.IsFolder() || child.IsDotDot()) continue;
    // A folder entered already (a loop of hard-linked folders) or too deep is not
    // entered again.
    if (m_depth + 1 >= kMaxFolderDepth) {
      MarkDamaged(child, DamageFolder, "it lies too deep to be read");
      continue;
    }
    if (!m_loadedFolders.insert(std::uint64_t(child.FirstBlock)).second) {
      MarkDamaged(child, DamageFolder, "its file entry was read already as another folder's");
      continue;
    }
    ++m_depth;
    LoadFolder(child);
    --m_depth;
    if (Aborted) return;
  }
}

void velDiskImageUdf::ReadDirectory(velDiskImageFile& folder, const Icb& icb) {
  std::vector<std::uint8_t> data;
  bool read = ReadData(icb, kMaxDirectoryBytes, data);
  // Folder data in a metadata partition: where its records are damaged, the
  // mirror's copy is read and taken when it is whole.
  if ((!read || !IdentifiersIntact(ByteView(data.data(), data.size()))) && !icb.extents.empty() &&
      HasMirror(icb.extents.front().at.partition)) {
    std::vector<std::uint8_t> copy;
    // While this flag is set, Translate goes through the mirror's runs. It must be cleared right
    // after the read, or later reads would silently use the mirror too.
    m_readMirror = true;
    const bool mirrorRead = ReadData(icb, kMaxDirectoryBytes, copy);
    m_readMirror = false;
    if (mirrorRead && IdentifiersIntact(ByteView(copy.data(), copy.size()))) {
      data.swap(copy);
      read = true;
      NoteMirrorRead();
    }
  }
  if (!read) MarkDamaged(folder, DamageFolder, "its data cannot be read whole");
  // The view is taken after the possible swap above, since it must show the copy that was chosen.
  const ByteView all(data.data(), data.size());
  const bool isRoot = &folder == UdfRoot.get();
  Icb child;
  for (std::size_t pos = 0; pos < data.size();) {
    const auto head = all.Sub(pos, fid::ImplUse);
    if (!head) {
      MarkDamaged(folder, DamageFolder, "a file identifier runs past the folder's end");
      break;
    }
    const std::uint16_t implUse = *head->LE16At(fid::ImplUseLength);
    const std::uint8_t nameLength = *head->U8(fid::IdLength);
    const std::size_t total = (fid::ImplUse + implUse + nameLength + 3) & ~std::size_t(3);
    const auto record = all.Sub(pos, std::min(total, data.size() - pos));
    if (CheckTag(*record, IdFileIdentifier, std::nullopt) != TagCheck::Good || record->Size() < total - 3) {
      // No way to find the next record.
      MarkDamaged(folder, DamageFolder,
                  record->Size() < total - 3 ? "a file identifier runs past the folder's end"
                                             : "a file identifier's tag is damaged");
      break;
    }
    const ByteView r = *record;
    // The position moves on before any of the skips below, so each continue leads to the next
    // record; the record's own start is pos - total from here on.
    pos += total;
    const std::uint8_t characteristics = *r.U8(fid::Characteristics);
    if (characteristics & fid::CharDeleted) continue;
    auto entry = std::make_unique<velDiskImageFile>();
    const Address at = LongAdAddress(r, fid::Icb);
    if (characteristics & fid::CharParent) {
      if (isRoot) continue;
      entry->Name = u"..";
      entry->Attributes = AttrFolder;
      entry->FirstBlock = folder.Parent ? folder.Parent->FirstBlock : 0;
      entry->SetDates(DefaultEntryDate(), DefaultEntryDate(), DefaultEntryDate());
      folder.AddChild(entry);
      continue;
    }
    bool nameDamaged = false;
    entry->Name = DecodeCs0(*r.Sub(fid::ImplUse + implUse, nameLength), &nameDamaged);
    // The parent link has its own flag: a name "." or ".." is crafted.
    if (RenameReservedName(*entry))
      MarkDamaged(folder, DamageFolder, "an entry of it is named \".\" or \"..\", which only the parent link may have");
    if (entry->Name.empty()) {
      entry->Name = u"_";
      nameDamaged = true;
    }
    child = {};
    const bool readable = ReadIcb(at, child);
    // A readable file entry decides what the item is; the flag in the identifier counts only when
    // that entry cannot be read.
    const bool isFolder = readable ? child.fileType == icb::TypeDirectory : (characteristics & fid::CharDirectory);
    entry->Attributes =
        std::uint8_t((isFolder ? AttrFolder : 0) | ((characteristics & fid::CharHidden) ? AttrHidden : 0));
    if (readable) {
      entry->Size = std::int64_t(std::min<std::uint64_t>(child.size, std::uint64_t(INT64_MAX)));
      if (child.fileType == icb::TypeSymlink) TakeLinkTarget(*entry, child);
      const TDateTime modified = child.modified.value_or(DefaultEntryDate());
      entry->SetDates(child.created.value_or(modified), modified, child.accessed.value_or(modified));
    } else {
      // A failed ReadIcb may have left marks in child, so it starts afresh and the entry is filed
      // without data.
      child = {};
      child.Damage(DamageStartBeyondImage, "its file entry cannot be read");
      entry->SetDates(DefaultEntryDate(), DefaultEntryDate(), DefaultEntryDate());
    }
    if (nameDamaged) child.Damage(DamageName, "its stored name cannot be decoded whole");
    const auto recordSector = Translate({icb.extents.empty() ? 0u : icb.extents.front().at.block,
                                         icb.extents.empty() ? std::uint16_t(0) : icb.extents.front().at.partition});
    entry->RecordOffset = std::uint32_t(recordSector ? SectorToFile(*recordSector) + std::int64_t(pos - total) : 0);
    velDiskImageFile* added = entry.get();
    if (folder.AddChild(entry) != EntryAdded) continue;  // a name already filed counts once
    // This follows AddChild, so a refused duplicate leaves no extents behind in the shared arrays.
    StoreData(*added, child);
    // LoadFolder recognises folders it has entered by this sector, so it must be that of the file
    // entry and not of the data.
    if (isFolder && readable) added->FirstBlock = child.sector;
    if (StageCancelled(StageFolders, &folder)) return;
  }
}

// A symbolic link keeps its data as path components; one that cannot be read or
// decoded stays a plain file holding them.
void velDiskImageUdf::TakeLinkTarget(velDiskImageFile& entry, const Icb& icb) {
  constexpr std::uint64_t kMaxLinkBytes = 8192;
  std::vector<std::uint8_t> data;
  // ReadData also fails when the target is longer than the limit, so such a link stays a plain
  // file.
  if (!ReadData(icb, kMaxLinkBytes, data)) return;
  entry.SetLinkTarget(udf::DecodeLinkTarget(ByteView(data.data(), data.size())));
}

bool velDiskImageUdf::CheckEntry(velDiskImageFile& entry) {
  if (View != ViewUdf) return velDiskImageIso::CheckEntry(entry);
  // Damage was marked where it was found.
  entry.DamageFlags = 0;
  return false;
}

bool velDiskImageUdf::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  // The entry itself decides, not the view shown: one without filed UDF data belongs to the ISO
  // 9660 side.
  if (!m_data.Contains(entry)) return velDiskImageIso::ExtractToStream(entry, stream);
  const std::string path = Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr));
  const Icb icb = DataOf(entry);
  bool ok = HasStream();
  if (ok && icb.embedded) {
    ok = stream.Write(icb.data.data(), icb.data.size()) &&
         !RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(icb.data.size()));
  } else if (ok) {
    ok = CopyData(icb.extents, icb.size, &stream, nullptr, path);
  }
  // The full size is reported as skipped, even when part of the data was written before the
  // failure.
  if (!ok) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, path, std::uint32_t(entry.Size));
  return ok;
}

}  // namespace vel
