#pragma once
// tqDirectDisk: an opened physical drive read and written sector by sector, the
// common base of the access classes. Made only by CreateDirectDisk.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DriveKind.h"
#include "common/ErrorDesc.h"
#include "drives/BlockDevice.h"
#include "drives/DriveSystem.h"
#include "drives/SectorStreams.h"
#include "image/Streams.h"

namespace vel {

// Progress of ReadSectors and WriteSectors, fired after every step. The handler
// clears cont to stop the transfer after this step.
using TSectorsEvent =
    std::function<void(bool streamFailed, bool readOk, std::int64_t firstSector, std::int64_t count, bool& cont)>;

class tqDirectDisk {
public:
  tqDirectDisk() = default;
  explicit tqDirectDisk(bool askOnMismatch) : AskOnMismatch(askOnMismatch) {}
  tqDirectDisk(const tqDirectDisk&) = delete;
  tqDirectDisk& operator=(const tqDirectDisk&) = delete;
  virtual ~tqDirectDisk() { Cleanup(); }

  std::string Drive;  // device path ("/dev/sdb"), or a letter on the 9x classes
  bool NotReady = true;
  // 64-bit: disks above 1 TiB hold more than 2^31 sectors of 512 bytes.
  std::int64_t SectorCount = 0;
  std::int32_t SectorSize = 0;
  bool IsOpen = false;
  std::int32_t RequestSize = 100;
  TSectorsEvent OnSectors;
  TDriveKind Kind = DriveNone;
  std::int64_t FirstPrimaryOffset = 0;
  std::int64_t PrimaryOffset = 0;
  std::int64_t HeaderSectorCount = 0;
  bool MismatchAccepted = false;
  bool VolumeMismatch = false;
  std::string ApplicationId;
  bool AskOnMismatch = false;
  TErrorDesc ErrorDesc;
  tqDriveSystem System;  // the platform services this object reaches its drive through

  // Sets Drive and Kind from the drive type and records error 1; every override
  // calls it first, so error 1 stands unless the override records its own.
  virtual void Open(const std::string& drive);
  virtual void Cleanup() {}
  // Appends sectors first .. first+count-1 to stream.
  virtual bool ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count);
  // Takes count sectors from stream and writes them from sector first on.
  virtual bool WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count);
  // The first byteCount bytes of the sectors from first on.
  virtual bool ReadData(std::int64_t first, velOutputStream& stream, std::int64_t byteCount);

  void SetRequestSize(std::int32_t n) { RequestSize = n; }
  // The open device at byte offsets, for writers that order and check their own
  // requests; none on classes without one.
  virtual tqBlockDevice* BlockDevice() { return nullptr; }
  // Reads sector 0 (a FAT media byte refines Kind) or, on a CD, the volume
  // descriptors (their primary descriptor gives the size). No progress events.
  void ProbeMedia();

  struct VolumeDescriptorFacts {
    std::int64_t VolumeSpaceSize = 0;
    std::int32_t LogicalBlockSize = 0;
    std::string ApplicationId;
    bool TerminatorSeen = false;
  };
  // True when buffer holds a primary volume descriptor; the facts are filled then.
  static bool ParseVolumeDescriptor(const std::vector<std::uint8_t>& buffer, VolumeDescriptorFacts& facts);

protected:
  // Fires OnSectors when attached; returns the handler's cont.
  bool Fire(bool streamFailed, bool ok, std::int64_t first, std::int64_t count);
  void RecordError(int number, std::int64_t code = 0);

private:
  void ProbeVolumeDescriptors();
  void ProbeBootSector();
};

// The text of a numbered drive error for a drive ("%s" filled, "%d" with code).
std::string DriveErrorText(int number, const std::string& drive, std::int64_t code = 0);
bool IsInternalDriveError(int number);

}  // namespace vel
