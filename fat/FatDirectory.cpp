// The FAT folder tree (directory records, long and short names, dates), the damage
// test of an entry and copying a file's data along its cluster chain.
#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "fat/vel_DiskImageFAT.h"

namespace vel {
namespace {

// Copying reads consecutive clusters with one read of at most this many bytes.
constexpr std::int64_t kMaxRunBytes = 1 << 20;

// The checksum of the 11 short-name bytes that every long-name record of the name carries.
std::uint8_t ShortNameChecksum(const std::uint8_t* name11) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < dirent::ShortNameWidth; ++i)
    sum = std::uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

// A short-name field up to its first zero byte, trimmed of blanks and control
// characters at both ends.
std::string ShortPart(const std::uint8_t* bytes, std::size_t length, bool firstOfName) {
  std::string part(reinterpret_cast<const char*>(bytes), length);
  if (const auto zero = part.find('\0'); zero != std::string::npos) part.resize(zero);
  if (firstOfName && !part.empty() && std::uint8_t(part[0]) == dirent::E5Stand) part[0] = char(dirent::Deleted);
  auto isTrim = [](char c) { return std::uint8_t(c) <= 0x20; };
  while (!part.empty() && isTrim(part.back())) part.pop_back();
  std::size_t lead = 0;
  while (lead < part.size() && isTrim(part[lead])) ++lead;
  return part.substr(lead);
}

void ToLowerAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

// The 13 code units of a long-name record, cut at the first 0 (the 0xFFFF filler
// stands after it).
std::u16string LongNamePiece(const std::uint8_t* record) {
  using namespace lfn;
  static constexpr std::size_t kUnits[UnitsPerRecord] = {Units1,      Units1 + 2, Units1 + 4, Units1 + 6, Units1 + 8,
                                                         Units2,      Units2 + 2, Units2 + 4, Units2 + 6, Units2 + 8,
                                                         Units2 + 10, Units3,     Units3 + 2};
  std::u16string piece;
  for (const std::size_t offset : kUnits) {
    const char16_t unit = char16_t(LE16(record + offset));
    if (unit == 0) break;
    piece += unit;
  }
  return piece;
}

// A run of long-name records being assembled in front of the record it names.
struct LongNameRun {
  bool active = false;
  std::u16string name;
  std::size_t start = 0;  // position of its first record
  std::uint8_t checksum = 0;
  int expected = 0;  // sequence number of the next record

  void Drop() {
    active = false;
    name.clear();
  }

  void Add(const std::uint8_t* record, std::size_t position) {
    const int sequence = record[lfn::Sequence] & lfn::SequenceMask;
    if (record[lfn::Sequence] & lfn::LastMark) {
      // A new run replaces whatever was assembled: that part had no short record.
      active = sequence >= 1 && sequence <= lfn::MaxRecords;
      name = LongNamePiece(record);
      start = position;
      checksum = record[lfn::Checksum];
      expected = sequence - 1;
    } else if (active && sequence == expected && sequence >= 1 && record[lfn::Checksum] == checksum) {
      name.insert(0, LongNamePiece(record));
      --expected;
    } else {
      Drop();
    }
  }

  // Whether the run is complete and belongs to this short record: orphaned records
  // left by a program that knew nothing of long names carry another checksum.
  bool Names(const std::uint8_t* record) const {
    return active && expected == 0 && !name.empty() && checksum == ShortNameChecksum(record + dirent::Name);
  }
};

}  // namespace

void velDiskImageFAT::LoadRoot() {
  velDiskImageFile& root = *Root;
  root.Attributes = AttrFolder;
  root.Name.clear();
  root.FirstBlock = FatType == FatKind::Fat32 ? m_rootCluster : 0;
  m_folderClusters.assign(Fat.size() + 1, false);
  // Cluster 0 is the FAT12/16 root region, and no folder on FAT32: a sub-folder
  // record pointing at it is never read as a folder.
  m_folderClusters[0] = true;
  LoadFolderAt(root, 0);
}

