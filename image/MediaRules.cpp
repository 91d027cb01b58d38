/*
 * Answers two questions from the media kind alone: whether a write command applies, and which
 * captions the loading stages show.
 */
#include "image/MediaRules.h"

#include "common/DriveKind.h"

namespace vel {

bool MediaCommandApplies(MediaCommand command, std::uint8_t mediaKind) {
  switch (command) {
    case MediaCommand::WriteFloppy:
      return mediaKind == DriveFloppy || mediaKind == DriveFloppy35 || mediaKind == DriveFloppy525 ||
             mediaKind == DriveRemovable;
    case MediaCommand::WriteHardDisk:
    case MediaCommand::WriteRemovable: return mediaKind == DriveHardDisk;
  }
  // Reached only by a value outside the enumeration.
  return false;
}

std::array<const char*, 4> StageCaptions(std::uint8_t mediaKind) {
  // Stages 3 and 4 read the same for every kind.
  std::array<const char*, 4> captions = {nullptr, nullptr, "Building directory tree", "Sorting"};
  // A range test: it relies on the order of the TDriveKind values between these two.
  if (mediaKind >= DriveFloppy && mediaKind <= DriveHardDisk) {
    captions[0] = "Reading the Boot Record";
    captions[1] = "Reading FAT";
  } else if (mediaKind == DriveCdRom) {
    captions[0] = "Reading volumes";
    captions[1] = "Retrieving file systems";
  } else if (mediaKind == DriveRemovable) {
    captions[0] = "Reading the Boot Record";
    captions[1] = "Reading technical data";
  }
  return captions;
}

}  // namespace vel
