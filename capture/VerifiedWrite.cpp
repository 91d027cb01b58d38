#include "capture/VerifiedWrite.h"

#include <zlib.h>

#include <algorithm>
#include <future>

#include "capture/CaptureEngine.h"

namespace vel {

tqSectorHashes::tqSectorHashes(std::size_t sectorSize) : m_sectorSize(sectorSize) {
  const std::vector<std::uint8_t> zero(sectorSize, 0);
  m_zero = Of(zero.data());
}

std::uint32_t tqSectorHashes::Of(const std::uint8_t* sector) const {
  return std::uint32_t(crc32_z(0, sector, m_sectorSize));
}

void tqSectorHashes::Add(const std::uint8_t* data, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) m_hashes.push_back(Of(data + std::size_t(i) * m_sectorSize));
}

std::uint32_t tqSectorHashes::Expected(std::int64_t sector) const {
  return sector >= 0 && sector < Count() ? m_hashes[std::size_t(sector)] : m_zero;
}

void AddToRuns(std::vector<tqSectorRun>& runs, std::int64_t sector) {
  if (!runs.empty() && runs.back().First + runs.back().Count == sector)
    ++runs.back().Count;
  else
    runs.push_back({sector, 1});
}

std::string RunText(const tqSectorRun& run) {
  if (run.Count <= 1) return "Sector " + std::to_string(run.First);
  return "Sectors " + std::to_string(run.First) + "-" + std::to_string(run.First + run.Count - 1);
}

namespace {

// Reads until size bytes are in or the image ends; how many came.
std::size_t ReadFull(tqInputStream& image, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  for (std::size_t step = 1; got < size && step > 0; got += step) step = image.Read(data + got, size - got);
  return got;
}

// A whole number of sectors per request, at least one.
std::int64_t RequestSectors(std::int64_t sectorSize) {
  return std::max<std::int64_t>(1, std::int64_t(kWriteRequestBytes) / sectorSize);
}

}  // namespace

void tqCaptureEngine::AddLogLine(const std::string& line) {
  LogLines.push_back(line);
  m_listener.LogLineAdded(line);
}

bool tqCaptureEngine::WriteStages(tqDirectDisk& disk, tqBlockDevice& device, tqInputStream& image,
                                  TSectorsEvent handler) {
  WriteResult = {};
  TSectorsEvent events = handler ? std::move(handler)
                                 : TSectorsEvent([this](bool f, bool ok, std::int64_t first, std::int64_t n, bool& c) {
                                     SectorsDone(f, ok, first, n, c);
                                   });
  Caption = "Writing...";
  Maximum = disk.SectorCount;
  SectorSize = disk.SectorSize;
  m_listener.TransferStarted(disk, true);
  Watch.Reset();
  const std::int64_t headSectors =
      std::min<std::int64_t>(Maximum, std::max<std::int64_t>(1, kWriteHeadBytes / SectorSize));
  tqSectorHashes hashes{std::size_t(SectorSize)};
  const bool written = SectorSize > 0 && WriteImageSectors(device, image, hashes, headSectors, events);
  if (written && WriteOptions.Verify && !Aborted) VerifyStage(device, hashes, events);
  if (!Aborted) CloseAllowed = true;
  m_listener.TransferEnded();
  return LogLines.empty();
}

// Writes count sectors from data at first, sector by sector where the request
// fails; false when the drive has gone (the rest of it is then one failed step).
bool tqCaptureEngine::WriteRequest(tqBlockDevice& device, std::int64_t first, const std::uint8_t* data,
                                   std::int64_t count, TSectorsEvent& events, bool& cont) {
  const std::size_t sectorSize = std::size_t(SectorSize);
  if (device.WriteAt(first * SectorSize, data, std::size_t(count) * sectorSize)) {
    events(false, true, first, count, cont);
    return true;
  }
  for (std::int64_t i = 0; i < count && cont; ++i) {
    if (device.Gone()) {
      events(false, false, first + i, Maximum - first - i, cont);
      return false;
    }
    const bool ok = device.WriteAt((first + i) * SectorSize, data + std::size_t(i) * sectorSize, sectorSize);
    events(false, ok, first + i, 1, cont);
  }
  return true;
}

