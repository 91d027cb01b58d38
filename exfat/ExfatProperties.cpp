#include "exfat/ExfatProperties.h"

#include <cstdio>

#include "exfat/vel_DiskImageExfat.h"

namespace vel {

std::string ExfatVolumeFlagsText(std::uint16_t flags) {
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

std::string ExfatRevisionText(std::uint16_t revision) {
  return std::to_string(revision >> 8) + "." + std::to_string(revision & 0xFF);
}

std::string ExfatGuidText(const velDiskImageExfat& image) {
  if (!image.VolumeGuid) return {};
  // The GUID's first three fields are little-endian, as Windows writes them.
  const auto& g = *image.VolumeGuid;
  char text[40];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

std::string ExfatPercentText(std::uint8_t percent) {
  return percent == 0xFF ? "unknown" : std::to_string(percent) + "%";
}

InfoRows ExfatVolumeRows(const velDiskImageExfat& image) {
  const ExfatGeometry& g = image.Geometry;
  InfoRows rows = {
      {"Bytes per Sector:", std::to_string(image.SectorSize)},
      {"Cluster Size:", std::to_string(image.ClusterSize()) + " bytes"},
      {"Cluster Count:", std::to_string(g.ClusterCount)},
      {"FAT Offset:", std::to_string(g.FatOffset) + " sectors"},
      {"FAT Length:", std::to_string(g.FatLength) + " sectors"},
      {"Number of FATs:", std::to_string(g.FatCount)},
      {"Cluster Heap Offset:", std::to_string(g.HeapOffset) + " sectors"},
      {"Root Directory Cluster:", std::to_string(g.RootCluster)},
      {"Volume Serial Number:", HexNumber(image.SerialNumber)},
      {"File System Revision:", ExfatRevisionText(image.Revision)},
      {"Volume Flags:", ExfatVolumeFlagsText(image.VolumeFlags)},
      {"Percent in Use:", ExfatPercentText(image.PercentInUse)},
      {"Clusters in Use:", std::to_string(image.CountUsedClusters())},
      {"Volume Label:", image.VolumeLabel},
  };
  if (const std::string guid = ExfatGuidText(image); !guid.empty()) rows.push_back({"Volume GUID:", guid});
  if (image.BackupBootUsed) rows.push_back({"Boot Region:", "backup (sector 12)"});
  for (const TVolumeProblem& problem : image.ProblemsOf(kExfatPart)) rows.push_back({"Damage:", problem.Text()});
  return rows;
}

}  // namespace vel
