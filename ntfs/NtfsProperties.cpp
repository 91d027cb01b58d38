/*
 * Turns what the NTFS image object holds into text for display: the volume label and the labelled
 * facts become rows, and an entry's DOS attribute text is extended with the NTFS bits looked up
 * through the image.
 */
#include "ntfs/NtfsProperties.h"

#include "ntfs/vel_DiskImageNtfs.h"

namespace vel {

InfoRows NtfsVolumeRows(const velDiskImageNtfs& image) {
  InfoRows rows = {{"Volume Label:", image.VolumeLabel}};
  for (const TFact& f : image.Facts())
    if (!f.Label.empty()) rows.push_back({f.Label + ":", f.Value});
  return rows;
}

std::string NtfsAttributeText(const velDiskImageNtfs& image, const velDiskImageFile& entry) {
  std::string text = AttributeText(entry.Attributes);
  const std::uint32_t bits = image.FileAttributesOf(entry);
  const std::pair<std::uint32_t, const char*> extra[] = {{ntfs::fileattr::Compressed, "Compressed"},
                                                         {ntfs::fileattr::Encrypted, "Encrypted"},
                                                         {ntfs::fileattr::SparseFile, "Sparse"},
                                                         {ntfs::fileattr::ReparsePoint, "Reparse point"}};
  for (const auto& [bit, name] : extra) {
    if (!(bits & bit)) continue;
    // The first NTFS name replaces a bare "Normal"; later ones follow after a comma, giving
    // "Compressed, Sparse".
    text = text == "Normal" ? std::string(name) : text + ", " + name;
  }
  return text;
}

}  // namespace vel
