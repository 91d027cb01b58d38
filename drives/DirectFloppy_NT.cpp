/*
 * Opens a raw device handle and moves whole sectors through it. Open has to succeed first, since
 * both transfer methods refuse to run without a device and a positive sector size. A transfer cuts
 * its run into requests of at most 100 sectors, passes them to TransferRequest, and turns the
 * steps reported back into progress events whose handler can end the run.
 */
#include "drives/DirectFloppy_NT.h"

#include <algorithm>
#include <cerrno>

#include "common/Formatting.h"
#include "drives/RequestLoop.h"

namespace vel {

std::string VolumeMismatchCaption(const std::string& drive) {
  return "Logical structure of CD-ROM in drive " + drive + " is invalid";
}

std::string VolumeMismatchText(const std::string& applicationId, std::int64_t missingBytes) {
  return "Volume header of this CD contains incorrect amount of logical sectors.\r\r"
         "This information was written on CD during creation by the application with following ID:\r" +
         applicationId + "\r\rCaptured image will be corrupted, because last " + FormatSize(double(missingBytes)) +
         " of the image can't be read.\rContinue?";
}

// State from an earlier drive is dropped before the new one is asked for, so a failed open leaves
// no old handle or size behind.
void tqDirectFloppy_NT::Open(const std::string& drive) {
  tqDirectDisk::Open(drive);
  m_device.reset();
  SectorCount = 0;
  SectorSize = 0;
  ApplicationId.clear();
  VolumeMismatch = false;
  NotReady = true;
  IsOpen = false;

  // Without an OpenDevice service the result is an empty handle with ENODEV, which takes the error
  // 16 path below.
  tqOpenedDevice opened = System.OpenDevice ? System.OpenDevice(drive, System.Access) : tqOpenedDevice{nullptr, ENODEV};
  // No medium: the object counts as open and not ready, so callers offer Retry.
  if (opened.Error == ENOMEDIUM || (opened.Device && opened.Device->Size() <= 0)) {
    RecordError(11);
    IsOpen = true;
    Kind = DriveFloppy;
    return;
  }
  if (!opened.Device) {
    // The error is recorded first; a message from the platform then replaces it, keeping the
    // Source already held. IsOpen stays false here, unlike the case without a medium.
    RecordError(16, opened.Error);
    // No rights to the drive is the user's to mend, not a fault to report.
    if (!opened.Message.empty()) ErrorDesc.SetError(opened.Message, ErrorDesc.Source, 16, false);
    return;
  }
  m_device = std::move(opened.Device);
  NotReady = false;
  IsOpen = true;
  SectorSize = m_device->LogicalSectorSize();
  // The division drops a partial sector at the end: 1,474,560 bytes at 512 give 2880 sectors.
  SectorCount = SectorSize > 0 ? m_device->Size() / SectorSize : 0;
  // The device's own size plays the part of the CD's first partition.
  const bool layoutKnown = Kind == DriveCdRom;
  const std::int64_t partitionLength = m_device->Size();
  // On a CD the probe may replace the count with the one in the volume header. HeaderSectorCount
  // keeps that figure, because CheckVolumeSize may raise SectorCount afterwards.
  ProbeMedia();
  HeaderSectorCount = SectorCount;
  if (layoutKnown) CheckVolumeSize(partitionLength);
}

// Compares the size the volume states with that of the device. With 2048-byte sectors, a header of
// 300000 sectors and a device of 614,809,600 bytes, 409,600 bytes are missing and SectorCount
// becomes 300200. The count is raised whatever the user answers; the answer goes only into
// MismatchAccepted.
void tqDirectFloppy_NT::CheckVolumeSize(std::int64_t partitionLength) {
  const std::int64_t volumeSize = SectorCount * std::int64_t(SectorSize);
  if (SectorSize <= 0 || volumeSize >= partitionLength) return;
  const std::int64_t missing = partitionLength - volumeSize;
  SectorCount = partitionLength / SectorSize;
  VolumeMismatch = true;
  if (AskOnMismatch && System.AskYesNo)
    MismatchAccepted = System.AskYesNo(VolumeMismatchCaption(Drive), VolumeMismatchText(ApplicationId, missing));
}

bool tqDirectFloppy_NT::ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) {
  if (!m_device || SectorSize <= 0 || first < 0) return false;
  const std::size_t sectorSize = std::size_t(SectorSize);
  // The buffer is no larger than the run needs, and holds at least one sector even when count is
  // 0.
  const std::int64_t requestSectors = std::min<std::int64_t>(kRequestSectors, std::max<std::int64_t>(count, 1));
  tqAlignedBuffer request(std::size_t(requestSectors) * sectorSize, m_device->BufferAlignment());
  bool result = true;
  // Every sector is its own event and write, read with its request or alone.
  const TRequestStep step = [&](bool ok, std::int64_t at, std::int64_t n, const std::uint8_t* data) {
    // One failed sector makes the final result false, but the loop still goes on to the sectors
    // after it.
    result = result && ok;
    for (std::int64_t i = 0; i < n; ++i) {
      bool streamFailed = false;
      // A std::exception from the stream counts as a failed write, so the handler hears of it as
      // streamFailed and the transfer is not torn down by it.
      try {
        streamFailed = !stream.Write(data + std::size_t(i) * sectorSize, sectorSize);
      } catch (const std::exception&) {
        streamFailed = true;
      }
      if (!Fire(streamFailed, ok, at + i, 1)) return false;
    }
    return true;
  };
  // A count of 250 goes out as requests of 100, 100 and 50 sectors.
  for (std::int64_t index = 0; index < count;) {
    const std::int64_t n = std::min<std::int64_t>(kRequestSectors, count - index);
    switch (TransferRequest(*m_device, false, first + index, n, SectorSize, request.Data(), step)) {
      case TRequestEnd::Going: break;
      // Being stopped is no failure in itself: the result tells only whether the sectors handled
      // so far were read.
      case TRequestEnd::Stopped: return result;
      case TRequestEnd::Gone:  // the rest of the drive is one failed step, not a retry per sector
        Fire(false, false, first + index, count - index);
        return false;
    }
    index += n;
  }
  return result;
}

