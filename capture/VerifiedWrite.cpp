#include "capture/VerifiedWrite.h"

#include <zlib.h>

#include <algorithm>
#include <future>

#include "capture/BlockMap.h"
#include "capture/CaptureEngine.h"
#include "drives/RequestLoop.h"
#include "records/Digests.h"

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

// The ranges of a block map checked as the image's bytes pass, in order: the
// first range whose SHA-256 differs is named.
class tqRangeCheck {
public:
  explicit tqRangeCheck(const tqBlockMap* map) : m_map(map) {}
  void Add(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
    if (!m_map || !m_error.empty()) return;
    const std::int64_t end = offset + std::int64_t(size);
    while (m_next < m_map->Ranges.size()) {
      const tqBlockMap::Range& r = m_map->Ranges[m_next];
      const std::int64_t from = r.First * m_map->BlockSize;
      const std::int64_t to = std::min((r.Last + 1) * m_map->BlockSize, m_map->ImageSize);
      const std::int64_t a = std::max(from, offset), b = std::min(to, end);
      if (a < b) m_sum.Update(data + (a - offset), std::size_t(b - a));
      if (to > end) return;  // the range goes on in the next piece
      if (!r.Checksum.empty() && m_sum.FinishHex()[0] != r.Checksum)
        m_error = "The image does not match its block map: blocks " + std::to_string(r.First) + "-" +
                  std::to_string(r.Last) + " differ from their checksum; the write was stopped.";
      m_sum = velDigester({DigestKind::Sha256});
      ++m_next;
      if (!m_error.empty()) return;
    }
  }
  const std::string& Error() const { return m_error; }

private:
  const tqBlockMap* m_map;
  std::size_t m_next = 0;
  velDigester m_sum{{DigestKind::Sha256}};
  std::string m_error;
};

// A whole number of sectors per request, at least one.
std::int64_t RequestSectors(std::int64_t sectorSize) {
  return std::max<std::int64_t>(1, std::int64_t(kWriteRequestBytes) / sectorSize);
}

}  // namespace

tqVerifiedWrite::tqVerifiedWrite(tqCaptureEngine& engine, tqTransferListener& listener, tqBlockDevice& device)
    : m_engine(engine), m_listener(listener), m_device(device) {}

bool tqVerifiedWrite::Mapped(std::int64_t sector) const {
  if (!m_engine.WriteOptions.Map) return true;
  auto it = std::upper_bound(m_mapped.begin(), m_mapped.end(), sector,
                             [](std::int64_t s, const tqSectorRun& run) { return s < run.First; });
  return it != m_mapped.begin() && sector < std::prev(it)->First + std::prev(it)->Count;
}

bool tqVerifiedWrite::WriteMapped(std::int64_t first, const std::uint8_t* data, std::int64_t count, Events& events,
                                  bool& cont) {
  if (!m_engine.WriteOptions.Map) return WriteRequest(first, data, count, events, cont);
  const std::size_t sectorSize = std::size_t(m_engine.SectorSize);
  for (std::int64_t at = first; at < first + count && cont;) {
    std::int64_t end = at;
    const bool mapped = Mapped(at);
    while (end < first + count && Mapped(end) == mapped) ++end;
    if (mapped) {
      if (!WriteRequest(at, data + std::size_t(at - first) * sectorSize, end - at, events, cont)) return false;
    } else {
      events(false, true, at, end - at, cont);  // not in the map: left as it is
    }
    at = end;
  }
  return true;
}

