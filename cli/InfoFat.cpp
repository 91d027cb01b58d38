/*
 * Adds the FAT part of the image properties, for an image of the FAT class only. The values that
 * need a read or a count are worked out once, then used by the JSON object, the text lines or
 * both, depending on which pointers are set.
 */
#include <string>

#include "cli/FileSystemInfo.h"
#include "common/ByteReader.h"
#include "fat/FatProperties.h"
#include "fat/vel_DiskImageFAT.h"

namespace vel::cli {

void AddFatInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  auto* fat = dynamic_cast<velDiskImageFAT*>(&image);
  if (!fat) return;
  const bool fat32 = fat->FatType == FatKind::Fat32;
  const std::uint8_t media = FatMediaByte(*fat);
  // Only FAT32 has its root folder in a cluster chain named by the boot sector. For the other
  // types the value stays 0, which JSON writes as it is and the text form leaves out.
  const std::int64_t rootCluster = fat32 ? ReadLE32<bpb::RootCluster>(fat->Fat32BootSectors) : 0;
  const std::int64_t used = fat->CountUsedClusters();
  // The size of the table held in memory, which is not a count of clusters in use.
  const std::int64_t entries = std::int64_t(fat->Fat.size());
  if (json) {
    json->BeginObject("fat")
        .String("fat_type", FatKindName(fat->FatType))
        .Int("bytes_per_sector", fat->SectorSize)
        .Int("sectors_per_cluster", fat->SectorsPerBlock)
        .Int("reserved_sectors", fat->ReservedSectors)
        .Int("fat_count", fat->FatCount)
        .Int("root_entry_count", fat->RootEntryCount)
        .Int("sectors_per_fat", fat->SectorsPerFat)
        .Int("media_descriptor", media)
        .Int("total_sectors", fat->SectorCount)
        .Int("root_cluster", rootCluster)
        .Int("cluster_size", fat->ClusterSize())
        .Int("root_offset", fat->BlockOffset(0))
        .Int("cluster_base", fat->ClusterBase)
        .Int("fat_entries", entries)
        .Int("used_clusters", used)
        .EndObject();
  }
  if (lines) {
    lines->emplace_back("FAT type", FatKindName(fat->FatType));
    lines->emplace_back("Bytes per sector", std::to_string(fat->SectorSize));
    lines->emplace_back("Sectors per cluster", std::to_string(fat->SectorsPerBlock));
    lines->emplace_back("Reserved sectors", std::to_string(fat->ReservedSectors));
    lines->emplace_back("Number of FATs", std::to_string(fat->FatCount));
    lines->emplace_back("Root entries", std::to_string(fat->RootEntryCount));
    lines->emplace_back("Sectors per FAT", std::to_string(fat->SectorsPerFat));
    // to_string widens the byte to an int, so 0xF8 is printed as the number 248 and not as a
    // character.
    lines->emplace_back("Media descriptor", std::to_string(media));
    if (fat32) lines->emplace_back("Root cluster", std::to_string(rootCluster));
    lines->emplace_back("FAT entries", std::to_string(entries));
    lines->emplace_back("Used clusters", std::to_string(used));
  }
}

}  // namespace vel::cli
