#pragma once
// The machine's drives as the desktop program's drive commands see them: the
// drives offered in the menus, the drive system that opens them, and the checks
// made before a capture or a write. Tests put simulated drives in its place.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/DriveMonitor.h"
#include "drives/DriveSystem.h"
#include "drives/linux/LinuxDrives.h"

namespace vel {

struct tqDriveEnvironment {
  std::function<std::vector<tqDriveInfo>()> Enumerate;
  tqDriveSystem System;
  // Why the device may not be written (mounted, or held by the kernel); none when it is free.
  std::function<std::optional<std::string>(const std::string& device)> InUse;
  // Why a file at path would be stored on the device, as the end of a sentence
  // naming the file ("is the file behind /dev/loop3"); none when it would not.
  std::function<std::optional<std::string>(const std::string& path, const std::string& device)> PathOnDevice;
  // Free bytes for a file at path (its folder need not exist yet).
  std::function<std::uint64_t(const std::string& path)> FreeSpace;
  // Tells when drives come and go; none where the platform cannot.
  std::function<std::unique_ptr<tqDriveMonitor>()> Monitor;
};

// This machine: /sys, /dev and the mount table (a test build's fake tree in
// tests). A regular file named explicitly (the command line) stands in for a
// fixed disk.
tqDriveEnvironment LinuxDriveEnvironment();

// The environment the drive commands use; this machine's until replaced.
const tqDriveEnvironment& DriveEnvironment();
void SetDriveEnvironment(tqDriveEnvironment environment);

}  // namespace vel
