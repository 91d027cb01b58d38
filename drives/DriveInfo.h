#pragma once
// A drive as the menus and `vellicor-cli drives` show it: where it is, what the
// user would call it, and the group it is offered in.
#include <cstdint>
#include <string>

#include "drives/DriveSystem.h"

namespace vel {

struct tqDriveInfo {
  std::string Device;  // DevRoot + "/" + name
  std::string Name;    // "sda"
  TDriveType Type = TDriveType::Unknown;
  std::string Group;  // "Floppy", "Removable", "Hard Disk" or "CD-ROM"
  bool Removable = false;
  std::int64_t SectorCount = 0;
  std::int32_t SectorSize = 0;
  bool Ready = false;     // the device reports a medium (size above 0)
  std::string Vendor;     // "SanDisk"; empty when the device does not say
  std::string Model;      // "Ultra"
  std::string Bus;        // "USB", "SATA", "ATA", "NVMe", "MMC", "SCSI", "Virtio"; empty when unknown
  std::int64_t Size = 0;  // bytes
};

// A size as drives are sold: decimal units, two significant digits below ten
// ("1.5 MB", "32 GB", "500 GB", "2.0 TB").
std::string DriveSizeText(std::int64_t bytes);
// "SanDisk Ultra (USB, 32 GB)"; empty when the system tells nothing about the
// drive (no vendor, model or bus).
std::string DriveDescription(const tqDriveInfo& drive);
// "SanDisk Ultra (USB, 32 GB) - /dev/sdb". A drive the system tells nothing
// about (no vendor, model or bus) is shown by its device path alone.
std::string DriveLabel(const tqDriveInfo& drive);

}  // namespace vel
