#pragma once
// tqDirectFloppy_W95: floppy, removable and hard disks reached through the DOS
// device services (platform classes 1 and 2). Reads go in requests of 50
// sectors and writes of 10 on class 2, one sector at a time on class 1; a
// failed request is retried one sector shorter from the same start.
#include <memory>

#include "drives/DirectDisk.h"
#include "drives/win9x/DosDevice.h"

namespace vel {

class tqDirectFloppy_W95 : public tqDirectDisk {
public:
  static constexpr std::int32_t kReadRequest = 50;
  static constexpr std::int32_t kWriteRequest = 10;

  tqDirectFloppy_W95() = default;

  std::int32_t DriveNumber = 0;  // A = 1; 0 once the drive proved unusable
  std::int32_t Int13Unit = -1;
  bool Locked = false;

  void Open(const std::string& drive) override;
  bool ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) override;
  bool WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count) override;

  bool LockVolume();
  void UnlockVolume();

private:
  bool Class2() const { return System.PlatformClass == pcWin98Me; }
  bool ReadParameters();
  bool ReadChunks(std::int64_t first, std::int64_t count, velOutputStream& stream);
  bool WriteChunks(std::int64_t first, std::int64_t count, tqInputStream& stream);
  bool ReadSingles(std::int64_t first, std::int64_t count, velOutputStream& stream);
  bool WriteSingles(std::int64_t first, std::int64_t count, tqInputStream& stream);
  std::shared_ptr<tqDosDevice> m_dos;
};

}  // namespace vel
