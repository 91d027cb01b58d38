#pragma once
// Block devices (and, by explicit choice, regular files) opened for raw sector
// access: unbuffered (O_DIRECT) where the device allows it, buffered otherwise.
#include <string>

#include "drives/BlockDevice.h"
#include "drives/DriveSystem.h"

namespace vel {

// Opens path read-write (read-only where writing is refused), or with ReadOnly
// only for reading. A regular file
// is accepted only when allowRegularFile is true (it then counts as a disk of
// 512-byte sectors); anything else fails with ENOTBLK.
tqOpenedDevice OpenLinuxBlockDevice(const std::string& path, bool allowRegularFile,
                                    TDeviceAccess access = TDeviceAccess::ReadWrite);

}  // namespace vel
