/*
 * Builds the display texts for a drive, each from the one before: the size goes into the
 * description, and the description into the label.
 */
#include "drives/DriveInfo.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace vel {

std::string DriveSizeText(std::int64_t bytes) {
  static constexpr std::array<const char*, 6> kUnits = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  double value = double(bytes);
  std::size_t unit = 0;
  // Testing the rounded value avoids "1000 kB": 999600 bytes are 999.6 kB, which rounds to 1000
  // and so becomes "1.0 MB".
  while (unit + 1 < kUnits.size() && std::round(value) >= 1000) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  // Rounds to one decimal before choosing the format, so 9.96 prints as "10" and not "10.0".
  if (unit == 0 || std::round(value * 10) / 10 >= 10)
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string DriveDescription(const tqDriveInfo& drive) {
  if (drive.Vendor.empty() && drive.Model.empty() && drive.Bus.empty()) return {};
  std::string name = drive.Vendor;
  // Many drives repeat their maker in the model ("Samsung SSD 860 EVO").
  if (drive.Model.rfind(drive.Vendor + " ", 0) == 0) name.clear();
  if (!drive.Model.empty()) name += (name.empty() ? "" : " ") + drive.Model;
  // Reached when only the bus is known; the group then stands in for the name.
  if (name.empty()) name = drive.Group.empty() ? "Drive" : drive.Group;
  std::string details = drive.Bus;
  details += (details.empty() ? "" : ", ") + (drive.Ready ? DriveSizeText(drive.Size) : std::string("no medium"));
  return name + " (" + details + ")";
}

std::string DriveLabel(const tqDriveInfo& drive) {
  const std::string description = DriveDescription(drive);
  return description.empty() ? drive.Device : description + " - " + drive.Device;
}

}  // namespace vel
