#pragma once
// CHD version 5 files holding a CD.
#include <memory>
#include <string>

#include "cdimage/Disc.h"

namespace vel {

// Whether the bytes begin with the CHD signature.
bool IsChd(velByteSource& file);
// The disc of a CHD file: its tracks over the file's hunks, which are decoded as
// they are read and checked against the map's CRCs.
CdOpenResult OpenChd(const std::shared_ptr<velByteSource>& file, const std::string& name);

}  // namespace vel
