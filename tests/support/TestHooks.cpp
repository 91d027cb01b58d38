// Linked only into the test builds of the programs (vellicor-cli-test,
// vellicor-test): the kernel's views come from the fake tree named by
// VELLICOR_SYSFS_ROOT, VELLICOR_DEV_ROOT, VELLICOR_MOUNTS and VELLICOR_UDEV_DATA.
#include <cstdlib>

#include "drives/linux/LinuxDrives.h"

namespace vel {
namespace {

tqLinuxPaths PathsFromEnvironment() {
  tqLinuxPaths paths;
  if (const char* v = std::getenv("VELLICOR_SYSFS_ROOT")) paths.SysRoot = v;
  if (const char* v = std::getenv("VELLICOR_DEV_ROOT")) paths.DevRoot = v;
  if (const char* v = std::getenv("VELLICOR_MOUNTS")) paths.Mounts = v;
  if (const char* v = std::getenv("VELLICOR_UDEV_DATA")) paths.UdevData = v;
  return paths;
}

const bool g_installed = [] {
  SetMachinePathsSource(PathsFromEnvironment);
  return true;
}();

}  // namespace
}  // namespace vel
