// Boot sector, MFT location and the sequential MFT scan of NTFS volumes.
#include "ntfs/vel_DiskImageNtfs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {

using namespace ntfs;

namespace {

// The MFT is read in pieces of this size; a 200,000-file volume takes about 50.
constexpr std::size_t kScanPiece = 4u << 20;
// An attribute list of $MFT naming more extension records than this is damaged.
constexpr std::size_t kMaxMftExtents = 4096;

std::optional<NtfsGeometry> ReadBootAt(const ImageBytesReader& read, std::int64_t offset, NtfsBootSector& out) {
  if (offset < 0 || read(offset, out.data(), out.size()) != std::int64_t(out.size())) return std::nullopt;
  return ParseNtfsBootSector(out);
}

// The backup boot sector of a volume at offset that ends at end: in its last
// sector, past the sectors it counts, in whichever sector size it gives.
std::optional<NtfsGeometry> ReadBackupBoot(const ImageBytesReader& read, std::int64_t offset, std::int64_t end,
                                           NtfsBootSector& out) {
  for (std::uint32_t size = boot::MinSectorSize; size <= boot::MaxSectorSize; size *= 2) {
    const std::int64_t at = offset + (end - offset) / size * size - size;
    if (at <= offset) continue;
    auto g = ReadBootAt(read, at, out);
    if (g && g->SectorSize == size && std::int64_t(g->VolumeBytes()) == at - offset) return g;
  }
  return std::nullopt;
}

// The end of what read reaches: a search that takes some 60 one-byte reads.
std::int64_t FindEnd(const ImageBytesReader& read) {
  std::uint8_t byte = 0;
  std::int64_t low = 0, high = 1;
  while (high < (std::int64_t(1) << 62) && read(high - 1, &byte, 1) == 1) low = high, high *= 2;
  while (high - low > 1) {
    const std::int64_t mid = low + (high - low) / 2;
    (read(mid - 1, &byte, 1) == 1 ? low : high) = mid;
  }
  return low;
}

}  // namespace

std::string ProbeNtfs(const ImageBytesReader& read, std::int64_t offset) {
  NtfsBootSector b{};
  if (ReadBootAt(read, offset, b)) return "NTFS";
  // A damaged boot sector that still says "NTFS", or a lost one (zeros) at the
  // start of the file: the backup at the end may say the volume starts here.
  // Anything else is not looked at further, which spares other images (and the
  // containers they are read through) the search for the end.
  const bool named = ReadChars<boot::OemId, boot::OemIdWidth>(b) == boot::kOemId;
  const bool lost =
      offset == 0 && std::all_of(b.begin(), b.begin() + boot::Signature, [](std::uint8_t v) { return v == 0; });
  if (!named && !lost) return {};
  return ReadBackupBoot(read, offset, FindEnd(read), b) ? "NTFS" : "";
}

velDiskImageNtfs::velDiskImageNtfs() { ResetNtfsFields(); }

void RegisterNtfsReader() {
  RegisterReader(FileSystemNtfs, [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageNtfs>()); });
  RegisterContentProbe(FileSystemNtfs, ProbeNtfs);
}

void velDiskImageNtfs::ResetNtfsFields() {
  BootSector.fill(0);
  Geometry = {};
  BackupBootUsed = MirrorUsed = false;
  MajorVersion = MinorVersion = 0;
  VolumeFlags = 0;
  RecordCount = MetadataFiles = DamagedRecords = DamagedIndexBlocks = IndexBlocks = 0;
  MftRuns.clear();
  Records.clear();
  m_cache.clear();
  m_cacheFirst = m_cacheCount = 0;
  m_byParent.clear();
  m_byParentBuilt = false;
  m_folderRecords.clear();
  m_holdsFileSystem = false;
}

void velDiskImageNtfs::Clear() {
  velDiskImage::Clear();
  ResetNtfsFields();
}

std::string velDiskImageNtfs::GetFileSystemName() { return FileSystemName; }

std::vector<NameView> velDiskImageNtfs::NameViews() const {
  return {{"ntfs-win32", "NTFS (&Win32 names)", true, false}, {"ntfs-dos", "NTFS (D&OS names)", true, true}};
}

