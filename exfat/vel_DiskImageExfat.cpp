// Boot region recognition and checksum, volume geometry, the FAT and cluster
// arithmetic of exFAT volumes.
#include "exfat/vel_DiskImageExfat.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ByteReader.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {

using namespace exfat;

std::optional<ExfatGeometry> ParseExfatBootSector(const ExfatBootSector& b) {
  if (ReadChars<boot::FileSystemName, boot::FileSystemNameWidth>(b) != boot::kFileSystemName) return std::nullopt;
  if (ReadU8<boot::BootSignature>(b) != 0x55 || ReadU8<boot::BootSignature + 1>(b) != 0xAA) return std::nullopt;
  for (std::size_t i = boot::MustBeZero; i < boot::MustBeZero + boot::MustBeZeroWidth; ++i)
    if (b[i] != 0) return std::nullopt;
  ExfatGeometry g;
  g.SectorShift = ReadU8<boot::BytesPerSectorShift>(b);
  g.ClusterShift = ReadU8<boot::SectorsPerClusterShift>(b);
  // These limits must hold before any shift below, since a larger count could exceed the width of
  // the shifted type. A sector shift of 12 leaves a cluster shift of at most 13. The subtraction
  // cannot go negative, because the sector shift has already been checked.
  if (g.SectorShift < boot::MinSectorShift || g.SectorShift > boot::MaxSectorShift ||
      g.ClusterShift > boot::MaxClusterShift - g.SectorShift)
    return std::nullopt;
  g.VolumeLength = LE64(b.data() + boot::VolumeLength);
  g.FatOffset = ReadLE32<boot::FatOffset>(b);
  g.FatLength = ReadLE32<boot::FatLength>(b);
  g.HeapOffset = ReadLE32<boot::ClusterHeapOffset>(b);
  g.ClusterCount = ReadLE32<boot::ClusterCount>(b);
  g.RootCluster = ReadLE32<boot::RootCluster>(b);
  g.FatCount = ReadU8<boot::NumberOfFats>(b);
  // The FATs lie after both boot regions and before the heap, the heap inside the
  // volume; all in 64 bits, so no sum wraps.
  const std::uint64_t fatsEnd = std::uint64_t(g.FatOffset) + std::uint64_t(g.FatLength) * g.FatCount;
  // A heap offset below the volume length also keeps the unsigned subtraction that follows from
  // wrapping.
  if (g.FatCount < 1 || g.FatCount > 2 || g.FatOffset < boot::MinFatOffset || g.FatLength == 0 ||
      fatsEnd > g.HeapOffset || g.HeapOffset >= g.VolumeLength)
    return std::nullopt;
  // The clusters that fit the volume after the heap offset and that the FAT has
  // entries for (two entries belong to no cluster).
  const std::uint64_t heapClusters = (g.VolumeLength - g.HeapOffset) >> g.ClusterShift;
  const std::uint64_t fatEntries = (std::uint64_t(g.FatLength) << g.SectorShift) / fat::EntrySize;
  // The smallest limit wins: a FAT of one 512-byte sector has 128 entries and so serves 126
  // clusters, even if the boot sector claims 200 and the heap has room for 150. Too large a claim
  // does not reject the volume; TakeUpGeometry reports it.
  const std::uint64_t usable = std::min<std::uint64_t>(
      {g.ClusterCount, heapClusters, fatEntries >= 2 ? fatEntries - 2 : 0, fat::MaxClusterCount});
  g.UsableClusters = std::uint32_t(usable);
  if (g.UsableClusters == 0) return std::nullopt;
  return g;
}

// region must hold at least 11 sectors of sectorSize bytes; the checksum sector itself is not
// summed.
std::uint32_t ExfatBootChecksum(const std::uint8_t* region, std::size_t sectorSize) {
  std::uint32_t sum = 0;
  const std::size_t bytes = sectorSize * std::size_t(boot::ChecksumSector);
  for (std::size_t i = 0; i < bytes; ++i) {
    // A mounted volume's flags and usage change without the checksum being rewritten, so these
    // three bytes stay out of the sum.
    if (i == boot::VolumeFlags || i == boot::VolumeFlags + 1 || i == boot::PercentInUse) continue;
    // Rotates the sum right by one bit, then adds the byte, wrapping at 32 bits: sum 3 and byte 5
    // give 0x80000000 + 1 + 5 = 0x80000006.
    sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + region[i];
  }
  return sum;
}

