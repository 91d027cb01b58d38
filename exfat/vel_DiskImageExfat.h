#pragma once
// exFAT volumes: the boot region and its checksum (with the backup region as a
// fallback), the 32-bit FAT and the allocation bitmap held in memory, the folder
// tree of entry sets and file data along cluster chains or contiguous runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ClusterWalk.h"
#include "exfat/ExfatLayout.h"
#include "image/PartitionTable.h"
#include "image/vel_DiskImage.h"

namespace vel {

using ExfatBootSector = std::array<std::uint8_t, exfat::boot::Size>;

// The geometry a boot sector gives, checked against itself (not yet against a file).
struct ExfatGeometry {
  std::uint8_t SectorShift = 0;
  std::uint8_t ClusterShift = 0;   // sectors per cluster, as a shift
  std::uint64_t VolumeLength = 0;  // sectors
  std::uint32_t FatOffset = 0;     // sectors
  std::uint32_t FatLength = 0;     // sectors
  std::uint32_t HeapOffset = 0;    // sectors
  std::uint32_t ClusterCount = 0;  // as stored
  std::uint32_t RootCluster = 0;
  std::uint8_t FatCount = 0;
  // The clusters the volume and the FAT have room for; less than ClusterCount
  // when the boot sector claims more.
  std::uint32_t UsableClusters = 0;
  std::uint32_t SectorSize() const { return 1u << SectorShift; }
  std::uint64_t ClusterSize() const { return std::uint64_t(1) << (SectorShift + ClusterShift); }
};

// The boot sector's geometry, or none when it is not one of an exFAT volume (wrong
// name, non-zero must-be-zero field, shifts or offsets outside their limits).
std::optional<ExfatGeometry> ParseExfatBootSector(const ExfatBootSector& boot);
// The checksum of a boot region's first 11 sectors (volume flags and percent in
// use left out), as the checksum sector repeats it.
std::uint32_t ExfatBootChecksum(const std::uint8_t* region, std::size_t sectorSize);
// The 16-bit checksum of an entry set (its set checksum field left out).
std::uint16_t ExfatSetChecksum(const std::uint8_t* entries, std::size_t count);
// "exFAT" when an exFAT boot region (main or backup) lies at offset, else "".
std::string ProbeExfat(const ImageBytesReader& read, std::int64_t offset);

// The part of the image that exFAT's volume problems belong to; any of them marks
// the root damaged.
inline constexpr const char* kExfatPart = "exFAT";

class velDiskImageExfat : public velDiskImage {
public:
  velDiskImageExfat();

  ExfatBootSector BootSector{};  // of the region in use
  ExfatGeometry Geometry;
  bool BackupBootUsed = false;
  bool BootChecksumValid = false;
  std::uint32_t ClusterCount = 0;  // clusters in use by this reader: the usable ones
  std::uint32_t SerialNumber = 0;
  std::uint16_t Revision = 0;
  std::uint16_t VolumeFlags = 0;
  std::uint8_t PercentInUse = 0;
  std::optional<std::array<std::uint8_t, exfat::guid::Width>> VolumeGuid;
  std::vector<std::uint32_t> Fat;    // the FAT in use, one entry per cluster number
  std::vector<std::uint8_t> Bitmap;  // the allocation bitmap, cluster 2 in bit 0

  void Clear() override;
  void Open(const std::string& fileName) override;
  bool HoldsFileSystem() const override;
  std::string ProbeFileSystemAt(std::int64_t offset) override;
  bool IsBlockReadable(std::int64_t cluster) override;
  std::int64_t BlockOffset(std::int64_t cluster) override;
  std::string GetFileSystemName() override;
  void LoadRoot() override;
  void LoadFolder(velDiskImageFile& folder) override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  // "exfat": one name form.
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;