std::string velDiskImageNtfs::CurrentNameView() const { return m_dosNames ? "ntfs-dos" : "ntfs-win32"; }

bool velDiskImageNtfs::SelectNameView(std::string_view id) {
  if (id != "ntfs-win32" && id != "ntfs-dos") return false;
  m_dosNames = id == "ntfs-dos";
  return true;
}

bool velDiskImageNtfs::HoldsFileSystem() const { return m_holdsFileSystem; }

std::string velDiskImageNtfs::ProbeFileSystemAt(std::int64_t offset) {
  return ProbeNtfs([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, offset);
}

bool velDiskImageNtfs::IsBlockReadable(std::int64_t cluster) {
  if (!m_holdsFileSystem || cluster < 0 || std::uint64_t(cluster) >= Geometry.ClusterCount()) return false;
  return ClusterOffset(cluster) + ClusterSize() <= FileSize;
}

std::int64_t velDiskImageNtfs::BlockOffset(std::int64_t cluster) { return ClusterOffset(cluster); }

const NtfsEntryInfo* velDiskImageNtfs::InfoOf(const velDiskImageFile& entry) const { return m_info.Find(entry); }

std::uint32_t velDiskImageNtfs::FileAttributesOf(const velDiskImageFile& entry) const {
  const NtfsEntryInfo* info = InfoOf(entry);
  if (!info || info->Record >= Records.size()) return 0;
  const NtfsRecordInfo& r = Records[info->Record];
  std::uint32_t bits = r.FileAttributes;
  if (info->Stream >= 0 && std::size_t(info->Stream) < r.Streams.size()) {
    const std::uint16_t flags = r.Streams[std::size_t(info->Stream)].Flags;
    if (flags & attr::Compressed) bits |= fileattr::Compressed;
    if (flags & attr::Encrypted) bits |= fileattr::Encrypted;
    if (flags & attr::Sparse) bits |= fileattr::SparseFile;
  }
  return bits;
}

std::uint64_t velDiskImageNtfs::CountUserRecords() const {
  std::uint64_t n = 0;
  for (std::size_t i = meta::FirstUserRecord; i < Records.size(); ++i)
    if (Records[i].InUse && !Records[i].Extension) ++n;
  return n;
}

TFacts velDiskImageNtfs::Facts() const {
  if (!m_holdsFileSystem) return {};
  char serial[24];
  std::snprintf(serial, sizeof serial, "%08X-%08X", unsigned(Geometry.SerialNumber >> 32),
                unsigned(Geometry.SerialNumber & 0xFFFFFFFF));
  const std::string version = std::to_string(MajorVersion) + "." + std::to_string(MinorVersion);
  return {
      GroupFact("ntfs"),
      TextFact("NTFS version", "version", version),
      TextFact("Volume serial number", "serial_number", serial),
      IntegerFact("Cluster size", "cluster_size", Geometry.ClusterSize),
      IntegerFact("MFT record size", "record_size", Geometry.RecordSize),
      IntegerFact("Index block size", "index_block_size", Geometry.IndexBlockSize),
      IntegerFact("MFT cluster", "mft_cluster", std::int64_t(Geometry.MftCluster)),
      IntegerFact("MFT mirror cluster", "mft_mirror_cluster", std::int64_t(Geometry.MftMirrCluster)),
      IntegerFact("MFT records", "mft_records", std::int64_t(RecordCount)),
      IntegerFact("Metadata files", "metadata_files", std::int64_t(MetadataFiles)),
      IntegerFact("Files and folders", "files_and_folders", std::int64_t(CountUserRecords())),
      IntegerFact("Damaged MFT records", "damaged_records", std::int64_t(DamagedRecords)),
      IntegerFact("Index blocks read", "index_blocks", std::int64_t(IndexBlocks)),
      IntegerFact("Damaged index blocks", "damaged_index_blocks", std::int64_t(DamagedIndexBlocks)),
      FlagFact("Dirty", "dirty", IsDirty()),
      FlagFact("Backup boot sector used", "backup_boot_used", BackupBootUsed),
      FlagFact("MFT mirror used", "mft_mirror_used", MirrorUsed),
      GroupEndFact(),
  };
}

bool velDiskImageNtfs::TakeUpBootSector() {
  const ImageBytesReader read = [this](std::int64_t at, void* out, std::size_t size) {
    return ReadFileAt(at, out, size);
  };
  NtfsBootSector b{};
  std::optional<NtfsGeometry> g = ReadBootAt(read, DataOffset, b);
  if (!g) {
    // The backup lies at the end of the partition, or of the file.
    std::int64_t end = FileSize;
    for (const DiskPartition& p : Partitions)
      if (p.Number == CurrentPartition && p.Start == DataOffset) end = std::min(FileSize, p.Start + p.Size);
    g = ReadBackupBoot(read, DataOffset, end, b);
    if (!g) return false;
    BackupBootUsed = true;
    Problem("the boot sector", "is damaged; the backup boot sector is used");
  }
  BootSector = b;
  Geometry = *g;
  SectorSize = g->SectorSize;
  SectorStride = SectorSize;
  SectorsPerBlock = g->ClusterSize / g->SectorSize;
  SectorCount = std::int64_t(g->TotalSectors);
  FileSystemName = "NTFS";
  MediaKind = DriveHardDisk;
  if (std::uint64_t(FileSize - DataOffset) < g->VolumeBytes())
    Problem("the volume", "is " + std::to_string(g->VolumeBytes()) + " bytes; the file holds only " +
                              std::to_string(FileSize - DataOffset) + " of them");
  return true;
}

bool velDiskImageNtfs::ReadRuns(const std::vector<NtfsRun>& runs, std::uint64_t offset, std::uint8_t* out,
                                std::size_t size) {
  std::memset(out, 0, size);
  const std::uint64_t cluster = Geometry.ClusterSize;
  bool ok = true;
  // The first run that may hold offset: runs are in VCN order.
  auto it = std::upper_bound(runs.begin(), runs.end(), offset / cluster,
                             [](std::uint64_t vcn, const NtfsRun& r) { return vcn < std::uint64_t(r.Vcn); });
  if (it != runs.begin()) --it;
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    const std::uint64_t vcn = at / cluster;
    while (it != runs.end() && std::uint64_t(it->Vcn + it->Length) <= vcn) ++it;
    if (it == runs.end() || std::uint64_t(it->Vcn) > vcn) return false;  // no run maps it
    const std::uint64_t runEnd = std::uint64_t(it->Vcn + it->Length) * cluster;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(size - done, runEnd - at));
    if (it->Lcn >= 0) {
      const std::int64_t from = ClusterOffset(it->Lcn) + std::int64_t(at - std::uint64_t(it->Vcn) * cluster);
      if (ReadFileAt(from, out + done, n) != std::int64_t(n)) ok = false;
    }
    done += n;
  }
  return ok;
}

