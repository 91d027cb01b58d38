#pragma once
// Opening an image and finding entries in it by the CLI's "/"-separated paths.
#include <memory>
#include <string>

#include "cli/Args.h"
#include "image/vel_DiskImage.h"

namespace vel::cli {

// Opens the image (the partition of --partition in a partitioned disk) and applies
// --view. On failure prints a message naming the file and returns nullptr with
// exitCode set (3 cannot open, not supported or no file system found; 2 bad view
// or partition).
// The image lives until the process ends: the command is the last thing it does,
// and the system frees a large tree faster than its destructors would.
velDiskImage* OpenForCli(const std::string& path, const Args& args, int& exitCode);

// The entry at a "/"-separated path below the current root (a leading "/" and an
// empty path mean the root): each step is a name as listed (the safe name, see
// extract/SafeNames.h) or, where none is listed so, as stored in the view.
velDiskImageFile* FindPath(velDiskImage& image, const std::string& path, bool shortNames);

// The entry's name as listed: its safe name among its siblings.
std::string DisplayName(const velDiskImageFile& entry, bool shortNames);

}  // namespace vel::cli