void velDiskImageFAT::LoadFolder(velDiskImageFile& folder) {
  int depth = 0;
  for (const velDiskImageFile* p = folder.Parent; p; p = p->Parent) ++depth;
  if (m_folderClusters.size() != Fat.size() + 1) {
    m_folderClusters.assign(Fat.size() + 1, false);
    m_folderClusters[0] = true;
  }
  LoadFolderAt(folder, depth);
}

void velDiskImageFAT::BeginWalk() const { m_walk.Begin(Fat.size() + 1); }

bool velDiskImageFAT::SeenInWalk(std::int64_t cluster) const { return m_walk.Seen(cluster); }

std::string_view velDiskImageFAT::GatherFolder(velDiskImageFile& folder, std::vector<std::uint8_t>& bytes,
                                               std::vector<std::int64_t>& chunkOffsets) {
  if (FatType != FatKind::Fat32 && folder.FirstBlock == 0) {
    // The fixed root region of FAT12/16, one sector at a time.
    const std::int64_t first = OffsetToSector(BlockOffset(0));
    const std::int64_t count = RootRegionSectors();
    for (std::int64_t k = 0; k < count; ++k) {
      const std::size_t at = bytes.size();
      bytes.resize(at + SectorSize);
      if (!ReadSectors(bytes.data() + at, 1, first + k)) {
        bytes.resize(at);
        return "the root folder runs beyond the end of the image";
      }
      chunkOffsets.push_back(SectorOffset(first + k));
    }
    return {};
  }
  const std::int64_t clusterSize = ClusterSize();
  std::int64_t cluster = folder.FirstBlock;
  for (std::size_t steps = 0;; ++steps) {
    // A cluster already read for some folder: a loop in the chain or a cross link.
    if (steps > Fat.size()) return "its cluster chain loops";
    if (cluster >= 0 && cluster < std::int64_t(m_folderClusters.size())) {
      if (m_folderClusters[std::size_t(cluster)] && steps > 0)
        return "its cluster chain loops or runs into another folder's clusters";
      m_folderClusters[std::size_t(cluster)] = true;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + std::size_t(clusterSize));
    if (!ReadBlock(bytes.data() + at, cluster)) {
      bytes.resize(at);
      return "a cluster of it lies beyond the end of the image";
    }
    chunkOffsets.push_back(BlockOffset(cluster));
    const std::int64_t next = NextCluster(cluster);
    if (next < 0) return "its cluster chain leaves the FAT";
    cluster = next;
    if (IsEndOfChain(cluster)) return {};
  }
}

bool velDiskImageFAT::CanDescendInto(const velDiskImageFile& folder, int depth) const {
  if (depth + 1 > kMaxFolderDepth) return false;
  const std::int64_t first = folder.FirstBlock;
  return !(first >= 0 && first < std::int64_t(m_folderClusters.size()) && m_folderClusters[std::size_t(first)]);
}

