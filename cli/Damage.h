#pragma once
// The line that explains exit code 1 of ls and info: how much of the tree is damaged.
#include <string>

#include "image/vel_DiskImageFile.h"

namespace vel::cli {

// "3 entries are damaged (data beyond the end of the image: 2, broken cluster
// chain: 1)" for the tree below root; empty when nothing is damaged.
std::string DamageSummary(const velDiskImageFile& root);

}  // namespace vel::cli
