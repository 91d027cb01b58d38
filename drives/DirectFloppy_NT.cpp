/*
 * Serves a drive through one raw device handle. Open obtains the handle, takes size and sector
 * size from the device, then lets ProbeMedia refine them, and for a CD compares the volume's
 * stated size with the device's. The transfers share that handle and SectorSize, so both refuse to
 * run until Open has set them. Each moves large requests and drops to single sectors where one
 * fails, reporting progress through Fire, whose answer can end the transfer early.
 */
#include "drives/DirectFloppy_NT.h"

#include <algorithm>
#include <cerrno>

#include "common/Formatting.h"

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

void tqDirectFloppy_NT::Open(const std::string& drive) {
  tqDirectDisk::Open(drive);
  m_device.reset();
  SectorCount = 0;
  SectorSize = 0;
  ApplicationId.clear();
  VolumeMismatch = false;
  NotReady = true;
  IsOpen = false;

  tqOpenedDevice opened = System.OpenDevice ? System.OpenDevice(drive, System.Access) : tqOpenedDevice{nullptr, ENODEV};
  // No medium: the object counts as open and not ready, so callers offer Retry.
  if (opened.Error == ENOMEDIUM || (opened.Device && opened.Device->Size() <= 0)) {
    // IsOpen becomes true while m_device stays null, so ReadSectors and WriteSectors still return
    // false until a later Open finds a medium.
    RecordError(11);
    IsOpen = true;
    Kind = DriveFloppy;
    return;
  }
  if (!opened.Device) {
    RecordError(16, opened.Error);
    return;
  }
  m_device = std::move(opened.Device);
  NotReady = false;
  IsOpen = true;
  SectorSize = m_device->LogicalSectorSize();
  // A sector size of zero gives a count of zero instead of a division by zero.
  SectorCount = SectorSize > 0 ? m_device->Size() / SectorSize : 0;
  // The device's own size plays the part of the CD's first partition.
  const bool layoutKnown = Kind == DriveCdRom;
  // Both values are taken before ProbeMedia, which may change Kind and, on a CD, replaces the
  // sector count and size with those of the volume descriptor.
  const std::int64_t partitionLength = m_device->Size();
  ProbeMedia();
  HeaderSectorCount = SectorCount;
  if (layoutKnown) CheckVolumeSize(partitionLength);
}

// Needs the volume's figures in SectorCount and SectorSize. Example: 1000 sectors of 2048 bytes on
// a device of 2457600 bytes leave 409600 bytes missing, so SectorCount rises to 1200 while
// HeaderSectorCount keeps 1000.
void tqDirectFloppy_NT::CheckVolumeSize(std::int64_t partitionLength) {
  const std::int64_t volumeSize = SectorCount * std::int64_t(SectorSize);
  if (SectorSize <= 0 || volumeSize >= partitionLength) return;
  const std::int64_t missing = partitionLength - volumeSize;
  SectorCount = partitionLength / SectorSize;
  VolumeMismatch = true;
  if (AskOnMismatch && System.AskYesNo)
    MismatchAccepted = System.AskYesNo(VolumeMismatchCaption(Drive), VolumeMismatchText(ApplicationId, missing));
}

bool tqDirectFloppy_NT::ReadSingleSector(std::int64_t sector, tqAlignedBuffer& buffer) {
  buffer.Zero(0, std::size_t(SectorSize));
  if (m_device->ReadAt(sector * SectorSize, buffer.Data(), std::size_t(SectorSize))) return true;
  buffer.Zero(0, std::size_t(SectorSize));  // a failed read may leave part of the sector behind
  return false;
}