  std::int64_t ClusterSize() const { return std::int64_t(Geometry.ClusterSize()); }
  // The FAT entry of cluster, or -1 when it names no next cluster of the heap (bad
  // mark, a number outside the heap, or cluster outside the table). End of chain
  // gives exfat::fat::EndOfChain.
  std::int64_t NextCluster(std::int64_t cluster) const;
  bool IsHeapCluster(std::int64_t cluster) const;
  // Clusters marked in use by the allocation bitmap.
  std::int64_t CountUsedClusters() const;
  // Bytes of the entry's data as the image stores them; ValidDataLength and the
  // contiguous flag of its stream extension.
  struct StreamInfo {
    std::uint64_t DataLength = 0;
    std::uint64_t ValidLength = 0;
    bool NoFatChain = false;
    bool ValidLengthDamaged = false;  // ValidDataLength claimed more than DataLength
  };
  StreamInfo StreamOf(const velDiskImageFile& entry) const;

  // The boot regions, the FATs, and every cluster of the heap by what uses it:
  // the allocation bitmap, the up-case table, each folder and file, free space.
  bool ListAreas(const AreaSink& add) override;
  // The "exfat" group of info, and the rows of the properties window
  // (ExfatProperties.cpp).
  TFacts Facts() const override;

private:
  void ResetExfatFields();
  // Reads the main boot region at DataOffset, else the backup one; false when
  // neither is that of an exFAT volume.
  bool TakeUpBootRegion();
  bool TakeUpGeometry(const ExfatBootSector& boot, const ExfatGeometry& g);
  void ReadFat();
  // The bytes of a cluster run of length bytes from first (a chain, or contiguous),
  // cut at maxBytes; false when the chain breaks or leaves the file first.
  bool ReadAllocation(std::uint32_t first, std::uint64_t length, bool contiguous, std::vector<std::uint8_t>& out,
                      std::vector<std::int64_t>* clusterOffsets, std::uint64_t maxBytes);
  void LoadFolderAt(velDiskImageFile& folder, int depth);
  // Returns why the folder could not be read whole, or "" when it could.
  std::string_view GatherFolder(velDiskImageFile& folder, std::vector<std::uint8_t>& bytes,
                                std::vector<std::int64_t>& clusterOffsets);
  // The root's own entries: allocation bitmap, up-case table, label, GUID.
  void TakeRootEntry(const std::uint8_t* entry);
  void ReadBitmap(const std::uint8_t* entry);
  void CheckUpcaseTable(const std::uint8_t* entry);
  // A file entry set at position of bytes; the entries it takes (1 when it is
  // damaged, so the walk resumes at the next entry).
  std::size_t TakeFileSet(velDiskImageFile& folder, const std::vector<std::uint8_t>& bytes, std::size_t position,
                          std::uint32_t recordOffset);
  // Marks of the chain walk in progress: a cluster met twice in one chain is a loop.
  void BeginWalk() const;
  bool SeenInWalk(std::int64_t cluster) const;
  bool WriteZeros(velOutputStream& stream, std::uint64_t bytes);
  // Calls run(first, count, dataStart) for each run of consecutive clusters of an
  // allocation of length bytes from first (a chain, or contiguous), in order,
  // within the heap and never twice over a cluster.
  void ForEachRun(std::uint32_t first, std::uint64_t length, bool contiguous,
                  const std::function<void(std::int64_t, std::int64_t, std::uint64_t)>& run) const;

  // Where the root folder's allocation bitmap and up-case table lie.
  struct RootTable {
    std::uint32_t First = 0;
    std::uint64_t Length = 0;
  };
  RootTable m_bitmapTable, m_upcaseTable;

  // Entries with data or a damaged length; the others have none.
  EntryData<StreamInfo> m_streams{*this};
  std::vector<bool> m_folderClusters;  // clusters already read as some folder
  bool m_holdsFileSystem = false;
  mutable TClusterWalk m_walk;
};

// Makes the exFAT reader the one the detection hands exFAT volumes to.
void RegisterExfatReader();

}  // namespace vel
