// Boot sector recognition, volume geometry, the allocation table and cluster
// arithmetic of FAT volumes.
#include "fat/vel_DiskImageFAT.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {
namespace {

using BootBytes = std::array<std::uint8_t, bpb::Size>;

TDriveKind MediaKindOf(std::uint8_t media) {
  switch (media) {
    case 0xF0:
    case 0xF9: return DriveFloppy35;
    case 0xFC:
    case 0xFD:
    case 0xFE:
    case 0xFF: return DriveFloppy525;
    case 0xF8: return DriveHardDisk;
    default: return DriveNone;
  }
}

// A text field of the boot sector (type text, label) as UTF-8; the label is cut at
// a zero byte, which some formatters leave instead of blanks.
std::string BootText(std::string_view bytes) {
  if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  return OemToUtf8(bytes);
}

// Sector sizes that FAT writers use; anything else is not a FAT boot sector.
bool IsUsableSectorSize(std::uint32_t size) { return size >= 128 && size <= 32768 && (size & (size - 1)) == 0; }

}  // namespace

const char* FatKindName(FatKind kind) {
  switch (kind) {
    case FatKind::Fat12: return "FAT12";
    case FatKind::Fat16: return "FAT16";
    case FatKind::Fat32: return "FAT32";
    case FatKind::None: break;
  }
  return "none";
}

velDiskImageFAT::velDiskImageFAT() { ResetFatFields(); }

void RegisterFatReader() {
  RegisterReader(FileSystemFat, [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageFAT>()); });
  RegisterContentProbe(FileSystemFat, ProbeFat);
}

void velDiskImageFAT::ResetFatFields() {
  Fat.clear();
  Fat.shrink_to_fit();
  FatType = FatKind::None;
  BootSector.fill(0);
  Fat32BootSectors.fill(0);
  RootEntryCount = FatCount = SectorsPerFat = ReservedSectors = 0;
  ClusterBase = 0;
  m_rootCluster = 0;
  m_folderClusters.clear();
  m_walk.Clear();
  ClearProblemsOf(kFatPart);
}

void velDiskImageFAT::Clear() {
  velDiskImage::Clear();
  ResetFatFields();
}

std::string velDiskImageFAT::GetFileSystemName() { return FileSystemName; }

std::vector<NameView> velDiskImageFAT::NameViews() const {
  return {{"fat-long", "&FAT (long names)", true, false}, {"fat-short", "FAT (&short names)", true, true}};
}

std::string velDiskImageFAT::CurrentNameView() const { return m_shortNames ? "fat-short" : "fat-long"; }

bool velDiskImageFAT::SelectNameView(std::string_view id) {
  if (id != "fat-long" && id != "fat-short") return false;
  m_shortNames = id == "fat-short";
  return true;
}

bool velDiskImageFAT::RecogniseFat1216(const BootBytes& boot) {
  BootSector = boot;
  MediaKind = MediaKindOf(ReadU8<bpb::Media>(boot));
  const std::string_view type = ReadChars<bpb::TypeText, bpb::TypeWidth>(boot);
  if (type.starts_with("FAT12"))
    FatType = FatKind::Fat12;
  else if (type.starts_with("FAT16"))
    FatType = FatKind::Fat16;
  else if (type.starts_with("FAT32"))
    FatType = FatKind::Fat32;
  else if (MediaKind == DriveFloppy35 || MediaKind == DriveFloppy525)
    FatType = FatKind::Fat12;
  else if (MediaKind == DriveHardDisk)
    FatType = FatKind::Fat16;
  else
    FatType = FatKind::None;
  FileSystemName = BootText(type);
  const std::uint32_t total32 = ReadLE32<bpb::TotalSectors32>(boot);
  SectorCount = ReadU8<bpb::ExtSignature>(boot) == bpb::ExtendedSignature && total32 != 0
                    ? total32
                    : ReadLE16<bpb::TotalSectors16>(boot);
  SectorSize = ReadLE16<bpb::BytesPerSector>(boot);
  SectorsPerBlock = ReadU8<bpb::SectorsPerCluster>(boot);
  VolumeLabel = BootText(ReadChars<bpb::VolumeLabel, bpb::LabelWidth>(boot));
  FatCount = ReadU8<bpb::FatCount>(boot);
  SectorsPerFat = ReadLE16<bpb::SectorsPerFat16>(boot);
  ReservedSectors = ReadLE16<bpb::ReservedSectors>(boot);
  RootEntryCount = ReadLE16<bpb::RootEntries>(boot);
  // The data area starts at the sector after the root directory, cluster 2 first.
  const std::int64_t rootStart = (std::int64_t(FatCount) * SectorsPerFat + ReservedSectors) * SectorSize;
  ClusterBase = rootStart + RootRegionSectors() * std::int64_t(SectorSize) - 2 * ClusterSize();
  return true;
}