std::string velDiskImageNtfs::ReadRecord(std::uint64_t number, std::vector<std::uint8_t>& out) {
  out.assign(Geometry.RecordSize, 0);
  if (number >= RecordCount) return "record " + std::to_string(number) + " lies beyond the MFT's end";
  // Records are read a group at a time and kept: the records of a folder's files
  // lie side by side, and extracting them reads each in turn.
  const std::uint64_t rs = Geometry.RecordSize;
  if (number < m_cacheFirst || number >= m_cacheFirst + m_cacheCount) {
    m_cacheFirst = number - number % kCachedRecords;
    m_cacheCount = std::min(kCachedRecords, RecordCount - m_cacheFirst);
    m_cache.resize(std::size_t(m_cacheCount * rs));
    if (!ReadRuns(MftRuns, m_cacheFirst * rs, m_cache.data(), m_cache.size())) m_cacheCount = 0;
  }
  if (m_cacheCount != 0)
    std::memcpy(out.data(), m_cache.data() + std::size_t((number - m_cacheFirst) * rs), out.size());
  else if (!ReadRuns(MftRuns, number * rs, out.data(), out.size()))
    return "record " + std::to_string(number) + " cannot be read from the image";
  std::string why = ApplyFixups(out.data(), out.size(), record::kMagic);
  if (!why.empty() && number < meta::MirroredRecords) {
    // $MFTMirr keeps a copy of the first records, contiguous from its cluster.
    std::vector<std::uint8_t> mirror(Geometry.RecordSize);
    const std::int64_t at =
        ClusterOffset(std::int64_t(Geometry.MftMirrCluster)) + std::int64_t(number * Geometry.RecordSize);
    if (ReadFileAt(at, mirror.data(), mirror.size()) == std::int64_t(mirror.size()) &&
        ApplyFixups(mirror.data(), mirror.size(), record::kMagic).empty()) {
      out = std::move(mirror);
      return {};
    }
  }
  if (!why.empty()) return "MFT record " + std::to_string(number) + ": " + why;
  return {};
}

