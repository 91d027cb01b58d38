#include <string>

#include "cli/FileSystemInfo.h"
#include "exfat/ExfatProperties.h"
#include "exfat/vel_DiskImageExfat.h"

namespace vel::cli {

void AddExfatInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines) {
  auto* ex = dynamic_cast<velDiskImageExfat*>(&image);
  if (!ex) return;
  const ExfatGeometry& g = ex->Geometry;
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
        .Int("serial_number", ex->SerialNumber)
        .String("revision", ExfatRevisionText(ex->Revision))
        .Int("volume_flags", ex->VolumeFlags)
        .Bool("dirty", (ex->VolumeFlags & exfat::boot::VolumeDirty) != 0)
        .Bool("media_failure", (ex->VolumeFlags & exfat::boot::MediaFailure) != 0)
        .Int("percent_in_use", ex->PercentInUse)
        .Int("used_clusters", ex->CountUsedClusters())
        .String("volume_guid", ExfatGuidText(*ex))
        .Bool("backup_boot_region_used", ex->BackupBootUsed)
        .Bool("boot_checksum_valid", ex->BootChecksumValid)
        .BeginArray("problems");
    for (const TVolumeProblem& problem : ex->ProblemsOf(kExfatPart)) json->String({}, problem.Text());
    json->EndArray().EndObject();
  }
  if (lines) {
    // The rows of the image properties window, captions without their colon.
    for (const InfoRow& row : ExfatVolumeRows(*ex)) {
      if (row.Caption == "Volume Label:") continue;  // the common part has it
      lines->emplace_back(row.Caption.substr(0, row.Caption.size() - 1), row.Value);
    }
  }
}

}  // namespace vel::cli
