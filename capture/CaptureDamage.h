#pragma once
// An image opened with the map of its capture beside it: the files and folders
// that the map's bad or untried sectors hit are marked damaged, each with the
// bytes it lost, as the damage command reports them.
#include <cstdint>
#include <string>

namespace vel {

class velDiskImage;

// Where a capture's map lies by default: IMAGE.map beside the image.
std::string DefaultMapPath(const std::string& imagePath);

struct tqCaptureDamage {
  bool MapFound = false;  // a map was there (and read, unless Error says otherwise)
  std::string Error;      // the map could not be read, or is of another size
  int Marked = 0;         // files and folders marked, their parents not counted
  std::int64_t LostBytes = 0;
};

// Reads the map at mapPath, when there is one, and marks what its bad or untried
// sectors hit: the entry gets DamageCaptureSectors and its lost bytes in
// image.CaptureLoss, and every folder above it counts as damaged.
tqCaptureDamage MarkCaptureDamage(velDiskImage& image, const std::string& mapPath);

}  // namespace vel
