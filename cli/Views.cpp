#include "cli/Views.h"

#include "fat/vel_DiskImageFAT.h"

namespace vel::cli {

bool UsesShortNames(velDiskImage& image, const Args& args) {
  return args.Has("--short") && dynamic_cast<velDiskImageFAT*>(&image) != nullptr;
}

// TODO: CD views (--view iso9660|joliet|rockridge) with the CD reader.
bool ApplyView(velDiskImage&, const Args&) { return true; }

std::string ViewName(velDiskImage& image, const Args& args) {
  if (dynamic_cast<velDiskImageFAT*>(&image)) return UsesShortNames(image, args) ? "fat-short" : "fat-long";
  return "iso9660";
}

}  // namespace vel::cli