// The image onto the drive: its first MiB zeroed and flushed, the rest written
// and flushed, then the first MiB written and flushed. A write that stops early
// leaves no partition table or boot sector behind. False when it stopped early.
bool tqCaptureEngine::WriteImageSectors(tqBlockDevice& device, tqInputStream& image, tqSectorHashes& hashes,
                                        std::int64_t headSectors, TSectorsEvent& events) {
  const std::size_t sectorSize = std::size_t(SectorSize);
  const auto imageFailed = [this] {
    const std::string error = WriteOptions.ImageError ? WriteOptions.ImageError() : std::string();
    if (error.empty()) return false;
    WriteResult.ImageFailed = true;
    WriteResult.ImageError = error;
    AddLogLine(error);
    return true;
  };
  // The image's own first MiB waits in memory while the drive's is zeroed.
  const std::size_t headBytes = std::size_t(headSectors) * sectorSize;
  tqAlignedBuffer head(headBytes, device.BufferAlignment());
  head.Zero(0, headBytes);
  std::size_t filled = ReadFull(image, head.Data(), headBytes);
  WriteResult.ImageBytes = std::int64_t(filled);
  bool imageEnded = filled < headBytes;
  if (imageEnded && imageFailed()) return false;
  hashes.Add(head.Data(), std::int64_t((filled + sectorSize - 1) / sectorSize));

  bool cont = true;
  if (headSectors < Maximum) {
    tqAlignedBuffer zeros(headBytes, device.BufferAlignment());
    zeros.Zero(0, headBytes);
    // Only a precaution: the head is written again at the end, and its errors reported then.
    if ((!device.WriteAt(0, zeros.Data(), headBytes) || !device.Flush()) && device.Gone()) {
      events(false, false, 0, Maximum, cont);
      return false;
    }
  }

  // The next request is read from the image (unpacked and hashed) while the
  // current one is written: a compressed image then costs the slower of the
  // two, not their sum. Only one side touches the image and the hashes at a time.
  const std::int64_t requestSectors = RequestSectors(SectorSize);
  struct Request {
    tqAlignedBuffer Buffer;
    bool Zero = false;  // after the image's end the buffer stays zeros
  };
  Request requests[2] = {{tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, device.BufferAlignment())},
                         {tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, device.BufferAlignment())}};
  const auto fill = [&](Request& request, std::int64_t sector) {
    const std::size_t bytes = std::size_t(std::min(requestSectors, Maximum - sector)) * sectorSize;
    std::size_t got = 0;
    if (!imageEnded) {
      got = ReadFull(image, request.Buffer.Data(), bytes);
      WriteResult.ImageBytes += std::int64_t(got);
      imageEnded = got < bytes;
      hashes.Add(request.Buffer.Data(), std::int64_t((got + sectorSize - 1) / sectorSize));
    }
    if (got < bytes && !request.Zero) {
      request.Buffer.Zero(got, request.Buffer.Size() - got);
      request.Zero = imageEnded && got == 0;
    }
  };
  std::future<void> pending;
  if (headSectors < Maximum) pending = std::async(std::launch::async, fill, std::ref(requests[0]), headSectors);
  int current = 0;
  for (std::int64_t sector = headSectors; sector < Maximum && cont;) {
    pending.get();
    if (imageEnded && imageFailed()) return false;
    const std::int64_t n = std::min(requestSectors, Maximum - sector);
    if (sector + n < Maximum)
      pending = std::async(std::launch::async, fill, std::ref(requests[current ^ 1]), sector + n);
    const bool going = WriteRequest(device, sector, requests[current].Buffer.Data(), n, events, cont);
    if (pending.valid()) pending.wait();
    if (!going) return false;
    current ^= 1;
    sector += n;
  }
  if (!cont) return false;

  // Data after the drive's last sector: the image was larger than the drive.
  // An image that fills the drive exactly is read to its end, so that a
  // compressed file's closing checks are made.
  std::uint8_t extra = 0;
  if (!imageEnded) {
    const bool more = image.Read(&extra, 1) == 1;
    if (more && !WriteOptions.TruncateAgreed) {
      WriteResult.ImageTooLarge = true;
      AddLogLine("The image is larger than the drive: its end was not written.");
      return false;
    }
    if (!more && imageFailed()) return false;
  }
  const std::string flushError = "The drive reported an error while completing the write.";
  if (!device.Flush()) AddLogLine(flushError);
  if (!WriteRequest(device, 0, head.Data(), headSectors, events, cont)) return false;
  if (!device.Flush() && (LogLines.empty() || LogLines.back() != flushError)) AddLogLine(flushError);
  return cont;
}

