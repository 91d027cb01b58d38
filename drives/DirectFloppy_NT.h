#pragma once
// tqDirectFloppy_NT: every drive of a platform that gives a raw device handle
// (floppy, removable and hard disks, CD-ROM drives). Moves whole sectors in
// requests of 100, falling back to single sectors when a request fails (the
// one request loop of drives/RequestLoop).
#include <memory>

#include "drives/BlockDevice.h"
#include "drives/DirectDisk.h"

namespace vel {

class tqDirectFloppy_NT : public tqDirectDisk {
public:
  static constexpr std::int32_t kRequestSectors = 100;

  using tqDirectDisk::tqDirectDisk;
  ~tqDirectFloppy_NT() override = default;

  void Open(const std::string& drive) override;
  bool ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) override;
  bool WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count) override;
  tqBlockDevice* BlockDevice() override { return m_device.get(); }

private:
  void CheckVolumeSize(std::int64_t partitionLength);
  std::unique_ptr<tqBlockDevice> m_device;  // the handle; none while not open
};

// The question asked about a CD whose volume header states fewer sectors than the drive holds.
std::string VolumeMismatchCaption(const std::string& drive);
std::string VolumeMismatchText(const std::string& applicationId, std::int64_t missingBytes);

}  // namespace vel
