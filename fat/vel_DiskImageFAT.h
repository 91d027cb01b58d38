#pragma once
// FAT12, FAT16 and FAT32 volumes: boot sector recognition, geometry, the allocation
// table held in memory, the folder tree and file data along cluster chains.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ClusterWalk.h"
#include "fat/FatLayout.h"
#include "image/vel_DiskImage.h"

namespace vel {

enum class FatKind : std::uint8_t { None = 0, Fat12 = 1, Fat16 = 2, Fat32 = 3 };
// "FAT12", "FAT16", "FAT32" or "none".
const char* FatKindName(FatKind kind);

// The part of the image that FAT's volume problems belong to.
inline constexpr const char* kFatPart = "FAT";

class velDiskImageFAT : public velDiskImage {
public:
  velDiskImageFAT();

  std::vector<std::uint32_t> Fat;  // the first FAT, one decoded number per entry
  FatKind FatType = FatKind::None;
  std::array<std::uint8_t, bpb::Size> BootSector{};  // FAT12/16 only
  // FAT32 only: the boot sector, the FSInfo sector and the sector after it, 512
  // bytes of each.
  std::array<std::uint8_t, 3 * bpb::Size> Fat32BootSectors{};
  std::uint32_t RootEntryCount = 0;
  std::uint32_t FatCount = 0;
  std::uint32_t SectorsPerFat = 0;
  std::uint32_t ReservedSectors = 0;
  // Offset from sector 0 of cluster number 0, so cluster n ≥ 2 starts at
  // DataOffset + ClusterBase + n × cluster size.
  std::int64_t ClusterBase = 0;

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
  // "fat-long" and "fat-short": one tree, shown by long or by short names.
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;

  bool ListAreas(const AreaSink& add) override;
  // The "fat" group of info: geometry, the FAT, clusters in use (FatProperties.cpp).
  TFacts Facts() const override;

  void ReadFat();
  // The FAT entry of cluster, or -1 when the table has no entry for it.
  std::int64_t NextCluster(std::int64_t cluster) const;
  bool IsEndOfChain(std::int64_t value) const;
  bool IsBadClusterMark(std::uint32_t value) const;
  std::int64_t CountUsedClusters() const;
  std::int64_t CountClusters(const velDiskImageFile& entry) const;
  std::int64_t ClusterSize() const { return std::int64_t(SectorsPerBlock) * SectorSize; }
  // Sectors of the FAT12/16 root directory region, a partly used sector counted whole.
  std::int64_t RootRegionSectors() const;

private:
  friend std::string ProbeFat(const ImageBytesReader& read, std::int64_t offset);
  // Reads the boot sector at DataOffset and takes its geometry; false when it is
  // not one of a FAT volume.
  bool TakeUpBootSector(const ImageBytesReader& read);
  bool RecogniseFat1216(const std::array<std::uint8_t, bpb::Size>& boot);
  bool RecogniseFat32(const std::array<std::uint8_t, bpb::Size>& boot, const ImageBytesReader& read);
  void ResetFatFields();
  std::uint32_t DecodeFatEntry(const std::vector<std::uint8_t>& chunk, std::int64_t k) const;
  // Gathers a folder's directory bytes; also the file offset of each cluster read.
  // Returns why the folder could not be read whole, or "" when it could.
  std::string_view GatherFolder(velDiskImageFile& folder, std::vector<std::uint8_t>& bytes,
                                std::vector<std::int64_t>& clusterOffsets);
  // The data area's part of ListAreas: every cluster, by what uses it.
  void ListClusterAreas(const AreaSink& add);
  bool CanDescendInto(const velDiskImageFile& folder, int depth) const;
  void LoadFolderAt(velDiskImageFile& folder, int depth);
  // Files one short-name record (with its long name, if any) under folder.
  void AddRecord(velDiskImageFile& folder, const std::uint8_t* record, const std::u16string* longName,
                 std::uint32_t recordOffset);

  // Clusters already read as part of some folder: a folder is never read twice, so
  // directory loops and cross-linked folders cannot make loading hang.
  std::vector<bool> m_folderClusters;
  std::uint32_t m_rootCluster = 0;
  // Marks of the chain walk in progress: a cluster met twice in one chain is a loop.
  void BeginWalk() const;
  bool SeenInWalk(std::int64_t cluster) const;
  mutable TClusterWalk m_walk;
  bool m_shortNames = false;
};

// "FAT12", "FAT16" or "FAT32" when a FAT boot sector lies at offset, else "".
std::string ProbeFat(const ImageBytesReader& read, std::int64_t offset);

// Makes the FAT reader the one the detection hands FAT images to, and its boot
// sector test one of the content probes.
void RegisterFatReader();

}  // namespace vel
