/*
 * Turns an enumerated drive list into menu groups and batch device lists, and derives the names
 * and words that go with them. The functions keep no state and work from their arguments alone.
 * Devices stay in the order of the input list, so menus and batches follow the enumeration.
 */
#include "capture/DriveGroups.h"

#include <algorithm>

#include "common/Paths.h"

namespace vel {

std::vector<tqDriveGroup> GroupDrives(const std::vector<tqDriveInfo>& drives) {
  std::vector<tqDriveGroup> groups;
  for (const tqDriveInfo& d : drives) {
    if (d.Type == TDriveType::Unknown || d.Group.empty()) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const tqDriveGroup& g) { return g.Name == d.Group; });
    // The first drive sets the group's type; later ones join by name alone. The iterator is taken
    // from insert because growing the vector may invalidate the old one.
    if (it == groups.end()) it = groups.insert(groups.end(), tqDriveGroup{d.Group, d.Type, {}});
    it->Devices.push_back(d.Device);
  }
  return groups;
}

std::vector<std::string> BatchDrives(const std::vector<tqDriveInfo>& drives) {
  std::vector<std::string> devices;
  for (const tqDriveInfo& d : drives)
    if (d.Type == TDriveType::Removable || d.Type == TDriveType::CdRom) devices.push_back(d.Device);
  return devices;
}

std::string WriteItemName(const std::string& groupName) {
  std::string name = "mmWrite";
  for (char c : groupName)
    if (c != '\\' && c != '/' && c != ' ') name += c;
  return name;
}

std::string MediumWord(TDriveKind kind, TDriveType type) {
  switch (kind) {
    case DriveFloppy: return "Floppy disk";
    case DriveFloppy35: return "3.5\" Floppy disk";
    case DriveFloppy525: return "5.25\" Floppy disk";
    case DriveHardDisk: return type == TDriveType::Removable ? "Removable disk" : "Hard disk";
    case DriveCdRom: return "CD-ROM";
    case DriveRemovable: return "Removable disk";
    default: return {};
  }
}

std::string BatchFileName(const std::string& folder, const std::string& base, int digits, long long n,
                          const std::string& extension) {
  std::string number = std::to_string(n);
  // With 3 digits, 7 becomes "007" and 1234 stays whole. The length test also keeps the unsigned
  // subtraction from wrapping.
  if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
  return IncludeTrailingBackslash(folder) + base + number + "." + extension;
}

std::string BatchStartingNumber(const std::string& text, int digits) {
  if (text.empty()) return "0";
  // With 3 digits, "1234" becomes "123". A negative count is raised to 0 before it turns unsigned.
  return int(text.size()) > digits ? text.substr(0, std::size_t(std::max(digits, 0))) : text;
}

std::string BatchExtension(TDriveType type) {
  if (type == TDriveType::Removable) return "img";
  if (type == TDriveType::CdRom) return "iso";
  return {};
}

}  // namespace vel