// The runs and size of $MFT's data from its own record, following its attribute
// list into extension records read through the runs known so far.
std::string velDiskImageNtfs::MftFromRecord(std::vector<std::uint8_t>& record0, std::uint64_t& size) {
  std::vector<NtfsRun>& runs = MftRuns;
  runs.clear();
  m_cacheCount = 0;  // the records kept were read through other runs
  size = 0;
  if (std::string why = ApplyFixups(record0.data(), record0.size(), record::kMagic); !why.empty()) return why;
  NtfsAttributeWalk walk(ByteView(record0.data(), record0.size()));
  std::vector<NtfsAttrListEntry> list;
  bool found = false;
  while (auto a = walk.Next()) {
    if (a->Type == AttributeList && !a->NonResident) {
      if (std::string why = ParseAttributeList(a->Value, list); !why.empty()) return "$MFT's " + why;
    } else if (a->Type == Data && a->Name.empty() && a->NonResident && a->FirstVcn == 0) {
      if (std::string why = DecodeRunlist(a->Runlist, 0, Geometry.ClusterCount(), runs); !why.empty())
        return "$MFT's runlist: " + why;
      size = a->InitializedSize;
      found = true;
    }
  }
  if (!walk.Error().empty()) return "$MFT's record: " + walk.Error();
  if (!found || runs.empty()) return "$MFT's record holds no data attribute";
  if (runs.front().Lcn != std::int64_t(Geometry.MftCluster))
    return "$MFT's runlist does not start where the boot sector says";
  RecordCount = size / Geometry.RecordSize;
  std::size_t extents = 0;
  for (const NtfsAttrListEntry& e : list) {
    if (e.Type != Data || !e.Name.empty() || ReferenceRecord(e.Record) == 0) continue;
    if (++extents > kMaxMftExtents) return "$MFT's attribute list names too many extension records";
    std::vector<std::uint8_t> ext;
    if (std::string why = ReadRecord(ReferenceRecord(e.Record), ext); !why.empty()) return "$MFT's extension " + why;
    NtfsAttributeWalk w(ByteView(ext.data(), ext.size()));
    while (auto a = w.Next()) {
      if (a->Type != Data || !a->Name.empty() || !a->NonResident || a->FirstVcn != e.FirstVcn) continue;
      const std::int64_t expected = runs.back().Vcn + runs.back().Length;
      if (a->FirstVcn != expected) return "$MFT's extents do not follow one another";
      if (std::string why = DecodeRunlist(a->Runlist, a->FirstVcn, Geometry.ClusterCount(), runs); !why.empty())
        return "$MFT's runlist: " + why;
      m_cacheCount = 0;
    }
  }
  return {};
}

