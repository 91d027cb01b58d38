/*
 * Supplies the functions through which drives are listed, opened, checked and watched, and holds
 * the one set in use. The closures carry their own copies of the machine paths, so they stay valid
 * after LinuxDriveEnvironment returns. SetDriveEnvironment assigns into the same object that
 * DriveEnvironment refers to, so a reference taken earlier sees the new set.
 */
#include "capture/DriveEnvironment.h"

#include <filesystem>

#include "common/Formatting.h"
#include "drives/linux/UDisksBroker.h"
#include "drives/linux/UdevDrives.h"

namespace vel {
namespace {

std::uint64_t FreeSpaceFor(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The loop climbs to the nearest folder that exists; the root is its own parent, which ends it.
  fs::path folder = fs::absolute(path, ec).parent_path();
  while (!fs::is_directory(folder, ec) && folder != folder.parent_path()) folder = folder.parent_path();
  return GetFreeSpace(folder.string());
}

tqDriveEnvironment& Current() {
  static tqDriveEnvironment environment = LinuxDriveEnvironment();
  return environment;
}

}  // namespace

tqDriveEnvironment LinuxDriveEnvironment() {
  const tqLinuxPaths paths = MachinePaths();
  tqDriveEnvironment e;
  e.Enumerate = [paths] { return EnumerateDrives(paths); };
  // The desktop program: the disk service may ask for a password through polkit.
  e.System = LinuxDriveSystem(paths, true, UDisksBroker(SystemBusUDisks(), true));
  // The mount is looked up first because its answer can name the mount point.
  e.InUse = [paths](const std::string& device) -> std::optional<std::string> {
    if (auto mountPoint = FindMountOf(device, paths)) return "holds the file system mounted on " + *mountPoint;
    if (DeviceHeldExclusively(device)) return "is in use by the system (swap, or part of a volume)";
    return std::nullopt;
  };
  e.PathOnDevice = [paths](const std::string& path, const std::string& device) {
    return WherePathLiesOnDevice(path, device, paths);
  };
  e.FreeSpace = FreeSpaceFor;
  e.Monitor = UdevDriveMonitor;
  return e;
}

const tqDriveEnvironment& DriveEnvironment() { return Current(); }

void SetDriveEnvironment(tqDriveEnvironment environment) { Current() = std::move(environment); }

}  // namespace vel
