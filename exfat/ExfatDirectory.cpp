// The exFAT folder tree (entry sets of file, stream extension and name entries;
// the root's bitmap, up-case table, label and GUID entries), the damage test of an
// entry and copying a file's data along its chain or contiguous run.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/ByteReader.h"
#include "common/DateTime.h"
#include "common/Text.h"
#include "exfat/vel_DiskImageExfat.h"

namespace vel {

using namespace exfat;

namespace {

// Copying reads consecutive clusters with one read of at most this many bytes.
constexpr std::int64_t kMaxRunBytes = 1 << 20;
// A folder holds at most 256 MiB of entries; a longer chain is damage.
constexpr std::uint64_t kMaxFolderBytes = std::uint64_t(256) << 20;
// An up-case table maps each of the 65536 UTF-16 units at most once.
constexpr std::uint64_t kMaxUpcaseBytes = 65536 * 2;
// The length a folder chain is read for when no entry gives it (the root).
constexpr std::uint64_t kUntilEndOfChain = ~std::uint64_t(0);
constexpr std::uint8_t kAttributeMask = AttrReadOnly | AttrHidden | AttrSystem | AttrFolder | AttrArchive;

// A timestamp with its hundredths and UTC offset. With a valid offset the stamp
// is the writer's local time: the instant it names is shown in this machine's
// local time. Without one it is shown as stored.
TDateTime ExfatDateTime(std::uint32_t stamp, std::uint8_t hundredths, std::uint8_t utcOffset) {
  const std::uint16_t date = std::uint16_t(stamp >> 16), time = std::uint16_t(stamp & 0xFFFF);
  if (hundredths > file::Max10ms) hundredths = 0;
  DateTimeParts p;
  p.year = 1980 + (date >> 9);
  p.month = (date >> 5) & 0x0F;
  p.day = date & 0x1F;
  p.hour = time >> 11;
  p.minute = (time >> 5) & 0x3F;
  p.second = (time & 0x1F) * 2 + hundredths / 100;
  p.millisecond = (hundredths % 100) * 10;
  if (date == 0 || (time & 0x1F) > 29 || !EncodeDateTime(p)) return DefaultEntryDate();
  if (!(utcOffset & file::UtcOffsetValid)) return *EncodeDateTime(p);
  // Seven bits of signed quarter hours.
  const int quarters = (utcOffset & 0x40) ? int(utcOffset & 0x7F) - 128 : int(utcOffset & 0x7F);
  return ZonedToLocalDateTime(p, std::int64_t(quarters) * 900).value_or(DefaultEntryDate()) +
         double(p.millisecond) / 86400000.0;
}

std::u16string Units(const std::uint8_t* bytes, std::size_t count) {
  std::u16string text(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = char16_t(LE16(bytes + 2 * i));
  return text;
}

}  // namespace

void velDiskImageExfat::BeginWalk() const { m_walk.Begin(Fat.size()); }

bool velDiskImageExfat::SeenInWalk(std::int64_t cluster) const { return m_walk.Seen(cluster); }

velDiskImageExfat::StreamInfo velDiskImageExfat::StreamOf(const velDiskImageFile& e) const {
  if (const StreamInfo* info = m_streams.Find(e)) return *info;
  return {std::uint64_t(e.Size), std::uint64_t(e.Size), false, false};
}

bool velDiskImageExfat::ReadAllocation(std::uint32_t first, std::uint64_t length, bool contiguous,
                                       std::vector<std::uint8_t>& out, std::vector<std::int64_t>* clusterOffsets,
                                       std::uint64_t maxBytes) {
  out.clear();
  const std::uint64_t clusterSize = Geometry.ClusterSize();
  const std::uint64_t want = std::min(length, maxBytes);
  const bool claims = clusterOffsets != nullptr;  // folders: each cluster is read as a folder once
  std::int64_t cluster = first;
  BeginWalk();
  while (out.size() < want) {
    if (!IsBlockReadable(cluster) || (!contiguous && SeenInWalk(cluster))) return false;
    if (claims && cluster < std::int64_t(m_folderClusters.size())) {
      if (m_folderClusters[std::size_t(cluster)]) return false;
      m_folderClusters[std::size_t(cluster)] = true;
    }
    const std::size_t at = out.size();
    out.resize(at + clusterSize);
    if (!ReadBlock(out.data() + at, cluster)) {
      out.resize(at);
      return false;
    }
    if (clusterOffsets) clusterOffsets->push_back(BlockOffset(cluster));
    if (contiguous) {
      ++cluster;
      continue;
    }
    const std::int64_t next = NextCluster(cluster);
    if (next == fat::EndOfChain) break;
    if (next < 0) return false;
    cluster = next;
  }
  if (length == kUntilEndOfChain && out.size() < want) return true;
  // A chain that ends before the length, or one read until its end that has not
  // ended by maxBytes, is damage.
  const bool whole = out.size() >= want && length <= maxBytes;
  if (out.size() > want) out.resize(std::size_t(want));
  return whole;
}

void velDiskImageExfat::LoadRoot() {
  velDiskImageFile& root = *Root;
  root.Attributes = AttrFolder;
  root.Name.clear();
  root.FirstBlock = Geometry.RootCluster;
  m_folderClusters.assign(Fat.size(), false);
  VolumeLabel.clear();
  LoadFolderAt(root, 0);
  if (!ProblemsOf(kExfatPart).empty()) MarkDamaged(root, DamageFolder, ProblemsOf(kExfatPart).front().Text());
}

void velDiskImageExfat::LoadFolder(velDiskImageFile& folder) {
  int depth = 0;
  for (const velDiskImageFile* p = folder.Parent; p; p = p->Parent) ++depth;
  if (m_folderClusters.size() != Fat.size()) m_folderClusters.assign(Fat.size(), false);
  LoadFolderAt(folder, depth);
}

std::string_view velDiskImageExfat::GatherFolder(velDiskImageFile& folder, std::vector<std::uint8_t>& bytes,
                                                 std::vector<std::int64_t>& clusterOffsets) {
  constexpr std::string_view kBroken = "its clusters cannot all be read: the chain breaks or leaves the image";
  if (&folder == Root.get())
    return ReadAllocation(Geometry.RootCluster, kUntilEndOfChain, false, bytes, &clusterOffsets, kMaxFolderBytes)
               ? std::string_view()
               : kBroken;
  const StreamInfo info = StreamOf(folder);
  if (info.DataLength == 0) return {};
  return ReadAllocation(std::uint32_t(folder.FirstBlock), info.DataLength, info.NoFatChain, bytes, &clusterOffsets,
                        kMaxFolderBytes)
             ? std::string_view()
             : kBroken;
}

void velDiskImageExfat::LoadFolderAt(velDiskImageFile& folder, int depth) {
  if (!IsOpen) return;
  if (StageCancelled(StageFolders, &folder)) return;
  folder.Damaged = false;
  const bool isRoot = &folder == Root.get();

  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> clusterOffsets;
  if (const std::string_view why = GatherFolder(folder, bytes, clusterOffsets); !why.empty())
    MarkDamaged(folder, DamageFolder, why);
  if (isRoot && bytes.empty()) RootUnreadable = true;
  const std::size_t clusterSize = std::size_t(ClusterSize());
  auto recordOffset = [&](std::size_t position) {
    return std::uint32_t(clusterOffsets[position / clusterSize] + std::int64_t(position % clusterSize));
  };

  bool sawBitmap = false, sawUpcase = false;
  for (std::size_t position = 0; position + entry::Size <= bytes.size();) {
    const std::uint8_t type = bytes[position + entry::Type];
    if (type == entry::EndOfDirectory) break;
    std::size_t taken = 1;
    if (type == entry::File) {
      taken = TakeFileSet(folder, bytes, position, recordOffset(position));
    } else if (isRoot && (type == entry::AllocationBitmap || type == entry::UpcaseTable || type == entry::VolumeLabel ||
                          type == entry::VolumeGuid)) {
      sawBitmap = sawBitmap || type == entry::AllocationBitmap;
      sawUpcase = sawUpcase || type == entry::UpcaseTable;
      TakeRootEntry(bytes.data() + position);
    }
    // Anything else (unused and deleted entries, secondaries without their
    // primary, benign primaries) is passed over one entry at a time.
    position += taken * entry::Size;
    if (StageCancelled(StageFolders, &folder)) return;
  }
  if (isRoot && !bytes.empty()) {
    if (!sawBitmap) AddProblem("the root folder", kExfatPart, "has no allocation bitmap entry");
    if (!sawUpcase) AddProblem("the root folder", kExfatPart, "has no up-case table entry");
  }
  bytes = {};
  clusterOffsets = {};

  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile& child = *folder.Items(i);
    if (!child.IsFolder()) continue;
    const std::int64_t first = child.FirstBlock;
    const bool readBefore =
        first >= 0 && first < std::int64_t(m_folderClusters.size()) && m_folderClusters[std::size_t(first)];
    if (depth + 1 > kMaxFolderDepth || (readBefore && StreamOf(child).DataLength > 0)) {
      // A loop back to an ancestor, a folder shared with another, or too deep:
      // left empty and reported as damaged.
      MarkDamaged(child, DamageFolder,
                  readBefore ? "it starts at a cluster already read as another folder" : "it lies too deep to be read");
      continue;
    }
    LoadFolderAt(child, depth + 1);
    if (Aborted) return;
  }
}

std::size_t velDiskImageExfat::TakeFileSet(velDiskImageFile& folder, const std::vector<std::uint8_t>& bytes,
                                           std::size_t position, std::uint32_t recordOffset) {
  const ByteView set(bytes.data() + position, bytes.size() - position);
  const std::uint8_t secondaries = *set.U8(entry::SecondaryCount);
  const std::size_t count = std::size_t(secondaries) + 1;
  // The set lies inside the folder, its checksum holds, a stream extension follows
  // the file entry and enough name entries follow that for the name's length.
  const auto damaged = [&](std::string_view why) {
    MarkDamaged(folder, DamageFolder, why);
    return std::size_t(1);
  };
  if (secondaries < file::MinSecondaryCount || secondaries > file::MaxSecondaryCount)
    return damaged("a file entry set has an impossible number of entries");
  if (!set.Has(0, count * entry::Size)) return damaged("a file entry set runs past the folder's end");
  if (ExfatSetChecksum(set.Data(), count) != *set.LE16At(entry::SetChecksum))
    return damaged("a file entry set's checksum is wrong");
  const std::uint8_t* primary = set.Data();
  const std::uint8_t* stream = primary + entry::Size;
  const std::size_t nameLength = stream[stream::NameLength];
  const std::size_t nameEntries = (nameLength + name::UnitsPerEntry - 1) / name::UnitsPerEntry;
  if (stream[entry::Type] != entry::StreamExtension) return damaged("a file entry has no stream extension");
  if (nameLength == 0 || nameEntries + 1 > secondaries) return damaged("a file entry set has no room for its name");
  std::u16string fileName;
  for (std::size_t k = 0; k < nameEntries; ++k) {
    const std::uint8_t* part = stream + (k + 1) * entry::Size;
    if (part[entry::Type] != entry::FileName) return damaged("a file entry set lacks a name entry");
    fileName += Units(part + name::Units, std::min(name::UnitsPerEntry, nameLength - fileName.size()));
  }

  auto e = std::make_unique<velDiskImageFile>();
  const std::uint16_t attributes = LE16(primary + file::Attributes);
  StreamInfo info;
  info.DataLength = LE64(stream + entry::DataLength);
  const std::uint64_t valid = LE64(stream + stream::ValidDataLength);
  info.ValidLength = std::min(valid, info.DataLength);
  info.ValidLengthDamaged = valid > info.DataLength;
  info.NoFatChain = (stream[stream::Flags] & stream::NoFatChain) != 0;
  e->Name = std::move(fileName);
  e->Attributes = std::uint8_t(attributes & kAttributeMask);
  const std::uint64_t size = std::min<std::uint64_t>(info.DataLength, INT64_MAX);
  e->Size = e->IsFolder() ? 0 : std::int64_t(size);
  e->FirstBlock = LE32(stream + entry::FirstCluster);
  e->RecordOffset = recordOffset;
  e->SetDates(ExfatDateTime(LE32(primary + file::CreatedTimestamp), primary[file::Created10ms],
                            primary[file::CreatedUtcOffset]),
              ExfatDateTime(LE32(primary + file::ModifiedTimestamp), primary[file::Modified10ms],
                            primary[file::ModifiedUtcOffset]),
              ExfatDateTime(LE32(primary + file::AccessedTimestamp), 0, primary[file::AccessedUtcOffset]));
  // exFAT folders hold no "." or ".." records: an entry so named is crafted.
  const bool reserved = RenameReservedName(*e);
  velDiskImageFile* added = e.get();
  if (folder.AddChild(e) != EntryAdded) {
    // exFAT names are unique in a folder: a second entry of a name is damage.
    MarkDamaged(folder, DamageFolder, "two of its entries have the same name");
    return count;
  }
  if (info.DataLength > 0 || info.ValidLengthDamaged) m_streams.Set(*added, info);
  if (reserved)
    MarkDamaged(added->IsFolder() ? *added : folder, DamageFolder,
                added->IsFolder() ? "its name is \".\" or \"..\", which exFAT folders never hold"
                                  : "an entry of it is named \".\" or \"..\", which exFAT folders never hold");
  return count;
}

void velDiskImageExfat::TakeRootEntry(const std::uint8_t* e) {
  switch (e[entry::Type]) {
    case entry::AllocationBitmap:
      ReadBitmap(e);
      if (!Bitmap.empty()) m_bitmapTable = {LE32(e + entry::FirstCluster), LE64(e + entry::DataLength)};
      break;
    case entry::UpcaseTable:
      m_upcaseTable = {LE32(e + entry::FirstCluster), LE64(e + entry::DataLength)};
      CheckUpcaseTable(e);
      break;
    case entry::VolumeLabel: {
      const std::size_t count = e[label::CharacterCount];
      if (count > label::MaxCharacters) AddProblem("the volume label entry", kExfatPart, "is damaged");
      VolumeLabel = Utf16ToUtf8(Units(e + label::Text, std::min(count, label::MaxCharacters)));
      break;
    }
    case entry::VolumeGuid:
      if (e[entry::SecondaryCount] == 0 && ExfatSetChecksum(e, 1) == LE16(e + entry::SetChecksum)) {
        VolumeGuid.emplace();
        std::memcpy(VolumeGuid->data(), e + guid::Value, guid::Width);
      } else {
        AddProblem("the volume GUID entry", kExfatPart, "is damaged");
      }
      break;
    default: break;
  }
}

void velDiskImageExfat::ReadBitmap(const std::uint8_t* e) {
  // With two FATs there are two bitmaps; the one of the FAT in use counts.
  const bool second = (e[bitmap::Flags] & 1) != 0;
  if (second != (Geometry.FatCount == 2 && (VolumeFlags & boot::ActiveFat))) return;
  const std::uint64_t needed = (std::uint64_t(ClusterCount) + 7) / 8;
  const std::uint64_t length = LE64(e + entry::DataLength);
  const std::uint32_t first = LE32(e + entry::FirstCluster);
  if (length < needed)
    AddProblem("the allocation bitmap", kExfatPart,
               "holds " + std::to_string(length) + " bytes; the clusters need " + std::to_string(needed));
  // Writers lay the bitmap out in one run; the chain is followed when the FAT
  // records one, the run read when it does not.
  if (!ReadAllocation(first, std::min(length, needed), false, Bitmap, nullptr, needed) &&
      !ReadAllocation(first, std::min(length, needed), true, Bitmap, nullptr, needed)) {
    AddProblem("the allocation bitmap", kExfatPart, "cannot be read");
    Bitmap.clear();
  }
}

void velDiskImageExfat::CheckUpcaseTable(const std::uint8_t* e) {
  const std::uint64_t length = LE64(e + entry::DataLength);
  std::vector<std::uint8_t> table;
  if (length == 0 || length > kMaxUpcaseBytes ||
      (!ReadAllocation(LE32(e + entry::FirstCluster), length, false, table, nullptr, kMaxUpcaseBytes) &&
       !ReadAllocation(LE32(e + entry::FirstCluster), length, true, table, nullptr, kMaxUpcaseBytes))) {
    AddProblem("the up-case table", kExfatPart, "cannot be read");
    return;
  }
  std::uint32_t sum = 0;
  for (const std::uint8_t b : table) sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + b;
  if (sum != LE32(e + upcase::TableChecksum)) AddProblem("the up-case table's checksum", kExfatPart, "is wrong");
}

bool velDiskImageExfat::CheckEntry(velDiskImageFile& e) {
  std::uint32_t flags = 0;
  std::string_view why;
  const auto found = [&](std::uint32_t bits, std::string_view reason) {
    flags |= bits;
    if (why.empty()) why = reason;
  };
  const StreamInfo info = StreamOf(e);
  const std::int64_t clusterSize = ClusterSize();
  if (info.ValidLengthDamaged) found(DamageDataBeyondImage, "its valid data length is larger than its data");
  std::uint64_t remaining = info.DataLength;
  std::int64_t cluster = e.FirstBlock;
  if (remaining > 0 && !IsBlockReadable(cluster)) found(DamageStartBeyondImage, "starts beyond the end of the image");
  if (info.NoFatChain && flags == 0 && remaining > 0) {
    // One run: as many clusters from the first as lie in the heap and the file.
    const std::int64_t inFile = (FileSize - 1 - BlockOffset(fat::FirstCluster)) / clusterSize + fat::FirstCluster;
    const std::int64_t last = std::min<std::int64_t>(std::int64_t(ClusterCount) + fat::FirstCluster - 1, inFile);
    const std::uint64_t readable = std::uint64_t(last - cluster + 1) * std::uint64_t(clusterSize);
    if (readable < remaining) {
      if (remaining - readable < std::uint64_t(clusterSize))
        found(DamageEndBeyondImage, "ends beyond the end of the image");
      else
        found(DamageDataBeyondImage, "its data runs beyond the end of the image");
    }
    remaining = 0;
  }
  BeginWalk();
  while (remaining > 0 && flags == 0) {
    if (!IsBlockReadable(cluster)) {
      if (std::uint64_t(clusterSize) > remaining)
        found(DamageEndBeyondImage, "ends beyond the end of the image");
      else
        found(DamageDataBeyondImage, "its data runs beyond the end of the image");
      break;
    }
    std::int64_t next = cluster + 1;
    if (!info.NoFatChain) {
      next = NextCluster(cluster);
      // A chain that ends early or comes back to one of its clusters never reaches
      // the data it claims.
      const bool loops = SeenInWalk(cluster);
      if (next < 0 || loops || (next == fat::EndOfChain && remaining > std::uint64_t(clusterSize))) {
        found(DamageBrokenChain, next < 0 ? "its cluster chain leaves the cluster heap"
                                 : loops  ? "its cluster chain loops"
                                          : "its cluster chain ends before its size is reached");
        break;
      }
    }
    remaining -= std::min<std::uint64_t>(remaining, std::uint64_t(clusterSize));
    cluster = next;
  }
  e.DamageFlags = flags;
  if (flags != 0) MarkDamaged(e, flags, why);
  return flags != 0;
}

bool velDiskImageExfat::WriteZeros(velOutputStream& stream, std::uint64_t bytes) {
  static const std::vector<std::uint8_t> kZeros(std::size_t(kMaxRunBytes), 0);
  while (bytes > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes, kZeros.size()));
    if (!stream.Write(kZeros.data(), n) || RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, std::uint32_t(n)))
      return false;
    bytes -= n;
  }
  return true;
}