void velDiskImageFAT::LoadFolderAt(velDiskImageFile& folder, int depth) {
  if (!IsOpen) return;
  if (StageCancelled(StageFolders, &folder)) return;
  folder.Damaged = false;

  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> chunkOffsets;
  if (const std::string_view why = GatherFolder(folder, bytes, chunkOffsets); !why.empty())
    MarkDamaged(folder, DamageFolder, why);
  if (&folder == Root.get() && bytes.empty()) RootUnreadable = true;
  const bool rootRegion = FatType != FatKind::Fat32 && folder.FirstBlock == 0;
  const std::size_t chunk = rootRegion ? SectorSize : std::size_t(ClusterSize());
  auto recordOffset = [&](std::size_t position) {
    return std::uint32_t(chunkOffsets[position / chunk] + std::int64_t(position % chunk));
  };

  bool labelSeen = false;
  LongNameRun longName;
  for (std::size_t position = 0; position + dirent::Size <= bytes.size() && bytes[position] != 0;
       position += dirent::Size) {
    const std::uint8_t* record = bytes.data() + position;
    const std::uint8_t attributes = record[dirent::Attributes];
    if (record[dirent::Name] == dirent::Deleted) {
      longName.Drop();
    } else if (attributes == lfn::AttributeValue) {
      longName.Add(record, position);
    } else if (attributes & AttrVolumeLabel) {
      VolumeLabel = OemToUtf8(ShortPart(record + dirent::Name, dirent::ShortNameWidth, false));
      labelSeen = true;
      longName.Drop();
    } else {
      const bool named = longName.Names(record);
      AddRecord(folder, record, named ? &longName.name : nullptr, recordOffset(named ? longName.start : position));
      longName.Drop();
    }
    if (StageCancelled(StageFolders, &folder)) return;
  }
  if (!labelSeen && &folder == Root.get()) VolumeLabel.clear();
  bytes = {};
  chunkOffsets = {};

  for (int i = 0; i < folder.Count();) {
    velDiskImageFile& child = *folder.Items(i);
    if (child.IsFolder() && (child.IsDot() || (child.IsDotDot() && &folder == Root.get()))) {
      folder.DeleteEntry(i);
      continue;
    }
    if (child.IsFolder() && !child.IsDotDot()) {
      if (CanDescendInto(child, depth)) {
        LoadFolderAt(child, depth + 1);
      } else {
        // A loop back to an ancestor, a folder shared with another, cluster 0, or
        // too deep: left empty and reported as damaged.
        MarkDamaged(child, DamageFolder,
                    depth + 1 > kMaxFolderDepth ? "it lies too deep to be read"
                                                : "it starts at a cluster already read as another folder");
      }
    }
    ++i;
  }
}

void velDiskImageFAT::AddRecord(velDiskImageFile& folder, const std::uint8_t* record, const std::u16string* longName,
                                std::uint32_t recordOffset) {
  std::string base = ShortPart(record + dirent::Name, dirent::NameWidth, true);
  std::string extension = ShortPart(record + dirent::Extension, dirent::ExtensionWidth, false);
  auto entry = std::make_unique<velDiskImageFile>();
  entry->SetShortName(OemToUtf8(extension.empty() ? base : base + "." + extension));
  if (longName) {
    entry->Name = *longName;
  } else {
    // Names stored upper-case with the lower-case flags show in lower case.
    if (record[dirent::CaseFlags] & dirent::LowerBase) ToLowerAscii(base);
    if (record[dirent::CaseFlags] & dirent::LowerExtension) ToLowerAscii(extension);
    entry->Name = OemToUtf16(extension.empty() ? base : base + "." + extension);
  }
  if (entry->Name.empty()) return;  // a blank name cannot be shown or addressed
  entry->Size = LE32(record + dirent::FileSize);
  entry->Attributes = record[dirent::Attributes];
  // "." and ".." name only the folder links, which are short-name records: a file
  // so named, or a folder so named by a long name, is crafted and is shown as the
  // name it is extracted under.
  const bool crafted = (longName || !entry->IsFolder()) && RenameReservedName(*entry);
  entry->SetDates(DosDateTime(LE16(record + dirent::CreatedDate), LE16(record + dirent::CreatedTime)),
                  DosDateTime(LE16(record + dirent::ModifiedDate), LE16(record + dirent::ModifiedTime)),
                  DosDateTime(LE16(record + dirent::AccessedDate), 0));
  entry->FirstBlock = LE16(record + dirent::ClusterLow);
  if (FatType == FatKind::Fat32) entry->FirstBlock += std::int64_t(LE16(record + dirent::ClusterHigh)) << 16;
  entry->RecordOffset = recordOffset;
  velDiskImageFile* added = entry.get();
  // A name already present keeps its first record; the folder is damaged.
  if (folder.AddChild(entry) != EntryAdded) {
    MarkDamaged(folder, DamageFolder, "two of its entries have the same name");
  } else if (crafted) {
    MarkDamaged(added->IsFolder() ? *added : folder, DamageFolder,
                added->IsFolder() ? "its name is \".\" or \"..\", which only the folder links may have"
                                  : "an entry of it is named \".\" or \"..\", which only the folder links may have");
  }
}

