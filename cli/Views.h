#pragma once
// Picking and naming the view of an image for the CLI.
#include <string>

#include "cli/Args.h"
#include "image/vel_DiskImage.h"

namespace vel::cli {

// Switches a CD or exFAT image to the view of --view, if given. False (after printing a
// message naming the image) when the image has no such view.
bool ApplyView(velDiskImage& image, const Args& args);
// "fat-long", "fat-short", "iso9660", "joliet", "rockridge", "udf" or "exfat".
std::string ViewName(velDiskImage& image, const Args& args);
// Whether names are shown and matched as FAT 8.3 names.
bool UsesShortNames(velDiskImage& image, const Args& args);

}  // namespace vel::cli