// Reads the whole drive back and compares every sector with the hash of what
// was written to it. Sectors that already failed to write are not listed again.
void tqCaptureEngine::VerifyStage(tqBlockDevice& device, const tqSectorHashes& hashes, TSectorsEvent& events) {
  if (WriteOptions.BeforeVerify) WriteOptions.BeforeVerify();
  device.DropCache();
  WriteResult.Stage = TWriteStage::Verifying;
  Caption = "Verifying...";
  Position = 0;
  TotalBytes = 0;
  Watch.Reset();
  m_listener.StageChanged(Caption);

  std::vector<std::int64_t> failedWrites = BadSectors;
  std::sort(failedWrites.begin(), failedWrites.end());
  const std::size_t sectorSize = std::size_t(SectorSize);
  const auto compare = [&](std::int64_t sector, const std::uint8_t* data) {
    if (hashes.Of(data) != hashes.Expected(sector) &&
        !std::binary_search(failedWrites.begin(), failedWrites.end(), sector))
      AddToRuns(WriteResult.Mismatches, sector);
  };
  // The next request is read from the drive while the current one is compared.
  const std::int64_t requestSectors = RequestSectors(SectorSize);
  struct Request {
    tqAlignedBuffer Buffer;
    bool Read = false;
  };
  Request requests[2] = {{tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, device.BufferAlignment())},
                         {tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, device.BufferAlignment())}};
  const auto read = [&](Request& request, std::int64_t sector) {
    const std::int64_t n = std::min(requestSectors, Maximum - sector);
    request.Read = device.ReadAt(sector * SectorSize, request.Buffer.Data(), std::size_t(n) * sectorSize);
  };
  std::future<void> pending = std::async(std::launch::async, read, std::ref(requests[0]), std::int64_t(0));
  int current = 0;
  bool cont = true;
  for (std::int64_t sector = 0; sector < Maximum && cont;) {
    pending.get();
    const std::int64_t n = std::min(requestSectors, Maximum - sector);
    const auto readNext = [&] {
      if (sector + n < Maximum)
        pending = std::async(std::launch::async, read, std::ref(requests[current ^ 1]), sector + n);
    };
    std::uint8_t* data = requests[current].Buffer.Data();
    if (requests[current].Read) {
      readNext();
      for (std::int64_t i = 0; i < n; ++i) compare(sector + i, data + std::size_t(i) * sectorSize);
    } else if (device.Gone()) {
      WriteResult.UnreadableBack.push_back({sector, Maximum - sector});
      events(false, true, sector, Maximum - sector, cont);
      break;
    } else {
      // Sector by sector, to name the ones that cannot be read.
      for (std::int64_t i = 0; i < n; ++i) {
        if (device.ReadAt((sector + i) * SectorSize, data, sectorSize))
          compare(sector + i, data);
        else
          AddToRuns(WriteResult.UnreadableBack, sector + i);
      }
      readNext();
    }
    events(false, true, sector, n, cont);
    if (!cont && pending.valid()) pending.wait();
    current ^= 1;
    sector += n;
  }
  for (const tqSectorRun& run : WriteResult.Mismatches)
    AddLogLine(RunText(run) + (run.Count > 1 ? " - differ" : " - differs") + " from the image.");
  for (const tqSectorRun& run : WriteResult.UnreadableBack) AddLogLine(RunText(run) + " - cannot be read back.");
  WriteResult.Verified = cont && !Aborted && WriteResult.Mismatches.empty() && WriteResult.UnreadableBack.empty();
}

std::string tqCaptureEngine::WriteOutcome(bool ok) const {
  if (Aborted && WriteResult.Stage == TWriteStage::Verifying)
    return "Writing completed; verifying was aborted by user.";
  std::string text = Outcome(ok, true);
  if (ok && WriteResult.Verified) text += "\r\nVerified: the drive reads back the same as the image.";
  return text;
}

}  // namespace vel