bool velDiskImageFAT::CheckEntry(velDiskImageFile& entry) {
  std::uint32_t flags = 0;
  std::string_view why;
  std::int64_t remaining = entry.Size;
  std::int64_t cluster = entry.FirstBlock;
  const std::int64_t clusterSize = ClusterSize();
  if (!IsBlockReadable(cluster)) {
    flags = DamageStartBeyondImage;
    why = "starts beyond the end of the image";
  }
  BeginWalk();
  while (remaining > 0 && flags == 0) {
    if (!IsBlockReadable(cluster)) {
      flags = clusterSize > remaining ? DamageEndBeyondImage : DamageDataBeyondImage;
      why = IsEndOfChain(cluster)                 ? "its cluster chain ends before its size is reached"
            : cluster >= std::int64_t(Fat.size()) ? "its cluster chain points outside the FAT"
            : clusterSize > remaining             ? "ends beyond the end of the image"
                                                  : "its data runs beyond the end of the image";
      break;
    }
    const std::int64_t next = NextCluster(cluster);
    // A chain that comes back to one of its clusters never reaches the data it claims.
    if (next < 0 || SeenInWalk(cluster)) {
      flags = DamageBrokenChain;
      why = next < 0 ? "its cluster chain leaves the FAT" : "its cluster chain loops";
      break;
    }
    remaining -= clusterSize;
    cluster = next;
  }
  entry.DamageFlags = flags;
  if (flags != 0) MarkDamaged(entry, flags, why);
  return flags != 0;
}

bool velDiskImageFAT::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  const std::int64_t clusterSize = ClusterSize();
  std::int64_t remaining = entry.Size;
  std::int64_t cluster = entry.FirstBlock;
  bool success = true;
  const std::string path;  // a FAT name holds no folder part
  BeginWalk();
  while (remaining > 0 && clusterSize > 0 && HasStream()) {
    // One run: consecutive readable clusters, each chained to the next, that the
    // file still needs, read with one read. Cluster 0 is never part of a longer run
    // (it addresses the root region or the data start, not the cluster after 1).
    const std::int64_t maxClusters = std::max<std::int64_t>(1, kMaxRunBytes / clusterSize);
    std::int64_t count = 0;
    std::int64_t last = cluster;
    bool chainBroken = false;
    if (!IsBlockReadable(cluster) || SeenInWalk(cluster)) {
      success = false;
      break;
    }
    for (;;) {
      ++count;
      const std::int64_t next = NextCluster(last);
      if (next < 0) {
        chainBroken = true;
        break;
      }
      if (count >= maxClusters || count * clusterSize >= remaining || last == 0 || next != last + 1 ||
          !IsBlockReadable(next) || SeenInWalk(next))
        break;
      last = next;
    }
    const std::size_t bytes = std::size_t(count * clusterSize);
    const std::int64_t written = std::min<std::int64_t>(remaining, std::int64_t(bytes));
    if (!CopyRun(stream, BlockOffset(cluster), std::size_t(written)) ||
        RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(written))) {
      success = false;
      break;
    }
    remaining -= std::int64_t(bytes);
    if (chainBroken) {
      success = false;
      break;
    }
    cluster = NextCluster(last);
  }
  if (remaining > 0) success = false;
  if (!success) RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, path, std::uint32_t(entry.Size));
  return success;
}

std::int64_t velDiskImageFAT::CountClusters(const velDiskImageFile& entry) const {
  std::int64_t count = 0;
  std::int64_t cluster = entry.FirstBlock;
  auto* self = const_cast<velDiskImageFAT*>(this);
  for (std::size_t steps = 0; steps <= Fat.size(); ++steps) {
    if (IsEndOfChain(cluster) || !self->IsBlockReadable(cluster)) break;
    ++count;
    cluster = NextCluster(cluster);
  }
  return count;
}

}  // namespace vel