bool velDiskImageExfat::ExtractToStream(velDiskImageFile& e, velOutputStream& stream) {
  const StreamInfo info = StreamOf(e);
  const std::int64_t clusterSize = ClusterSize();
  // Bytes past the valid length were never written: they read as zeros, whatever
  // their clusters hold.
  std::uint64_t remaining = info.ValidLength;
  std::int64_t cluster = e.FirstBlock;
  bool success = !e.IsFolder() && HasStream() && clusterSize > 0;
  BeginWalk();
  const std::int64_t maxClusters = std::max<std::int64_t>(1, kMaxRunBytes / clusterSize);
  while (success && remaining > 0) {
    // One run: consecutive readable clusters the file still needs, read with one read.
    if (!IsBlockReadable(cluster) || (!info.NoFatChain && SeenInWalk(cluster))) {
      success = false;
      break;
    }
    std::int64_t count = 1;
    std::int64_t last = cluster;
    bool chainBroken = false;
    while (count < maxClusters && std::uint64_t(count * clusterSize) < remaining) {
      std::int64_t next = last + 1;
      if (!info.NoFatChain) {
        next = NextCluster(last);
        if (next < 0 || next == fat::EndOfChain) {
          chainBroken = true;
          break;
        }
        if (next != last + 1 || SeenInWalk(next)) break;
      }
      if (!IsBlockReadable(next)) break;
      last = next;
      ++count;
    }
    const std::uint64_t written = std::min<std::uint64_t>(remaining, std::uint64_t(count * clusterSize));
    if (!CopyRun(stream, BlockOffset(cluster), std::size_t(written)) ||
        RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, std::uint32_t(written))) {
      success = false;
      break;
    }
    remaining -= written;
    if (remaining == 0) break;
    if (chainBroken) {
      success = false;
      break;
    }
    cluster = info.NoFatChain ? last + 1 : NextCluster(last);
  }
  if (success) success = WriteZeros(stream, info.DataLength - info.ValidLength);
  if (!success) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, {}, std::uint32_t(e.Size));
  return success;
}

}  // namespace vel