bool tqVerifiedWrite::Run(tqInputStream& image, Events& events) {
  if (const tqBlockMap* map = m_engine.WriteOptions.Map) {
    const std::int64_t sectorSize = m_engine.SectorSize;
    for (const tqBlockMap::Range& r : map->Ranges) {
      const std::int64_t first = r.First * map->BlockSize / sectorSize;
      const std::int64_t end = std::min(
          (std::min((r.Last + 1) * map->BlockSize, map->ImageSize) + sectorSize - 1) / sectorSize, m_engine.Maximum);
      if (end <= first) continue;
      if (!m_mapped.empty() && m_mapped.back().First + m_mapped.back().Count >= first)
        m_mapped.back().Count = std::max(m_mapped.back().Count, end - m_mapped.back().First);
      else
        m_mapped.push_back({first, end - first});
    }
  }
  const std::int64_t headSectors =
      std::min<std::int64_t>(m_engine.Maximum, std::max<std::int64_t>(1, kWriteHeadBytes / m_engine.SectorSize));
  tqSectorHashes hashes{std::size_t(m_engine.SectorSize)};
  const bool written = m_engine.SectorSize > 0 && WriteImageSectors(image, hashes, headSectors, events);
  if (written && m_engine.WriteOptions.Verify && !m_engine.Aborted) VerifyStage(hashes, events);
  // The new partitions show without a replug; a busy answer is said, not an error.
  if (written && !m_device.Gone()) m_engine.WriteResult.PartitionTable = m_device.RereadPartitions();
  return written;
}

// Writes count sectors from data at first through the one request loop; false
// when the drive has gone (the rest of it is then one failed step).
bool tqVerifiedWrite::WriteRequest(std::int64_t first, const std::uint8_t* data, std::int64_t count, Events& events,
                                   bool& cont) {
  std::int64_t goneAt = first;
  const TRequestEnd end = TransferRequest(
      m_device, true, first, count, std::int32_t(m_engine.SectorSize), const_cast<std::uint8_t*>(data),
      [&](bool ok, std::int64_t at, std::int64_t n, const std::uint8_t*) {
        events(false, ok, at, n, cont);
        return cont;
      },
      &goneAt);
  if (end != TRequestEnd::Gone) return true;
  events(false, false, goneAt, m_engine.Maximum - goneAt, cont);
  return false;
}