bool velDiskImageFAT::RecogniseFat32(const BootBytes& boot, const ImageBytesReader& read) {
  if (ReadU8<bpb::Jump>(boot) != bpb::JumpOpcode || ReadChars<bpb::TypeText32, 3>(boot) != "FAT") return false;
  std::memcpy(Fat32BootSectors.data(), boot.data(), boot.size());
  SectorSize = ReadLE16<bpb::BytesPerSector>(boot);
  if (ReadChars<bpb::TypeText32, 5>(boot) != "FAT32" || ReadU8<bpb::Media>(boot) != bpb::HardDiskMedia ||
      ReadU8<bpb::ExtSignature32>(boot) != bpb::ExtendedSignature ||
      ReadLE32<bpb::BootSignature32>(boot) != bpb::BootSignatureValue || !IsUsableSectorSize(SectorSize))
    return false;
  // FSInfo lies in the sector that the boot sector names, counted in the volume's own
  // sector size; mkfs.fat and mformat leave the sector after it zero, so only FSInfo
  // itself is checked.
  const std::int64_t fsInfoOffset = DataOffset + std::int64_t(ReadLE16<bpb::FsInfoSector>(boot)) * SectorSize;
  read(fsInfoOffset, Fat32BootSectors.data() + bpb::Size, bpb::Size);
  read(fsInfoOffset + SectorSize, Fat32BootSectors.data() + 2 * bpb::Size, bpb::Size);
  const ByteView info(Fat32BootSectors.data() + bpb::Size, bpb::Size);
  if (info.Chars(fsinfo::LeadSignature, 4) != "RRaA" || info.Chars(fsinfo::StructSignature, 4) != "rrAa" ||
      info.LE32At(fsinfo::TrailSignature) != bpb::BootSignatureValue)
    return false;
  FatType = FatKind::Fat32;
  MediaKind = DriveHardDisk;
  FileSystemName = BootText(ReadChars<bpb::TypeText32, bpb::TypeWidth>(boot));
  // Small volumes keep the total in the 16-bit field, as on FAT12/16.
  SectorCount = ReadLE32<bpb::TotalSectors32>(boot);
  if (SectorCount == 0) SectorCount = ReadLE16<bpb::TotalSectors16>(boot);
  SectorsPerBlock = ReadU8<bpb::SectorsPerCluster>(boot);
  VolumeLabel = BootText(ReadChars<bpb::VolumeLabel32, bpb::LabelWidth>(boot));
  FatCount = ReadU8<bpb::FatCount>(boot);
  SectorsPerFat = ReadLE32<bpb::SectorsPerFat32>(boot);
  ReservedSectors = ReadLE16<bpb::ReservedSectors>(boot);
  RootEntryCount = ReadLE16<bpb::RootEntries>(boot);
  m_rootCluster = ReadLE32<bpb::RootCluster>(boot);
  ClusterBase =
      (std::int64_t(FatCount) * SectorsPerFat + ReservedSectors - 2 * std::int64_t(SectorsPerBlock)) * SectorSize;
  return true;
}

