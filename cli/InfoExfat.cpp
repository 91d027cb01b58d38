#include <cstdio>
#include <string>

#include "cli/FileSystemInfo.h"
#include "exfat/vel_DiskImageExfat.h"

namespace vel::cli {
namespace {

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string GuidText(const std::array<std::uint8_t, exfat::guid::Width>& g) {
  std::string text;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += Hex(g[i], 2);
  }
  return text;
}

// "dirty, media failure", or "none".
std::string FlagsText(std::uint16_t flags) {
  std::string text;
  const auto add = [&](std::uint16_t bit, const char* name) {
    if (flags & bit) text += (text.empty() ? "" : ", ") + std::string(name);
  };
  add(exfat::boot::ActiveFat, "second FAT active");
  add(exfat::boot::VolumeDirty, "dirty");
  add(exfat::boot::MediaFailure, "media failure");
  add(exfat::boot::ClearToZero, "clear to zero");
  return text.empty() ? "none" : text;
}

}  // namespace

void AddExfatInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  auto* ex = dynamic_cast<velDiskImageExfat*>(&image);
  if (!ex) return;
  const ExfatGeometry& g = ex->Geometry;
  const std::string revision = std::to_string(ex->Revision >> 8) + "." + std::to_string(ex->Revision & 0xFF);
  const std::string guid = ex->VolumeGuid ? GuidText(*ex->VolumeGuid) : "";
  const std::int64_t used = ex->CountUsedClusters();
  if (json) {
    json->BeginObject("exfat")
        .Int("bytes_per_sector", ex->SectorSize)
        .Int("sectors_per_cluster", ex->SectorsPerBlock)
        .Int("cluster_size", ex->ClusterSize())
        .Int("volume_length", std::int64_t(g.VolumeLength))
        .Int("cluster_count", g.ClusterCount)
        .Int("usable_clusters", ex->ClusterCount)
        .Int("fat_offset", g.FatOffset)
        .Int("fat_length", g.FatLength)
        .Int("fat_count", g.FatCount)
        .Int("cluster_heap_offset", g.HeapOffset)
        .Int("root_cluster", g.RootCluster)
        .String("serial_number", Hex(ex->SerialNumber, 8))
        .String("revision", revision)
        .Int("volume_flags", ex->VolumeFlags)
        .Bool("dirty", (ex->VolumeFlags & exfat::boot::VolumeDirty) != 0)
        .Bool("media_failure", (ex->VolumeFlags & exfat::boot::MediaFailure) != 0)
        .Int("percent_in_use", ex->PercentInUse)
        .Int("used_clusters", used)
        .String("volume_guid", guid)
        .Bool("backup_boot_region_used", ex->BackupBootUsed)
        .Bool("boot_checksum_valid", ex->BootChecksumValid)
        .BeginArray("problems");
    for (const std::string& problem : ex->Problems) json->String({}, problem);
    json->EndArray().EndObject();
  }
  if (lines) {
    lines->emplace_back("Bytes per sector", std::to_string(ex->SectorSize));
    lines->emplace_back("Cluster size", std::to_string(ex->ClusterSize()));
    lines->emplace_back("Cluster count", std::to_string(g.ClusterCount));
    lines->emplace_back("FAT offset", std::to_string(g.FatOffset) + " sectors");
    lines->emplace_back("FAT length", std::to_string(g.FatLength) + " sectors");
    lines->emplace_back("Number of FATs", std::to_string(g.FatCount));
    lines->emplace_back("Cluster heap offset", std::to_string(g.HeapOffset) + " sectors");
    lines->emplace_back("Root cluster", std::to_string(g.RootCluster));
    lines->emplace_back("Serial number", Hex(ex->SerialNumber, 8));
    lines->emplace_back("Revision", revision);
    lines->emplace_back("Volume flags", FlagsText(ex->VolumeFlags));
    lines->emplace_back("Percent in use",
                        ex->PercentInUse == 0xFF ? "unknown" : std::to_string(ex->PercentInUse) + "%");
    lines->emplace_back("Used clusters", std::to_string(used));
    if (!guid.empty()) lines->emplace_back("Volume GUID", guid);
    if (ex->BackupBootUsed) lines->emplace_back("Boot region", "backup (sector 12)");
    for (const std::string& problem : ex->Problems) lines->emplace_back("Problem", problem);
  }
}

}  // namespace vel::cli
