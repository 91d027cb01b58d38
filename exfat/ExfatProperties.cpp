/*
 * Formats the values an opened exFAT image holds as text and lists them in a fixed order. Facts()
 * builds one group: first the entries with a key, then the captioned ones, then the damage lines.
 * ExfatVolumeRows filters that same list down to its captioned entries, so both outputs come from
 * one set of values. The text helpers turn flags, revision, GUID and percentage into strings, and
 * the image is only read.
 */
#include "exfat/ExfatProperties.h"

#include <cstdio>

#include "exfat/vel_DiskImageExfat.h"

namespace vel {

std::string ExfatVolumeFlagsText(std::uint16_t flags) {
  std::string text;
  // The separator is added only once text holds something, so 0x0006 gives "dirty, media failure".
  // Bits outside the four tested ones leave no trace: 0x0010 alone gives "none".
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
  // Both parts are printed in decimal without padding: 0x0100 gives "1.0", 0x010A gives "1.10".
  return std::to_string(revision >> 8) + "." + std::to_string(revision & 0xFF);
}

std::string ExfatGuidText(const velDiskImageExfat& image) {
  if (!image.VolumeGuid) return {};
  // The GUID's first three fields are little-endian, as Windows writes them.
  const auto& g = *image.VolumeGuid;
  // 32 hex digits, 4 hyphens and the terminator take 37 bytes. Stored bytes 67 45 23 01 print as
  // "01234567"; the last eight bytes keep their stored order.
  char text[40];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

std::string ExfatPercentText(std::uint8_t percent) {
  // Only 0xFF is special; a value above 100 is printed as it stands.
  return percent == 0xFF ? "unknown" : std::to_string(percent) + "%";
}

TFacts velDiskImageExfat::Facts() const {
  const ExfatGeometry& g = Geometry;
  const std::vector<TVolumeProblem> problems = ProblemsOf(kExfatPart);
  // "cluster_count" is the number the boot sector claims, "usable_clusters" the one the reader
  // works with; they differ when the claim is too large.
  TFacts facts = {
      GroupFact("exfat"),
      IntegerFact({}, "bytes_per_sector", SectorSize),
      IntegerFact({}, "sectors_per_cluster", SectorsPerBlock),
      IntegerFact({}, "cluster_size", ClusterSize()),
      IntegerFact({}, "volume_length", std::int64_t(g.VolumeLength)),
      IntegerFact({}, "cluster_count", g.ClusterCount),
      IntegerFact({}, "usable_clusters", ClusterCount),
      IntegerFact({}, "fat_offset", g.FatOffset),
      IntegerFact({}, "fat_length", g.FatLength),
      IntegerFact({}, "fat_count", g.FatCount),
      IntegerFact({}, "cluster_heap_offset", g.HeapOffset),
      IntegerFact({}, "root_cluster", g.RootCluster),
      IntegerFact({}, "serial_number", SerialNumber),
      TextFact({}, "revision", ExfatRevisionText(Revision)),
      IntegerFact({}, "volume_flags", VolumeFlags),
      FlagFact({}, "dirty", (VolumeFlags & exfat::boot::VolumeDirty) != 0),
      FlagFact({}, "media_failure", (VolumeFlags & exfat::boot::MediaFailure) != 0),
      IntegerFact({}, "percent_in_use", PercentInUse),
      IntegerFact({}, "used_clusters", CountUsedClusters()),
      TextFact({}, "volume_guid", ExfatGuidText(*this)),
      FlagFact({}, "backup_boot_region_used", BackupBootUsed),
      FlagFact({}, "boot_checksum_valid", BootChecksumValid),
      // The lines of the text, as the properties window shows them.
      TextFact("Bytes per Sector", {}, std::to_string(SectorSize)),
      TextFact("Cluster Size", {}, std::to_string(ClusterSize()) + " bytes"),
      TextFact("Cluster Count", {}, std::to_string(g.ClusterCount)),
      TextFact("FAT Offset", {}, std::to_string(g.FatOffset) + " sectors"),
      TextFact("FAT Length", {}, std::to_string(g.FatLength) + " sectors"),
      TextFact("Number of FATs", {}, std::to_string(g.FatCount)),
      TextFact("Cluster Heap Offset", {}, std::to_string(g.HeapOffset) + " sectors"),
      TextFact("Root Directory Cluster", {}, std::to_string(g.RootCluster)),
      TextFact("Volume Serial Number", {}, HexNumber(SerialNumber)),
      TextFact("File System Revision", {}, ExfatRevisionText(Revision)),
      TextFact("Volume Flags", {}, ExfatVolumeFlagsText(VolumeFlags)),
      TextFact("Percent in Use", {}, ExfatPercentText(PercentInUse)),
      TextFact("Clusters in Use", {}, std::to_string(CountUsedClusters())),
  };
  if (const std::string guid = ExfatGuidText(*this); !guid.empty()) facts.push_back(TextFact("Volume GUID", {}, guid));
  // Sector 12 counts in the volume's own sector size: byte 6144 of the volume with 512-byte
  // sectors, 49152 with 4096-byte ones.
  if (BackupBootUsed) facts.push_back(TextFact("Boot Region", {}, "backup (sector 12)"));
  // The list is opened and closed even without problems, so it is then present but empty.
  facts.push_back(ListFact("problems"));
  for (const TVolumeProblem& p : problems) facts.push_back(TextFact("Damage", {}, p.Text()));
  facts.push_back(ListEndFact());
  facts.push_back(GroupEndFact());
  return facts;
}

InfoRows ExfatVolumeRows(const velDiskImageExfat& image) {
  // The facts' lines with their captions; the volume label, which info shows
  // among the image's own lines, stands after the clusters in use.
  InfoRows rows;
  for (const TFact& f : image.Facts()) {
    if (f.Label.empty()) continue;
    rows.push_back({f.Label + ":", f.Value});
    // The caption must match the one in Facts() exactly; if it is renamed there alone, the volume
    // label row disappears.
    if (f.Label == "Clusters in Use") rows.push_back({"Volume Label:", image.VolumeLabel});
  }
  return rows;
}

}  // namespace vel
