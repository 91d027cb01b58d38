#pragma once
// Opening a CD image set from the file a user picks: a cue sheet, a CloneCD
// descriptor, a CHD file, or a raw image of 2448-byte sectors.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cdimage/Disc.h"
#include "image/vel_DiskImage.h"

namespace vel {

// The set the file begins, or nullopt when the file is none of them (by its
// extension or, for files that carry one, its signature). outer: the file's bytes.
std::optional<CdOpenResult> OpenDiscSet(const std::string& fileName, const std::shared_ptr<velByteSource>& outer);
// The image of an opened disc: the CD (or UDF) reader over its data track, or on
// a disc without one its tracks alone. Never null; test IsOpen.
std::unique_ptr<velDiskImage> OpenDiscImage(std::shared_ptr<const velCdDisc> disc, const std::string& fileName,
                                            std::string_view preferredView = {});

}  // namespace vel