bool velDiskImageFAT::TakeUpBootSector(const ImageBytesReader& read) {
  BootBytes boot{};
  read(DataOffset, boot.data(), boot.size());
  const std::string_view type = ReadChars<bpb::TypeText, 3>(boot);
  // A FAT32 boot sector has zero at byte 54 and 0x55 0xAA at 510 too, so the last
  // FAT12/16 rule also asks for a 16-bit FAT size, which FAT32 leaves at zero.
  const bool fat1216 =
      ReadU8<bpb::Jump>(boot) == bpb::JumpOpcode &&
      (type == "FAT" ||
       (ReadU8<bpb::Media>(boot) == bpb::FloppyMedia && ReadLE16<bpb::RootEntries>(boot) == bpb::FloppyRootEntries) ||
       (type[0] != 'F' && ReadU8<bpb::BootMark>(boot) == 0x55 && ReadU8<bpb::BootMark + 1>(boot) == 0xAA &&
        ReadLE16<bpb::SectorsPerFat16>(boot) != 0));
  const bool taken = fat1216 ? RecogniseFat1216(boot) : RecogniseFat32(boot, read);
  if (!taken || !IsUsableSectorSize(SectorSize) || SectorsPerBlock == 0) {
    FatType = FatKind::None;
    return false;
  }
  // Sectors lie back to back in a plain FAT image, whatever their size.
  SectorStride = SectorSize;
  return true;
}

bool velDiskImageFAT::HoldsFileSystem() const { return FatType != FatKind::None; }

std::string ProbeFat(const ImageBytesReader& read, std::int64_t offset) {
  velDiskImageFAT probe;
  probe.DataOffset = offset;
  if (!probe.TakeUpBootSector(read)) return {};
  return FatKindName(probe.FatType);
}

std::string velDiskImageFAT::ProbeFileSystemAt(std::int64_t offset) {
  return ProbeFat([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, offset);
}

void velDiskImageFAT::Open(const std::string& fileName) {
  ResetFatFields();
  NoFileSystem = RootUnreadable = false;
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  if (!TakeUpBootSector([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); })) {
    NoFileSystem = true;  // not taken up: open, no files, no loading events
    return;
  }

  LoadVolume([this] { ReadFat(); }, [this] { ResetFatFields(); });
}

std::int64_t velDiskImageFAT::RootRegionSectors() const {
  if (SectorSize == 0) return 0;
  return (std::int64_t(RootEntryCount) * std::int64_t(dirent::Size) + SectorSize - 1) / SectorSize;
}

void velDiskImageFAT::ReadFat() {
  Fat.clear();
  if (FatType == FatKind::None || SectorSize == 0 || SectorsPerBlock == 0) return;
  const std::int64_t fatBytes = std::int64_t(SectorsPerFat) * SectorSize;
  // Only the sectors that lie inside the volume and the file are read.
  const std::int64_t fatOffset = SectorOffset(ReservedSectors);
  std::int64_t sectors =
      std::min<std::int64_t>(SectorsPerFat, std::max<std::int64_t>(0, SectorCount - ReservedSectors));
  sectors = std::min(sectors, std::max<std::int64_t>(0, (FileSize - fatOffset) / SectorSize));
  const std::int64_t readable = sectors * SectorSize;
  // The table holds no more entries than the volume has clusters (counting every
  // sector of the volume, so the two reserved entries are covered), whatever size
  // the boot sector gives the FAT.
  const std::int64_t clusters = std::min<std::int64_t>(SectorCount / SectorsPerBlock, kFat32MaxClusters + 2);
  // Entries come in units: two 12-bit entries in three bytes, one 16- or 32-bit entry.
  const std::int64_t unitBytes = FatType == FatKind::Fat12 ? 3 : FatType == FatKind::Fat16 ? 2 : 4;
  const std::int64_t unitEntries = FatType == FatKind::Fat12 ? 2 : 1;
  const std::int64_t entries = std::max<std::int64_t>(
      0,
      std::min({fatBytes * unitEntries / unitBytes, clusters, (readable * unitEntries + unitBytes - 1) / unitBytes}));
  try {
    Fat.resize(std::size_t(entries));
  } catch (const std::bad_alloc&) {
    Fat.clear();
    RootUnreadable = true;
    MarkDamaged(*Root, DamageFolder, "the FAT is too large to hold in memory");
    return;
  }
  if (sectors < SectorsPerFat)
    AddProblem("the first FAT", kFatPart, "lies partly past the end of the volume or the file");
  // Decoded a bounded chunk at a time, no larger than the table: a floppy's
  // 4.5 KiB would otherwise cost a 768 KiB buffer.
  const std::int64_t chunkUnits = std::min<std::int64_t>(1 << 18, (entries + unitEntries - 1) / unitEntries);
  std::vector<std::uint8_t> chunk(std::size_t(chunkUnits * unitBytes));
  for (std::int64_t firstEntry = 0; firstEntry < entries; firstEntry += chunkUnits * unitEntries) {
    const std::int64_t offset = firstEntry / unitEntries * unitBytes;
    const std::int64_t want = std::clamp<std::int64_t>(readable - offset, 0, std::int64_t(chunk.size()));
    std::fill(chunk.begin() + want, chunk.end(), 0);
    if (want > 0 && ReadFileAt(fatOffset + offset, chunk.data(), std::size_t(want)) < 0)
      std::fill(chunk.begin(), chunk.end(), 0);
    const std::int64_t lastEntry = std::min(entries, firstEntry + chunkUnits * unitEntries);
    for (std::int64_t k = firstEntry; k < lastEntry; ++k) Fat[std::size_t(k)] = DecodeFatEntry(chunk, k - firstEntry);
  }
}

