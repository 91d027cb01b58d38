#pragma once
// Opening a CD image set from the file a user picks: a cue sheet, a CloneCD
// descriptor, a CHD file, or a raw image of 2448-byte sectors.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cdimage/Disc.h"
#include "image/ByteSource.h"

namespace vel {

// The set the file begins, or nullopt when the file is none of them (by its
// extension or, for files that carry one, its signature). outer: the file's bytes.
std::optional<CdOpenResult> OpenDiscSet(const std::string& fileName, const std::shared_ptr<velByteSource>& outer);
}  // namespace vel
