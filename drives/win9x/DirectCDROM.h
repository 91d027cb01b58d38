#pragma once
// tqDirectCDROM: a CD read sector by sector with SCSI READ(10) through the
// pass-through of the 9x platform classes. Never written to.
#include <memory>
#include <vector>

#include "drives/DirectDisk.h"
#include "drives/Scsi.h"

namespace vel {

// A CD-ROM device with the drive letter the system gave it.
struct tqCdRomMapEntry {
  TScsiAddress Address;
  char Letter;
};
// Every CD-ROM device of the transport that the system maps to a drive letter.
std::vector<tqCdRomMapEntry> BuildCdRomDriveMap(tqScsiTransport& transport);

class tqDirectCDROM : public tqDirectDisk {
public:
  tqDirectCDROM() = default;

  TScsiAddress Address;
  TScsiInquiry Inquiry;
  int DeviceType = kDeviceTypeInvalid;
  std::string Description;

  void Open(const std::string& drive) override;
  bool ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) override;

private:
  bool FindCdRomAddress(char letter);
  void ReadParameters();
  std::shared_ptr<tqScsiTransport> m_scsi;
};

}  // namespace vel
