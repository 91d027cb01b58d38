/*
 * Picks an access class from the drive type and the platform class, hands the new object its
 * services and opens it. Where no class fits, a plain tqDirectDisk is used, so the caller still
 * gets an object.
 */
#include "drives/DriveFactory.h"

#include "drives/DirectFloppy_NT.h"
#include "drives/win9x/DirectCDROM.h"
#include "drives/win9x/DirectFloppy_W95.h"

namespace vel {
namespace {

// The NT class gets false because its size question concerns CDs only.
std::unique_ptr<tqDirectDisk> ForDisk(TPlatformClass platform) {
  switch (platform) {
    case pcWin95:
    case pcWin98Me: return std::make_unique<tqDirectFloppy_W95>();
    case pcNT: return std::make_unique<tqDirectFloppy_NT>(false);
    default: return std::make_unique<tqDirectDisk>();
  }
}

std::unique_ptr<tqDirectDisk> ForCdRom(TPlatformClass platform, bool askOnMismatch) {
  switch (platform) {
    case pcWin95:
    case pcWin98Me: return std::make_unique<tqDirectCDROM>();
    case pcNT: return std::make_unique<tqDirectFloppy_NT>(askOnMismatch);
    default: return std::make_unique<tqDirectDisk>();
  }
}

}  // namespace

std::unique_ptr<tqDirectDisk> CreateDirectDisk(const std::string& drive, bool askOnMismatch,
                                               const tqDriveSystem& system) {
  // Without a DriveType service the type is Unknown, which leads to the plain base class.
  const TDriveType type = system.DriveType ? system.DriveType(drive) : TDriveType::Unknown;
  std::unique_ptr<tqDirectDisk> disk;
  if (type == TDriveType::Removable || type == TDriveType::Fixed)
    disk = ForDisk(system.PlatformClass);
  else if (type == TDriveType::CdRom)
    disk = ForCdRom(system.PlatformClass, askOnMismatch);
  else
    disk = std::make_unique<tqDirectDisk>();
  // The services must be in place before Open, which reaches the drive through them.
  disk->System = system;
  disk->Open(drive);
  return disk;
}

}  // namespace vel
