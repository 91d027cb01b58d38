#pragma once
// What the drive menus offer: the drives grouped by kind in the order their first
// drive comes, the drives a batch can use, and the words the capture and batch
// commands put into titles and file names.
#include <string>
#include <vector>

#include "common/DriveKind.h"
#include "drives/DriveSystem.h"
#include "drives/linux/LinuxDrives.h"

namespace vel {

struct tqDriveGroup {
  std::string Name;  // "Floppy", "Removable", "Hard Disk" or "CD-ROM"
  TDriveType Type = TDriveType::Unknown;
  std::vector<std::string> Devices;  // in drive order
};

// Groups in the order of their first drive; drives of other types are left out.
std::vector<tqDriveGroup> GroupDrives(const std::vector<tqDriveInfo>& drives);
// The drives a batch capture may use: every offered drive that is not fixed.
std::vector<std::string> BatchDrives(const std::vector<tqDriveInfo>& drives);
// "mmWrite" + the group name without "\", "/" and blanks ("mmWriteHardDisk").
std::string WriteItemName(const std::string& groupName);
// The medium word of the save dialog's title ("3.5\" Floppy disk", "Hard disk", ...).
std::string MediumWord(TDriveKind kind, TDriveType type);

// Batch capture: folder + base + n padded with "0" to digits (never cut) + "." + extension.
std::string BatchFileName(const std::string& folder, const std::string& base, int digits, long long n,
                          const std::string& extension);
// The starting-number field after an edit: empty becomes "0", longer than digits is cut.
std::string BatchStartingNumber(const std::string& text, int digits);
// "img" for a removable drive, "iso" for a CD-ROM drive, empty for any other (no batch).
std::string BatchExtension(TDriveType type);

}  // namespace vel
