#pragma once
// What the device database knows about the whole block devices of the machine:
// the kernel's attributes and udev's properties of each disk. The live database
// is read through libudev; tests and a fake tree use the folders of sysfs and of
// udev's data (/run/udev/data/b<major>:<minor>, lines "E:KEY=VALUE").
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/DriveInfo.h"
#include "drives/DriveMonitor.h"

namespace vel {

struct tqLinuxPaths;

struct tqBlockDeviceRecord {
  std::string Name;     // "sdb"
  std::string SysPath;  // where sysfs keeps it ("/sys/devices/pci0000:00/.../block/sdb")
  // Attributes by their path below the device's sysfs folder: "size",
  // "removable", "queue/logical_block_size", "device/vendor", "device/model",
  // and for memory cards "device/name" and "device/type" ("SD" or "MMC").
  std::map<std::string, std::string> Attributes;
  std::map<std::string, std::string> Properties;  // udev's: ID_BUS, ID_VENDOR_ENC, ID_MODEL, ...
};

class tqDeviceDatabase {
public:
  virtual ~tqDeviceDatabase() = default;
  // Every whole block device (partitions are not listed).
  virtual std::vector<tqBlockDeviceRecord> Disks() = 0;
};

// The attributes a drive description reads.
extern const char* const kDriveAttributes[7];

// libudev's view of the machine; none when libudev cannot be set up.
std::unique_ptr<tqDeviceDatabase> UdevDatabase();
// paths.SysRoot + "/block", with udev's properties from paths.UdevData.
std::unique_ptr<tqDeviceDatabase> SysfsDatabase(const tqLinuxPaths& paths);

// udev's events about whole disks (added, removed, medium changed); none when
// libudev cannot listen.
std::unique_ptr<tqDriveMonitor> UdevDriveMonitor();

// The drive a record describes; none for a virtual device (device mapper, RAID,
// ZFS volumes, loop, RAM and compressed RAM disks), which is no drive to capture.
std::optional<tqDriveInfo> DescribeDrive(const tqBlockDeviceRecord& record, const std::string& devRoot);

}  // namespace vel