// Entry k of a chunk of the table that starts at a whole unit.
std::uint32_t velDiskImageFAT::DecodeFatEntry(const std::vector<std::uint8_t>& chunk, std::int64_t k) const {
  const std::uint8_t* b = chunk.data();
  switch (FatType) {
    case FatKind::Fat12: {
      // Two 12-bit entries in three bytes b0 b1 b2: b0 + (b1 & 0x0F) << 8, then
      // (b1 >> 4) + b2 << 4.
      const std::size_t at = std::size_t(k / 2) * 3;
      return k % 2 == 0 ? b[at] | ((b[at + 1] & 0x0F) << 8) : (b[at + 1] >> 4) | (b[at + 2] << 4);
    }
    case FatKind::Fat16: return LE16(b + 2 * k);
    case FatKind::Fat32: return LE32(b + 4 * k);  // all 32 bits stay; the top four are not masked
    case FatKind::None: break;
  }
  return 0;
}

std::int64_t velDiskImageFAT::NextCluster(std::int64_t cluster) const {
  if (cluster < 0 || cluster >= std::int64_t(Fat.size())) return -1;
  return Fat[std::size_t(cluster)];
}

bool velDiskImageFAT::IsEndOfChain(std::int64_t value) const {
  const std::uint32_t v = std::uint32_t(value);
  switch (FatType) {
    case FatKind::Fat12: return v >= 0xFF8 && v <= 0xFFF;
    case FatKind::Fat16: return v >= 0xFFF8 && v <= 0xFFFF;
    case FatKind::Fat32: return v >= 0x0FFFFFF8 && v <= 0x0FFFFFFF;
    case FatKind::None: break;
  }
  return false;
}

std::int64_t velDiskImageFAT::CountUsedClusters() const {
  if (Fat.size() < 3) return 0;
  return std::count_if(Fat.begin() + 2, Fat.end(), [](std::uint32_t v) { return v != 0; });
}

std::int64_t velDiskImageFAT::BlockOffset(std::int64_t cluster) {
  if (cluster == 0) return DataOffset + (std::int64_t(FatCount) * SectorsPerFat + ReservedSectors) * SectorSize;
  return DataOffset + ClusterBase + cluster * ClusterSize();
}

bool velDiskImageFAT::IsBlockReadable(std::int64_t cluster) {
  if (cluster < 0 || cluster > std::int64_t(Fat.size())) return false;
  const std::int64_t offset = BlockOffset(cluster);
  return offset > 0 && offset <= FileSize;
}

}  // namespace vel
