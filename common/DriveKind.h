#pragma once
#include <cstdint>

namespace vel {

// Kind of drive or medium; an image's MediaKind uses the same numbers.
enum TDriveKind : std::uint8_t {
  DriveNone = 0,
  DriveFloppy = 1,
  DriveFloppy35 = 2,
  DriveFloppy525 = 3,
  DriveHardDisk = 4,
  DriveCdRom = 5,
  DriveRemovable = 6,
};

}  // namespace vel
