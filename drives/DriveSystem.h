#pragma once
// The platform services the drive layer reaches drives through. The Linux layer
// supplies the real ones; tests put simulated devices and answers in their place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drives/BlockDevice.h"

namespace vel {

enum TPlatformClass : std::uint8_t { pcOther = 0, pcWin95 = 1, pcWin98Me = 2, pcNT = 3 };

// What kind of drive a name stands for, before any medium is looked at.
enum class TDriveType { Unknown, Removable, Fixed, CdRom };

// How a drive is opened: a capture only reads, and a read-only open also spares
// the device the re-probe that closing a writable handle causes.
enum class TDeviceAccess { ReadWrite, ReadOnly };

class tqDosDevice;
class tqScsiTransport;

struct tqDriveSystem {
  TPlatformClass PlatformClass = pcNT;
  std::function<TDriveType(const std::string& drive)> DriveType;
  // Opens the drive for raw sector access: read-write where allowed, or only for reading.
  std::function<tqOpenedDevice(const std::string& drive, TDeviceAccess access)> OpenDevice;
  TDeviceAccess Access = TDeviceAccess::ReadWrite;  // what the drive objects made with this system ask for
  // The Yes/No question about a CD whose volume is smaller than the drive reports.
  std::function<bool(const std::string& caption, const std::string& text)> AskYesNo;
  // The DOS requests of the 9x floppy class, and the SCSI pass-through of the 9x CD class.
  std::function<std::shared_ptr<tqDosDevice>()> Dos;
  std::function<std::shared_ptr<tqScsiTransport>()> Scsi;
};

}  // namespace vel
