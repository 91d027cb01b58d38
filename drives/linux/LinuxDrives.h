#pragma once
// The drives of a Linux machine: whole block devices listed in /sys/block, their
// groups, and the questions the capture and write commands ask before touching
// one (is it mounted, does it hold a given file).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/DeviceBroker.h"
#include "drives/DriveInfo.h"
#include "drives/DriveSystem.h"

namespace vel {

// Where the kernel's views are read from; tests point them at a fake tree.
struct tqLinuxPaths {
  std::string SysRoot = "/sys";
  std::string DevRoot = "/dev";
  std::string Mounts = "/proc/self/mounts";
  std::string MountInfo = "/proc/self/mountinfo";  // gives the device behind each st_dev
  std::string UdevData = "/run/udev/data";         // udev's properties of each device
};
// This machine's paths. The installed programs read the kernel's own views; a
// test build installs a source of other paths (a fake tree) before main.
tqLinuxPaths MachinePaths();
void SetMachinePathsSource(tqLinuxPaths (*source)());

class tqDeviceDatabase;

// The drives offered to the user, by name; virtual devices are left out. The
// live machine is read through libudev; a fake tree (SysRoot other than /sys)
// through its folders.
std::vector<tqDriveInfo> EnumerateDrives(const tqLinuxPaths& paths);
std::vector<tqDriveInfo> EnumerateDrives(tqDeviceDatabase& database, const std::string& devRoot);
// The type of a whole disk by its kernel name and removable flag.
TDriveType DriveTypeOf(const std::string& name, bool removable);
// A floppy: an fd device, or a removable disk whose capacity is a floppy size.
bool IsFloppyDrive(const std::string& name, bool removable, std::int64_t bytes);

// The drive system of this machine: every device served by tqDirectFloppy_NT.
// allowRegularFiles lets a regular file stand in for a fixed disk. A block
// device the user may not open is asked of broker, with the access asked for
// (writable only for ReadWrite); when it is absent or refuses, the open fails
// with one message saying what the user needs.
tqDriveSystem LinuxDriveSystem(const tqLinuxPaths& paths, bool allowRegularFiles,
                               std::shared_ptr<tqDeviceBroker> broker = nullptr);

// True when the block device numbered part is the device disk itself, one of
// its partitions, or built on it (device-mapper slaves).
bool DeviceContains(std::uint64_t disk, std::uint64_t part, const std::string& sysRoot);
// The mount point of a mounted file system held by device (or a partition of
// it); none when nothing of it is mounted.
std::optional<std::string> FindMountOf(const std::string& device, const tqLinuxPaths& paths);
// True when the file at path (or, when it does not exist yet, its folder) lives
// on device: the device itself for a regular file standing in for a drive.
bool PathLivesOnDevice(const std::string& path, const std::string& device, const tqLinuxPaths& paths);
// Why writing the file at path (or a new file in its folder) would write onto
// device, as the end of a sentence naming the file: "is /dev/loop3 itself", "is
// the file behind /dev/loop3", "is on /dev/sdb1, mounted on /media/stick", "is
// on /dev/loop5, whose file /srv/disk.img is on /dev/sdb1, mounted on /srv".
// Follows partitions, device-mapper and RAID members and the files behind loop
// devices, a few levels deep; none when the file does not touch device.
std::optional<std::string> WherePathLiesOnDevice(const std::string& path, const std::string& device,
                                                 const tqLinuxPaths& paths);
// True when the kernel refuses an exclusive open of the block device: it is
// mounted or held by swap, the device mapper or a RAID set.
bool DeviceHeldExclusively(const std::string& device);

}  // namespace vel
