#pragma once
// SCSI pass-through to one Linux device (a CD-ROM drive such as /dev/sr0) over
// SG_IO: the device is adapter 0, target 0, LUN 0.
#include <string>

#include "drives/Scsi.h"

namespace vel {

class tqSgTransport : public tqScsiTransport {
public:
  explicit tqSgTransport(const std::string& device);
  ~tqSgTransport() override;
  tqSgTransport(const tqSgTransport&) = delete;
  tqSgTransport& operator=(const tqSgTransport&) = delete;

  int AdapterCount() override { return m_fd >= 0 ? 1 : 0; }
  bool AdapterInquiry(int adapter, int& maxTargets) override;
  std::optional<int> DeviceType(TScsiAddress address) override;
  std::optional<int> DiskDrive(TScsiAddress) override { return std::nullopt; }
  tqScsiOutcome Execute(TScsiAddress address, const std::uint8_t* cdb, std::size_t cdbLength, std::uint8_t* buffer,
                        std::size_t bufferLength, unsigned timeoutMs) override;
  bool VolumeReady(char) override { return m_fd >= 0; }

private:
  int m_fd = -1;
};

}  // namespace vel