std::uint16_t ExfatSetChecksum(const std::uint8_t* entries, std::size_t count) {
  std::uint16_t sum = 0;
  const std::size_t bytes = count * entry::Size;
  for (std::size_t i = 0; i < bytes; ++i) {
    // The index runs over the whole set, so only bytes 2 and 3 of the first entry are skipped; the
    // same bytes of the secondary entries count.
    if (i == entry::SetChecksum || i == entry::SetChecksum + 1) continue;
    // The addition is done in more than 16 bits, and the cast drops the carry: sum 0xFFFF and byte
    // 0xFF make 0x100FE, kept as 0x00FE.
    sum = std::uint16_t(((sum & 1) ? 0x8000u : 0) + (sum >> 1) + entries[i]);
  }
  return sum;
}

namespace {

// Result of one attempt to read a region. Without Geometry it is no usable exFAT region, and
// ChecksumValid is true only when Geometry is set.
struct BootRegion {
  ExfatBootSector Sector{};
  std::optional<ExfatGeometry> Geometry;
  bool ChecksumValid = false;
};

// The region at offset: its boot sector, geometry and whether every word of its
// checksum sector matches the first 11 sectors.
BootRegion ReadBootRegion(const ImageBytesReader& read, std::int64_t offset) {
  BootRegion r;
  // Only 512 bytes are read at first, because the size of the whole region depends on the sector
  // shift they contain.
  if (read(offset, r.Sector.data(), r.Sector.size()) != std::int64_t(r.Sector.size())) return r;
  r.Geometry = ParseExfatBootSector(r.Sector);
  if (!r.Geometry) return r;
  const std::size_t sectorSize = r.Geometry->SectorSize();
  std::vector<std::uint8_t> region(sectorSize * std::size_t(boot::RegionSectors));
  // A region cut short here keeps its geometry with ChecksumValid false, so it still counts as
  // exFAT.
  if (read(offset, region.data(), region.size()) != std::int64_t(region.size())) return r;
  const std::uint32_t sum = ExfatBootChecksum(region.data(), sectorSize);
  const std::uint8_t* stored = region.data() + sectorSize * std::size_t(boot::ChecksumSector);
  r.ChecksumValid = true;
  // The sum fills the whole checksum sector, 128 times in 512 bytes; one differing word makes the
  // region invalid.
  for (std::size_t i = 0; i < sectorSize; i += 4) r.ChecksumValid = r.ChecksumValid && LE32(stored + i) == sum;
  return r;
}

// The backup region lies 12 sectors on, in the sector size it gives itself; each
// possible size is tried.
BootRegion ReadBackupRegion(const ImageBytesReader& read, std::int64_t offset) {
  for (std::uint8_t shift = boot::MinSectorShift; shift <= boot::MaxSectorShift; ++shift) {
    // The places tried are 6144, 12288, 24576 and 49152 bytes past offset.
    BootRegion r = ReadBootRegion(read, offset + (boot::BackupRegion << shift));
    // A boot sector counts only at the distance its own sector size gives; one with 4096-byte
    // sectors found at 6144 is passed over. The checksum is left for the caller to judge.
    if (r.Geometry && r.Geometry->SectorShift == shift) return r;
  }
  return {};
}

}  // namespace

std::string ProbeExfat(const ImageBytesReader& read, std::int64_t offset) {
  // Geometry alone decides, as in TakeUpBootRegion, so a volume with a wrong checksum is still
  // recognised and can be opened with its damage reported.
  if (ReadBootRegion(read, offset).Geometry || ReadBackupRegion(read, offset).Geometry) return "exFAT";
  return {};
}

velDiskImageExfat::velDiskImageExfat() { ResetExfatFields(); }

void RegisterExfatReader() {
  RegisterReader(FileSystemExfat, [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageExfat>()); });
  RegisterContentProbe(FileSystemExfat, ProbeExfat);
}

// Shared by the constructor, Clear and Open. A per-volume field added to the class needs its reset
// here too, or its value may carry over from the image opened before.
void velDiskImageExfat::ResetExfatFields() {
  BootSector.fill(0);
  Geometry = {};
  BackupBootUsed = BootChecksumValid = false;
  ClusterCount = SerialNumber = 0;
  Revision = VolumeFlags = 0;
  PercentInUse = 0;
  VolumeGuid.reset();
  Fat = {};
  Bitmap = {};
  ClearProblemsOf(kExfatPart);
  m_bitmapTable = m_upcaseTable = {};
  m_folderClusters.clear();
  m_holdsFileSystem = false;
  m_walk.Clear();
}

void velDiskImageExfat::Clear() {
  velDiskImage::Clear();
  ResetExfatFields();
}

std::string velDiskImageExfat::GetFileSystemName() { return FileSystemName; }

std::vector<NameView> velDiskImageExfat::NameViews() const { return {{"exfat", "&exFAT", true, false}}; }