bool velDiskImageNtfs::FindMft() {
  std::vector<std::uint8_t> record0(Geometry.RecordSize);
  const std::int64_t mftAt = ClusterOffset(std::int64_t(Geometry.MftCluster));
  ReadFileAt(mftAt, record0.data(), record0.size());
  std::uint64_t size = 0;
  std::string why = MftFromRecord(record0, size);
  if (!why.empty()) {
    std::vector<std::uint8_t> mirror(Geometry.RecordSize);
    ReadFileAt(ClusterOffset(std::int64_t(Geometry.MftMirrCluster)), mirror.data(), mirror.size());
    if (MftFromRecord(mirror, size).empty()) {
      MirrorUsed = true;
      Problem("$MFT's own record", "is damaged (" + why + "); its copy in $MFTMirr is used");
      why.clear();
    }
  }
  if (!why.empty()) {
    Problem("the MFT", "cannot be found: " + why);
    return false;
  }
  // Records the runs map, however large the size claims to be.
  std::uint64_t mapped = 0;
  for (const NtfsRun& r : MftRuns) mapped += std::uint64_t(r.Length) * Geometry.ClusterSize;
  if (size > mapped) {
    Problem("$MFT's size", "is larger than its runs");
    size = mapped;
  }
  RecordCount = size / Geometry.RecordSize;
  return RecordCount > meta::Root;
}

void velDiskImageNtfs::ScanMft() {
  Records.assign(std::size_t(RecordCount), {});
  const std::uint64_t perPiece = std::max<std::uint64_t>(1, kScanPiece / Geometry.RecordSize);
  std::vector<std::uint8_t> piece(std::size_t(perPiece) * Geometry.RecordSize);
  for (std::uint64_t first = 0; first < RecordCount; first += perPiece) {
    const std::uint64_t count = std::min(perPiece, RecordCount - first);
    const std::size_t bytes = std::size_t(count) * Geometry.RecordSize;
    const bool readable = ReadRuns(MftRuns, first * Geometry.RecordSize, piece.data(), bytes);
    for (std::uint64_t k = 0; k < count; ++k) {
      std::uint8_t* data = piece.data() + std::size_t(k) * Geometry.RecordSize;
      if (!readable && !ReadRuns(MftRuns, (first + k) * Geometry.RecordSize, data, Geometry.RecordSize)) {
        // Read again one record at a time, so that only the unreadable ones are lost.
        Records[std::size_t(first + k)].Damage = "MFT record " + std::to_string(first + k) + " cannot be read";
        ++DamagedRecords;
        continue;
      }
      ScanRecord(first + k, data);
    }
    bool abort = false;
    RaiseLoadStage(abort, StageAllocationTable, nullptr);
    if (abort) {
      Aborted = true;
      return;
    }
  }
}

// Takes what listing needs from one record into Records (an extension record's
// names and streams go to its base).
void velDiskImageNtfs::ScanRecord(std::uint64_t number, std::uint8_t* data) {
  NtfsRecordInfo& info = Records[std::size_t(number)];
  const std::size_t size = Geometry.RecordSize;
  if (std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })) return;  // never used
  std::string why = ApplyFixups(data, size, record::kMagic);
  if (!why.empty() && number < meta::MirroredRecords) {
    std::vector<std::uint8_t> copy;
    if (ReadRecord(number, copy).empty()) {
      std::memcpy(data, copy.data(), size);
      why.clear();
    }
  }
  if (!why.empty()) {
    info.Damage = "MFT record " + std::to_string(number) + ": " + why;
    ++DamagedRecords;
    return;
  }
  const std::uint16_t flags = LE16(data + record::Flags);
  if (!(flags & record::InUse)) return;
  info.InUse = true;
  info.Directory = (flags & record::Directory) != 0;
  info.Sequence = LE16(data + record::SequenceNumber);
  const std::uint64_t base = NtfsLE64(data + record::BaseRecord);
  NtfsRecordInfo* target = &info;
  if (ReferenceRecord(base) != 0) {
    info.Extension = true;
    info.Base = base;
    if (ReferenceRecord(base) >= Records.size()) return;
    target = &Records[std::size_t(ReferenceRecord(base))];
  }
  NtfsAttributeWalk walk(ByteView(data, size));
  while (auto a = walk.Next()) {
    switch (a->Type) {
      case StandardInformation:
        if (a->NonResident || !a->Value.Has(0, stdinfo::MinSize)) break;
        target->Created = NtfsLE64(a->Value.Data() + stdinfo::Created);
        target->Modified = NtfsLE64(a->Value.Data() + stdinfo::Modified);
        target->MftChanged = NtfsLE64(a->Value.Data() + stdinfo::MftChanged);
        target->Accessed = NtfsLE64(a->Value.Data() + stdinfo::Accessed);
        target->FileAttributes = LE32(a->Value.Data() + stdinfo::FileAttributes);
        break;
      case ntfs::FileName:
        if (a->NonResident) break;
        if (auto n = ParseFileName(a->Value)) target->Names.push_back({std::move(n->Name), n->Parent, n->Namespace});
        break;
      case Data: {
        if (a->NonResident && a->FirstVcn != 0) break;  // a later extent: the first one has the sizes
        const std::uint64_t dataSize = a->NonResident ? a->DataSize : a->Value.Size();
        if (a->Name.empty() && !a->NonResident && (target->FileAttributes & fileattr::System))
          if (auto link = InterixLinkTarget(a->Value)) target->LinkTarget = *link;
        NtfsRecordInfo::Stream s{a->Name, dataSize, a->Flags};
        if (a->Name.empty())
          target->Streams.insert(target->Streams.begin(), std::move(s));
        else
          target->Streams.push_back(std::move(s));
        break;
      }
      case ReparsePoint:
        if (!a->NonResident && a->Value.Has(0, reparse::Data)) {
          target->ReparseTag = LE32(a->Value.Data() + reparse::Tag);
          target->LinkTarget = ReparseLinkTarget(a->Value);
        }
        break;
      default: break;
    }
  }
  if (!walk.Error().empty() && target->Damage.empty())
    target->Damage = "MFT record " + std::to_string(number) + ": " + walk.Error();
}

