#pragma once
// The drive factory: the access class for a drive, by platform class and drive type.
#include <memory>
#include <string>

#include "drives/DirectDisk.h"
#include "drives/DriveSystem.h"

namespace vel {

// A new drive object on which Open has already run. Never fails: the outcome is
// in the object's state (IsOpen, NotReady, Kind, ErrorDesc).
std::unique_ptr<tqDirectDisk> CreateDirectDisk(const std::string& drive, bool askOnMismatch,
                                               const tqDriveSystem& system);

}  // namespace vel