std::string velDiskImageExfat::CurrentNameView() const { return "exfat"; }

bool velDiskImageExfat::SelectNameView(std::string_view id) { return id == "exfat"; }

bool velDiskImageExfat::HoldsFileSystem() const { return m_holdsFileSystem; }

std::string velDiskImageExfat::ProbeFileSystemAt(std::int64_t offset) {
  // offset is passed on as given; DataOffset is not added.
  return ProbeExfat([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, offset);
}

// Copies the geometry into the fields the rest of the class uses. ClusterCount becomes the usable
// count, which bounds the FAT, the bitmap count and every heap check. The result is true in all
// cases, so TakeUpBootRegion can return it directly.
bool velDiskImageExfat::TakeUpGeometry(const ExfatBootSector& b, const ExfatGeometry& g) {
  BootSector = b;
  Geometry = g;
  ClusterCount = g.UsableClusters;
  if (g.UsableClusters < g.ClusterCount)
    AddProblem(
        "the boot sector", kExfatPart,
        "claims " + std::to_string(g.ClusterCount) + " clusters; the volume holds " + std::to_string(g.UsableClusters));
  SerialNumber = ReadLE32<boot::SerialNumber>(b);
  Revision = ReadLE16<boot::Revision>(b);
  VolumeFlags = ReadLE16<boot::VolumeFlags>(b);
  PercentInUse = ReadU8<boot::PercentInUse>(b);
  SectorSize = g.SectorSize();
  SectorStride = SectorSize;
  SectorsPerBlock = 1u << g.ClusterShift;
  // The cap keeps the volume's size in bytes within a signed 64-bit number: with 512-byte sectors,
  // at most 2^54 - 1 sectors.
  SectorCount = std::int64_t(std::min<std::uint64_t>(g.VolumeLength, std::uint64_t(INT64_MAX) >> g.SectorShift));
  FileSystemName = "exFAT";
  MediaKind = DriveHardDisk;
  return true;
}

// Order of preference: the main region with a valid checksum, then the backup if its checksum is
// valid or the main has no geometry, then the main region despite its checksum.
bool velDiskImageExfat::TakeUpBootRegion() {
  const ImageBytesReader read = [this](std::int64_t at, void* out, std::size_t size) {
    return ReadFileAt(at, out, size);
  };
  const BootRegion main = ReadBootRegion(read, DataOffset);
  if (main.Geometry && main.ChecksumValid) {
    BootChecksumValid = true;
    return TakeUpGeometry(main.Sector, *main.Geometry);
  }
  const BootRegion backup = ReadBackupRegion(read, DataOffset);
  // If both regions have a geometry but neither checksum holds, the backup is no better than the
  // main one, and the main one is used.
  if (backup.Geometry && (backup.ChecksumValid || !main.Geometry)) {
    BackupBootUsed = true;
    BootChecksumValid = backup.ChecksumValid;
    if (main.Geometry)
      AddProblem("the boot region's checksum", kExfatPart, "is wrong; the backup boot region is used");
    else
      AddProblem("the boot sector", kExfatPart, "is damaged; the backup boot region is used");
    if (!backup.ChecksumValid) AddProblem("the backup boot region's checksum", kExfatPart, "is wrong too");
    return TakeUpGeometry(backup.Sector, *backup.Geometry);
  }
  if (!main.Geometry) return false;
  AddProblem("the boot region's checksum", kExfatPart, "is wrong");
  return TakeUpGeometry(main.Sector, *main.Geometry);
}

void velDiskImageExfat::Open(const std::string& fileName) {
  ResetExfatFields();
  NoFileSystem = RootUnreadable = false;
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  if (!TakeUpBootRegion()) {
    // The image stays open without a file system; m_holdsFileSystem is still false, so
    // IsBlockReadable refuses every cluster.
    NoFileSystem = true;
    return;
  }
  // Set before LoadVolume, since IsBlockReadable answers false until then.
  m_holdsFileSystem = true;
  // The first callback fills the FAT, the second gives up both in-memory tables.
  LoadVolume([this] { ReadFat(); },
             [this] {
               Fat = {};
               Bitmap = {};
             });
  // The volume's own structures count for the root too (also when its tables
  // could not be held and no tree was checked).
  if (!ProblemsOf(kExfatPart).empty()) {
    Root->Damaged = true;
    Root->DamageFlags |= DamageFolder;
  }
}

void velDiskImageExfat::ReadFat() {
  Fat = {};
  // With TexFAT's two FATs, the volume flags say which one is in use.
  std::uint64_t fatSector = Geometry.FatOffset;
  if (Geometry.FatCount == 2 && (VolumeFlags & boot::ActiveFat)) fatSector += Geometry.FatLength;
  const std::int64_t fatOffset = DataOffset + std::int64_t(fatSector << Geometry.SectorShift);
  // Entries for every usable cluster, as far as the file holds them.
  const std::int64_t wanted = std::int64_t(ClusterCount) + fat::FirstCluster;
  // A FAT that starts past the end of the file would give a negative count; it becomes 0, which
  // leaves Fat empty and makes NextCluster return -1 for every cluster.
  const std::int64_t inFile = std::max<std::int64_t>(0, (FileSize - fatOffset) / std::int64_t(fat::EntrySize));
  // wanted includes the two entries that belong to no cluster, so Fat is indexed by cluster number
  // directly.
  const std::int64_t entries = std::min(wanted, inFile);
  if (entries < wanted) AddProblem("the FAT", kExfatPart, "lies partly past the end of the file");
  Fat.resize(std::size_t(entries));
  // 262144 entries are 1 MiB per read, which bounds the raw buffer however large the FAT is.
  constexpr std::int64_t kChunkEntries = 1 << 18;
  std::vector<std::uint8_t> chunk(std::size_t(kChunkEntries) * fat::EntrySize);
  for (std::int64_t first = 0; first < entries; first += kChunkEntries) {
    const std::int64_t count = std::min(kChunkEntries, entries - first);
    const std::size_t bytes = std::size_t(count) * fat::EntrySize;
    // Without the fill, a failed read could leave the previous chunk's entries in the buffer. Zero
    // is no heap cluster, so NextCluster breaks the chain there instead of following wrong links.
    if (ReadFileAt(fatOffset + first * std::int64_t(fat::EntrySize), chunk.data(), bytes) < 0)
      std::fill(chunk.begin(), chunk.end(), 0);
    for (std::int64_t k = 0; k < count; ++k)
      Fat[std::size_t(first + k)] = LE32(chunk.data() + std::size_t(k) * fat::EntrySize);
  }
}

bool velDiskImageExfat::IsHeapCluster(std::int64_t cluster) const {
  // With 100 clusters the valid numbers are 2 to 101. The 64-bit sum cannot wrap.
  return cluster >= fat::FirstCluster && cluster < std::int64_t(ClusterCount) + fat::FirstCluster;
}

std::int64_t velDiskImageExfat::NextCluster(std::int64_t cluster) const {
  // Fat can be shorter than the heap when the file is cut off, so the heap check alone does not
  // protect the index.
  if (!IsHeapCluster(cluster) || cluster >= std::int64_t(Fat.size())) return -1;
  const std::uint32_t value = Fat[std::size_t(cluster)];
  // Returned as the positive number 4294967295, which stays distinct from -1 in 64 bits; callers
  // must test for it before using the result as a cluster.
  if (value == fat::EndOfChain) return value;
  return IsHeapCluster(value) ? std::int64_t(value) : -1;
}

// Does not check the number; IsBlockReadable does. With the heap at sector 4096 of 512 bytes and
// 4096-byte clusters, cluster 5 lies at DataOffset + 2097152 + 3 * 4096.
std::int64_t velDiskImageExfat::BlockOffset(std::int64_t cluster) {
  return DataOffset + (std::int64_t(Geometry.HeapOffset) << Geometry.SectorShift) +
         (cluster - fat::FirstCluster) * ClusterSize();
}

bool velDiskImageExfat::IsBlockReadable(std::int64_t cluster) {
  if (!m_holdsFileSystem || !IsHeapCluster(cluster)) return false;
  const std::int64_t offset = BlockOffset(cluster);
  // Tests only where the cluster starts; the last one may still run past the end of the file.
  return offset > 0 && offset < FileSize;
}

// With 10 clusters the bitmap needs 2 bytes. If the second is 0xFF, its 8 bits are counted first,
// then the 6 left after shifting out the 2 real ones are subtracted.
std::int64_t velDiskImageExfat::CountUsedClusters() const {
  std::int64_t used = 0;
  // A short bitmap is counted as far as it goes, and an empty one gives 0; bytes beyond the last
  // cluster's are ignored.
  const std::size_t bytes = std::min<std::size_t>(Bitmap.size(), (std::size_t(ClusterCount) + 7) / 8);
  for (std::size_t i = 0; i < bytes; ++i) used += __builtin_popcount(Bitmap[i]);
  // Bits past the last cluster in the bitmap's last byte are not clusters.
  if (bytes == (std::size_t(ClusterCount) + 7) / 8 && ClusterCount % 8 != 0)
    used -= __builtin_popcount(Bitmap[bytes - 1] >> (ClusterCount % 8));
  return used;
}

}  // namespace vel