void velDiskImageNtfs::ReadVolumeInformation() {
  NtfsFileAttributes volume = LoadAttributes(meta::Volume);
  for (const NtfsAttribute& a : volume.Attributes) {
    if (a.NonResident) continue;
    if (a.Type == VolumeName) {
      std::u16string label(a.Value.Size() / 2, u'\0');
      for (std::size_t i = 0; i < label.size(); ++i) label[i] = char16_t(LE16(a.Value.Data() + 2 * i));
      VolumeLabel = Utf16ToUtf8(label);
    } else if (a.Type == VolumeInformation && a.Value.Has(0, volinfo::MinSize)) {
      MajorVersion = a.Value.Data()[volinfo::MajorVersion];
      MinorVersion = a.Value.Data()[volinfo::MinorVersion];
      VolumeFlags = LE16(a.Value.Data() + volinfo::Flags);
    }
  }
  if (!volume.Damage.empty()) Problem("$Volume", volume.Damage);
  if (IsDirty()) Problem("the volume", "is marked dirty: it was not cleanly unmounted, or needs a check");
}

void velDiskImageNtfs::Open(const std::string& fileName) {
  ResetNtfsFields();
  ClearProblemsOf("NTFS");
  NoFileSystem = RootUnreadable = false;
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  if (!TakeUpBootSector()) {
    NoFileSystem = true;
    return;
  }
  m_holdsFileSystem = true;
  RaiseLoadBegin(FileName, MediaKind, false);
  if (StageCancelled(StageBootRecord, nullptr)) {
    RaiseLoadEnd();
    return;
  }
  try {
    if (FindMft()) {
      ScanMft();
      for (std::size_t i = 0; i < meta::FirstUserRecord && i < Records.size(); ++i)
        if (Records[i].InUse && !Records[i].Extension) ++MetadataFiles;
      ReadVolumeInformation();
    } else {
      RootUnreadable = true;
    }
    LoadTree();
  } catch (const std::bad_alloc&) {
    // An MFT whose records cannot be held is damage, not a reason to stop.
    Records = {};
    ClearTree();
    Root->Attributes = AttrFolder;
    Root->Damaged = RootUnreadable = true;
    Problem("the MFT", "is too large to be held in memory");
    RaiseLoadEnd();
  }
  if (DamagedRecords > 0)
    Problem(std::to_string(DamagedRecords) + " MFT record" + (DamagedRecords == 1 ? "" : "s"),
            DamagedRecords == 1 ? "is damaged" : "are damaged");
  if (!Problems().empty() || RootUnreadable) {
    Root->Damaged = true;
    Root->DamageFlags |= DamageFolder;
  }
}

}  // namespace vel
