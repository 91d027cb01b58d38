#pragma once
// The rows the image properties window shows for an NTFS volume: its facts (the
// ones `info` prints) and its label.
#include "image/ImageProperties.h"

namespace vel {

class velDiskImageNtfs;

class velDiskImageFile;

InfoRows NtfsVolumeRows(const velDiskImageNtfs& image);
// The entry's attributes as File Properties shows them: the DOS ones, then
// "Compressed", "Encrypted", "Sparse", "Reparse point" as far as they are set.
std::string NtfsAttributeText(const velDiskImageNtfs& image, const velDiskImageFile& entry);

}  // namespace vel