bool tqDirectFloppy_NT::WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count) {
  if (!m_device || SectorSize <= 0 || first < 0) return false;
  const std::size_t sectorSize = std::size_t(SectorSize);
  tqAlignedBuffer buffer(std::size_t(kRequestSectors) * sectorSize, m_device->BufferAlignment());
  bool result = true;
  const TRequestStep step = [&](bool ok, std::int64_t at, std::int64_t n, const std::uint8_t*) {
    result = result && ok;
    // A request that went through is one event for all its sectors, while a retried one gives an
    // event per sector.
    return Fire(false, ok, at, n);
  };
  for (std::int64_t index = 0; index < count;) {
    const std::int64_t n = std::min<std::int64_t>(kRequestSectors, count - index);
    const std::size_t bytes = std::size_t(n) * sectorSize;
    // The buffer is reused, so without clearing it a short image would be followed by bytes of the
    // previous request. The loop below gathers short reads until the request is full or Read
    // returns 0; part starts at 1 only to let the first pass in.
    buffer.Zero(0, bytes);
    // What the image lacks stays zero: a drive larger than the image gets zeros after it.
    for (std::size_t got = 0, part = 1; got < bytes && part > 0; got += part)
      part = stream.Read(buffer.Data() + got, bytes - got);
    const TRequestEnd end = TransferRequest(*m_device, true, first + index, n, SectorSize, buffer.Data(), step);
    if (end == TRequestEnd::Gone) {
      Fire(false, false, first + index, count - index);
      return false;
    }
    // Leaves the loop instead of returning, so that what was written before the stop is still
    // flushed.
    if (end == TRequestEnd::Stopped) break;
    index += n;
  }
  // Flush stands first in the expression so that it runs even when a sector has failed.
  return m_device->Flush() && result;
}

}  // namespace vel
