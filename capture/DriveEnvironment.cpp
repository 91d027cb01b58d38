#include "capture/DriveEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/Formatting.h"

namespace vel {
namespace {

tqLinuxPaths PathsFromEnvironment() {
  tqLinuxPaths paths;
  if (const char* v = std::getenv("VELLICOR_SYSFS_ROOT")) paths.SysRoot = v;
  if (const char* v = std::getenv("VELLICOR_DEV_ROOT")) paths.DevRoot = v;
  if (const char* v = std::getenv("VELLICOR_MOUNTS")) paths.Mounts = v;
  return paths;
}

// The kernel refuses an exclusive open of a block device that is mounted or held
// by swap, the device mapper or a RAID set.
bool HeldExclusively(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  ::close(fd);
  return false;
}

std::uint64_t FreeSpaceFor(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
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
  const tqLinuxPaths paths = PathsFromEnvironment();
  tqDriveEnvironment e;
  e.Enumerate = [paths] { return EnumerateDrives(paths); };
  e.System = LinuxDriveSystem(paths, true);
  e.InUse = [paths](const std::string& device) -> std::optional<std::string> {
    if (auto mountPoint = FindMountOf(device, paths)) return "holds the file system mounted on " + *mountPoint;
    if (HeldExclusively(device)) return "is in use by the system (swap, or part of a volume)";
    return std::nullopt;
  };
  e.PathOnDevice = [paths](const std::string& path, const std::string& device) {
    return PathLivesOnDevice(path, device, paths);
  };
  e.FreeSpace = FreeSpaceFor;
  e.CanOpenDrives = UserCanOpenDrives;
  return e;
}

const tqDriveEnvironment& DriveEnvironment() { return Current(); }

void SetDriveEnvironment(tqDriveEnvironment environment) { Current() = std::move(environment); }

}  // namespace vel