// The image onto the drive: its first MiB zeroed and flushed, the rest written
// and flushed, then the first MiB written and flushed. A write that stops early
// leaves no partition table or boot sector behind. False when it stopped early.
bool tqVerifiedWrite::WriteImageSectors(tqInputStream& image, tqSectorHashes& hashes, std::int64_t headSectors,
                                        Events& events) {
  const std::size_t sectorSize = std::size_t(m_engine.SectorSize);
  const auto imageFailed = [this] {
    const std::string error = m_engine.WriteOptions.ImageError ? m_engine.WriteOptions.ImageError() : std::string();
    if (error.empty()) return false;
    m_engine.WriteResult.ImageFailed = true;
    m_engine.WriteResult.ImageError = error;
    m_engine.AddLogLine(error);
    return true;
  };
  // The image's own first MiB waits in memory while the drive's is zeroed.
  const std::size_t headBytes = std::size_t(headSectors) * sectorSize;
  tqAlignedBuffer head(headBytes, m_device.BufferAlignment());
  head.Zero(0, headBytes);
  std::size_t filled = ReadFull(image, head.Data(), headBytes);
  m_engine.WriteResult.ImageBytes = std::int64_t(filled);
  bool imageEnded = filled < headBytes;
  if (imageEnded && imageFailed()) return false;
  const tqBlockMap* map = m_engine.WriteOptions.Map;
  tqRangeCheck ranges(map);
  const auto rangesFailed = [&] {
    if (ranges.Error().empty()) return false;
    m_engine.WriteResult.ImageFailed = true;  // the image is not what its map says
    m_engine.WriteResult.ImageError = ranges.Error();
    m_engine.AddLogLine(ranges.Error());
    return true;
  };
  ranges.Add(0, head.Data(), filled);
  if (rangesFailed()) return false;
  // With a map, nothing after the image's end is written.
  const std::int64_t last =
      map ? std::min(m_engine.Maximum, (map->ImageSize + std::int64_t(sectorSize) - 1) / std::int64_t(sectorSize))
          : m_engine.Maximum;
  // Only what is read back is hashed: nothing without the read-back, only the
  // mapped sectors with a block map.
  const auto hashSectors = [&](const std::uint8_t* data, std::int64_t first, std::int64_t count) {
    if (!m_engine.WriteOptions.Verify) return hashes.Skip(count);
    for (std::int64_t i = 0; i < count;) {
      std::int64_t n = 1;
      const bool mapped = Mapped(first + i);
      while (i + n < count && Mapped(first + i + n) == mapped) ++n;
      if (mapped)
        hashes.Add(data + std::size_t(i) * sectorSize, n);
      else
        hashes.Skip(n);
      i += n;
    }
  };
  hashSectors(head.Data(), 0, std::int64_t((filled + sectorSize - 1) / sectorSize));

  bool cont = true;
  if (headSectors < m_engine.Maximum) {
    tqAlignedBuffer zeros(headBytes, m_device.BufferAlignment());
    zeros.Zero(0, headBytes);
    // Only a precaution: the head is written again at the end, and its errors reported then.
    if ((!m_device.WriteAt(0, zeros.Data(), headBytes) || !m_device.Flush()) && m_device.Gone()) {
      events(false, false, 0, m_engine.Maximum, cont);
      return false;
    }
  }

  // The next request is read from the image (unpacked and hashed) while the
  // current one is written: a compressed image then costs the slower of the
  // two, not their sum. Only one side touches the image and the hashes at a time.
  const std::int64_t requestSectors = RequestSectors(m_engine.SectorSize);
  struct Request {
    tqAlignedBuffer Buffer;
    bool Zero = false;  // after the image's end the buffer stays zeros
  };
  Request requests[2] = {{tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, m_device.BufferAlignment())},
                         {tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, m_device.BufferAlignment())}};
  const auto fill = [&](Request& request, std::int64_t sector) {
    const std::size_t bytes = std::size_t(std::min(requestSectors, last - sector)) * sectorSize;
    std::size_t got = 0;
    if (!imageEnded) {
      got = ReadFull(image, request.Buffer.Data(), bytes);
      ranges.Add(m_engine.WriteResult.ImageBytes, request.Buffer.Data(), got);
      m_engine.WriteResult.ImageBytes += std::int64_t(got);
      imageEnded = got < bytes;
      hashSectors(request.Buffer.Data(), sector, std::int64_t((got + sectorSize - 1) / sectorSize));
    }
    if (got < bytes && !request.Zero) {
      request.Buffer.Zero(got, request.Buffer.Size() - got);
      request.Zero = imageEnded && got == 0;
    }
  };
  std::future<void> pending;
  if (headSectors < last) pending = std::async(std::launch::async, fill, std::ref(requests[0]), headSectors);
  int current = 0;
  for (std::int64_t sector = headSectors; sector < last && cont;) {
    pending.get();
    if (imageEnded && imageFailed()) return false;
    if (rangesFailed()) return false;
    const std::int64_t n = std::min(requestSectors, last - sector);
    if (sector + n < last) pending = std::async(std::launch::async, fill, std::ref(requests[current ^ 1]), sector + n);
    const bool going = WriteMapped(sector, requests[current].Buffer.Data(), n, events, cont);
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
    if (more && map) {
      m_engine.WriteResult.ImageFailed = true;
      m_engine.WriteResult.ImageError = "The image is longer than its block map says: its end was not written.";
      m_engine.AddLogLine(m_engine.WriteResult.ImageError);
      return false;
    }
    if (more && !m_engine.WriteOptions.TruncateAgreed) {
      m_engine.WriteResult.ImageTooLarge = true;
      m_engine.AddLogLine("The image is larger than the drive: its end was not written.");
      return false;
    }
    if (!more && imageFailed()) return false;
  }
  const std::string flushError = "The drive reported an error while completing the write.";
  if (!m_device.Flush()) m_engine.AddLogLine(flushError);
  if (!WriteRequest(0, head.Data(), headSectors, events, cont)) return false;
  if (!m_device.Flush() && (m_engine.LogLines.empty() || m_engine.LogLines.back() != flushError))
    m_engine.AddLogLine(flushError);
  return cont;
}