bool tqDirectFloppy_NT::ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) {
  if (!m_device || SectorSize <= 0 || first < 0) return false;
  const std::size_t sectorSize = std::size_t(SectorSize);
  // Keeps the buffer between 1 and 100 sectors: a count of 30 allocates 30, a count of 0 still
  // one.
  const std::int64_t requestSectors = std::min<std::int64_t>(kRequestSectors, std::max<std::int64_t>(count, 1));
  tqAlignedBuffer request(std::size_t(requestSectors) * sectorSize, m_device->BufferAlignment());
  tqAlignedBuffer single(sectorSize, m_device->BufferAlignment());
  bool result = true;
  std::int64_t index = 0;
  for (std::int64_t remaining = count; remaining > 0;) {
    const std::int64_t n = std::min<std::int64_t>(kRequestSectors, remaining);
    const std::size_t bytes = std::size_t(n) * sectorSize;
    // For a count of 250 the requests are 100, 100 and 50 sectors. One failed request makes the
    // result false even if its sectors then read singly; the handler learns the outcome of each
    // sector.
    bool chunkOk = m_device->ReadAt((first + index) * SectorSize, request.Data(), bytes);
    result = result && chunkOk;
    for (std::int64_t i = 0; i < n; ++i, ++index) {
      bool sectorOk = true;
      const std::uint8_t* data = request.Data() + std::size_t(i) * sectorSize;
      if (!chunkOk) {
        // An unreadable sector comes back as zeros and is still written to the stream, so later
        // sectors keep their offsets in the image.
        sectorOk = ReadSingleSector(first + index, single);
        data = single.Data();
      }
      bool streamFailed = false;
      try {
        streamFailed = !stream.Write(data, sectorSize);
      } catch (const std::exception&) {
        streamFailed = true;
      }
      // A stop can fall inside a request. It does not make the result false by itself, and neither
      // does a stream failure, which is passed only to the handler.
      if (!Fire(streamFailed, sectorOk, first + index, 1)) return result;
    }
    remaining -= n;
  }
  return result;
}

// Ends early once the handler clears cont, which also ends the caller's loop. The caller puts this
// call before its "&& result", since the other order would skip the writes after an earlier
// failure.
bool tqDirectFloppy_NT::WriteSingleSectors(std::int64_t first, const std::uint8_t* data, std::int64_t n, bool& cont) {
  bool allWritten = true;
  for (std::int64_t j = 0; j < n && cont; ++j) {
    const bool ok = m_device->WriteAt((first + j) * SectorSize, data + std::size_t(j) * std::size_t(SectorSize),
                                      std::size_t(SectorSize));
    allWritten = allWritten && ok;
    cont = Fire(false, ok, first + j, 1);
  }
  return allWritten;
}

bool tqDirectFloppy_NT::WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count) {
  if (!m_device || SectorSize <= 0 || first < 0) return false;
  const std::size_t sectorSize = std::size_t(SectorSize);
  tqAlignedBuffer buffer(std::size_t(kRequestSectors) * sectorSize, m_device->BufferAlignment());
  bool result = true;
  bool cont = true;
  std::int64_t index = 0;
  for (std::int64_t remaining = count; remaining > 0 && cont;) {
    const std::int64_t n = std::min<std::int64_t>(kRequestSectors, remaining);
    const std::size_t bytes = std::size_t(n) * sectorSize;
    // The buffer is reused, so without this a short image would send data of the previous request
    // to the drive.
    buffer.Zero(0, bytes);
    // What the image lacks stays zero: a drive larger than the image gets zeros after it.
    for (std::size_t got = 0, step = 1; got < bytes && step > 0; got += step)
      step = stream.Read(buffer.Data() + got, bytes - got);
    // A failed request is written again sector by sector: only the sectors that
    // stay unwritten count as failed.
    if (m_device->WriteAt((first + index) * SectorSize, buffer.Data(), bytes))
      cont = Fire(false, true, first + index, n);
    else
      result = WriteSingleSectors(first + index, buffer.Data(), n, cont) && result;
    index += n;
    remaining -= n;
  }
  // Flush stands first so that it runs even after a failed or stopped transfer.
  return m_device->Flush() && result;
}

}  // namespace vel
