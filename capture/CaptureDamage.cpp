/*
 * Carries the unfinished blocks of a capture map over to the entries of an opened image. The map
 * must be a regular file of the image's exact size; its unfinished blocks become byte ranges, and
 * the damage report finds the entries they hit. A missing map gives an empty result without an
 * error.
 */
#include "capture/CaptureDamage.h"

#include <sys/stat.h>

#include "capture/RescueMap.h"
#include "image/DamageReport.h"
#include "image/vel_DiskImage.h"

namespace vel {

std::string DefaultMapPath(const std::string& imagePath) { return imagePath + ".map"; }

tqCaptureDamage MarkCaptureDamage(velDiskImage& image, const std::string& mapPath) {
  tqCaptureDamage result;
  struct stat st {};
  if (mapPath.empty() || ::stat(mapPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  result.MapFound = true;
  tqRescueMap map;
  if (!map.Load(mapPath, result.Error)) return result;
  // A map of another length belongs to another image (or the image was cut): its
  // offsets would point at the wrong files.
  if (map.Size() != image.FileSize) {
    result.Error = "the map " + mapPath + " covers " + std::to_string(map.Size()) + " bytes, the image " +
                   std::to_string(image.FileSize);
    return result;
  }
  std::vector<TByteRange> damaged;
  for (const tqRescueMap::Block& b : map.Blocks())
    if (b.Status != TMapStatus::Finished) damaged.push_back({b.Pos, b.Size});
  if (damaged.empty()) return result;
  const TDamageReport report = ReportDamage(image, std::move(damaged));
  for (const TDamageHit& hit : report.Hits) {
    // The comparison depends on the order of the TAreaRisk enumerators.
    if (!hit.Entry || hit.Risk < TAreaRisk::Lost || hit.DataBytes <= 0) continue;
    auto* entry = const_cast<velDiskImageFile*>(hit.Entry);  // an entry of this image's own tree
    entry->DamageFlags |= DamageCaptureSectors;
    entry->Damaged = true;
    // The loss is added to what the image already holds, so marking the same image twice would
    // double it.
    image.CaptureLoss[entry] += hit.DataBytes;
    // Parents get DamageFolder only, which keeps an entry's own loss apart from loss below it.
    for (velDiskImageFile* up = entry->Parent; up; up = up->Parent) {
      up->Damaged = true;
      up->DamageFlags |= DamageFolder;
    }
    ++result.Marked;
    result.LostBytes += hit.DataBytes;
  }
  return result;
}

}  // namespace vel