// Reads the whole drive back and compares every sector with the hash of what
// was written to it. Sectors that already failed to write are not listed again.
void tqVerifiedWrite::VerifyStage(const tqSectorHashes& hashes, Events& events) {
  if (m_engine.WriteOptions.BeforeVerify) m_engine.WriteOptions.BeforeVerify();
  m_device.DropCache();
  m_engine.WriteResult.Stage = TWriteStage::Verifying;
  m_engine.Caption = "Verifying...";
  m_engine.Position = 0;
  m_engine.TotalBytes = 0;
  m_engine.Watch.Reset();
  m_listener.StageChanged(m_engine.Caption);

  std::vector<std::int64_t> failedWrites = m_engine.BadSectors;
  std::sort(failedWrites.begin(), failedWrites.end());
  const std::size_t sectorSize = std::size_t(m_engine.SectorSize);
  // With a block map only its ranges are read back.
  const auto anyMapped = [this](std::int64_t first, std::int64_t n) {
    if (!m_engine.WriteOptions.Map) return true;
    auto it = std::lower_bound(m_mapped.begin(), m_mapped.end(), first,
                               [](const tqSectorRun& run, std::int64_t s) { return run.First + run.Count <= s; });
    return it != m_mapped.end() && it->First < first + n;
  };
  const auto compare = [&](std::int64_t sector, const std::uint8_t* data) {
    if (!Mapped(sector)) return;
    if (hashes.Of(data) != hashes.Expected(sector) &&
        !std::binary_search(failedWrites.begin(), failedWrites.end(), sector))
      AddToRuns(m_engine.WriteResult.Mismatches, sector);
  };
  // The next request is read from the drive while the current one is compared.
  const std::int64_t requestSectors = RequestSectors(m_engine.SectorSize);
  struct Request {
    tqAlignedBuffer Buffer;
    bool Read = false;
    bool Skipped = false;  // nothing of it in the block map
  };
  Request requests[2] = {{tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, m_device.BufferAlignment())},
                         {tqAlignedBuffer(std::size_t(requestSectors) * sectorSize, m_device.BufferAlignment())}};
  const auto read = [&](Request& request, std::int64_t sector) {
    const std::int64_t n = std::min(requestSectors, m_engine.Maximum - sector);
    request.Skipped = !anyMapped(sector, n);
    request.Read = request.Skipped ||
                   m_device.ReadAt(sector * m_engine.SectorSize, request.Buffer.Data(), std::size_t(n) * sectorSize);
  };
  std::future<void> pending = std::async(std::launch::async, read, std::ref(requests[0]), std::int64_t(0));
  int current = 0;
  bool cont = true;
  for (std::int64_t sector = 0; sector < m_engine.Maximum && cont;) {
    pending.get();
    const std::int64_t n = std::min(requestSectors, m_engine.Maximum - sector);
    const auto readNext = [&] {
      if (sector + n < m_engine.Maximum)
        pending = std::async(std::launch::async, read, std::ref(requests[current ^ 1]), sector + n);
    };
    std::uint8_t* data = requests[current].Buffer.Data();
    if (requests[current].Skipped) {
      readNext();
    } else if (requests[current].Read) {
      readNext();
      for (std::int64_t i = 0; i < n; ++i) compare(sector + i, data + std::size_t(i) * sectorSize);
    } else if (m_device.Gone()) {
      m_engine.WriteResult.UnreadableBack.push_back({sector, m_engine.Maximum - sector});
      events(false, true, sector, m_engine.Maximum - sector, cont);
      break;
    } else {
      // Sector by sector, to name the ones that cannot be read.
      for (std::int64_t i = 0; i < n; ++i) {
        if (!Mapped(sector + i)) continue;
        if (m_device.ReadAt((sector + i) * m_engine.SectorSize, data, sectorSize))
          compare(sector + i, data);
        else
          AddToRuns(m_engine.WriteResult.UnreadableBack, sector + i);
      }
      readNext();
    }
    events(false, true, sector, n, cont);
    if (!cont && pending.valid()) pending.wait();
    current ^= 1;
    sector += n;
  }
  for (const tqSectorRun& run : m_engine.WriteResult.Mismatches)
    m_engine.AddLogLine(RunText(run) + (run.Count > 1 ? " - differ" : " - differs") + " from the image.");
  for (const tqSectorRun& run : m_engine.WriteResult.UnreadableBack)
    m_engine.AddLogLine(RunText(run) + " - cannot be read back.");
  m_engine.WriteResult.Verified = cont && !m_engine.Aborted && m_engine.WriteResult.Mismatches.empty() &&
                                  m_engine.WriteResult.UnreadableBack.empty();
}

}  // namespace vel
