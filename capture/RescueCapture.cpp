/*
 * Runs a drive capture as a plan over the rescue map instead of one straight pass. Load and Fits
 * settle whether a capture is resumed, and Attach hands Read to the engine as its read plan. Read
 * turns map blocks into runs of sectors, positions the image for each run and puts its own handler
 * on the disk. That handler records each step in the map, and the image looks at the same map
 * before it writes. Load has to come before OpenImage, which empties the file unless Resumed is
 * set.
 */
#include "capture/RescueCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "capture/CaptureEngine.h"
#include "drives/DirectDisk.h"

namespace vel {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A short write goes on from where it stopped, and a call broken by a signal is made again. A
// return of 0 sets no errno, so it is reported as EIO.
bool PwriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset, int& error) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= std::size_t(n);
    offset += n;
  }
  return true;
}

}  // namespace

// The buffer is split at the map's block borders. With bytes 0-99 finished, a 512-byte write at 0
// skips the first piece and puts 412 bytes at offset 100. m_offset moves on only when no piece
// failed.
bool tqRescueImage::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::int64_t end = m_offset + std::int64_t(size);
  // Only the pieces the map does not hold as finished; a map of our own has
  // whole sectors, so this is one write per sector.
  for (std::int64_t at = m_offset; at < end;) {
    const tqRescueMap::Block block = m_map.BlockAt(at);
    // Outside the map BlockAt gives size 0; taking the rest as one piece keeps the loop from
    // standing still.
    const std::int64_t pieceEnd = block.Size > 0 ? std::min(end, block.Pos + block.Size) : end;
    if (block.Status != TMapStatus::Finished &&
        !PwriteAll(m_fd, bytes + (at - m_offset), std::size_t(pieceEnd - at), at, m_errno))
      return false;
    at = pieceEnd;
  }
  m_offset = end;
  return true;
}

// m_image refers to Map itself and not to a copy, so a later assignment to Map reaches the image
// too. A negative retry count becomes 0.
tqRescueCapture::tqRescueCapture(int imageFd, std::string mapPath, int retries, std::function<double()> clock)
    : MapPath(std::move(mapPath)),
      Retries(std::max(retries, 0)),
      m_fd(imageFd),
      m_image(imageFd, Map),
      m_clock(clock ? std::move(clock) : SteadySeconds) {}

tqRescueCapture::~tqRescueCapture() {
  if (m_ownsFd && m_fd >= 0) ::close(m_fd);
}

bool tqRescueCapture::OpenImage(const std::string& path, std::string& error) {
  // There is no O_TRUNC here: the file is emptied further down, once it has proved to be a regular
  // file and only for a new capture.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot create file " + path + ": " + std::strerror(fd < 0 ? errno : EINVAL);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (!Resumed && ::ftruncate(fd, 0) != 0) {
    error = "cannot write disk image to the destination file " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  SetImage(fd);
  m_ownsFd = true;
  return true;
}

bool tqRescueCapture::Load(std::string& error) {
  Resumed = false;
  struct stat st {};
  // Without a map path, or with no file found there, this is a new capture and not an error.
  if (MapPath.empty() || ::stat(MapPath.c_str(), &st) != 0) return true;
  if (!Map.Load(MapPath, error)) return false;
  Resumed = true;
  return true;
}

bool tqRescueCapture::Fits(std::int64_t driveBytes, std::string& error) {
  if (!Resumed) {
    Map = tqRescueMap(driveBytes);
    return true;
  }
  if (Map.Size() == driveBytes) return true;
  error = "the map " + MapPath + " is of a drive of " + std::to_string(Map.Size()) + " bytes, this one holds " +
          std::to_string(driveBytes) + "; name another map to start a new capture";
  return false;
}

// The plan holds references to this object, the engine and the listener, so all three must still
// exist when the engine runs it.
void tqRescueCapture::Attach(tqCaptureEngine& engine, tqTransferListener& listener) {
  engine.ReadPlan = [this, &engine, &listener](tqDirectDisk& disk) { return Read(disk, engine, listener); };
}

bool tqRescueCapture::Save() {
  if (MapPath.empty()) return true;
  // The image is synced before the map is written. In the other order a crash could leave a map
  // that calls lost data finished, and a resumed capture would not read it again. EINVAL passes,
  // as it means that this kind of file cannot be synced.
  if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
    SaveError = "Cannot write disk image to the destination file: " + std::string(std::strerror(errno));
    return false;
  }
  return Map.Save(MapPath, SaveError);
}

void tqRescueCapture::SaveIfDue(tqTransferListener& listener) {
  const double now = m_clock();
  if (now - m_lastSave < SaveInterval) return;
  // Set before the save, so a failing save is tried again after SaveInterval and not at each step.
  m_lastSave = now;
  if (!Save() && !m_saveFailureShown) {
    m_saveFailureShown = true;
    listener.LogLineAdded(SaveError);
  }
}

void tqRescueCapture::Record(bool ok, std::int64_t first, std::int64_t count, std::int64_t sectorSize) {
  const std::int64_t pos = first * sectorSize;
  const std::int64_t end = (first + count) * sectorSize;
  Map.CurrentPos = pos;
  if (ok) {
    // Retry passes ask only for sectors already counted as bad, so a success takes them off the
    // count.
    if (Pass > 1) BadSectors -= count;
    Map.Mark(pos, end - pos, TMapStatus::Finished);
    return;
  }
  // Only the step's first sector is noted; Report leaves it out if a later pass has read it.
  m_failedSteps.insert(first);
  // A failed step of many sectors is the drive gone: those were never tried.
  if (count > 1 || Pass > 1) return;
  for (std::int64_t at = pos; at < end;) {
    // The block is a copy and the next one is looked up by position, so Mark may split and join
    // blocks while the loop runs.
    const tqRescueMap::Block block = Map.BlockAt(at);
    const std::int64_t pieceEnd = block.Size > 0 ? std::min(end, block.Pos + block.Size) : end;
    if (block.Status != TMapStatus::Finished && block.Status != TMapStatus::BadSector) {
      Map.Mark(at, pieceEnd - at, TMapStatus::BadSector);
    }
    at = pieceEnd;
  }
  ++BadSectors;
}

std::vector<std::pair<std::int64_t, std::int64_t>> tqRescueCapture::Runs(std::initializer_list<TMapStatus> statuses,
                                                                         std::int64_t sectorSize) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const auto& block : Map.Blocks()) {
    if (std::find(statuses.begin(), statuses.end(), block.Status) == statuses.end()) continue;
    // A map from another tool may cut sectors: the whole sector is read again,
    // and the image keeps the bytes already finished.
    const std::int64_t first = block.Pos / sectorSize;
    // The start is rounded down and the end up. With 512-byte sectors, a block of 600 bytes at 100
    // ends at 700, and (700 + 511) / 512 is 2: sectors 0 and 1 are read.
    const std::int64_t end = (block.Pos + block.Size + sectorSize - 1) / sectorSize;
    // Rounding can make two neighbours claim the same sector, so runs that touch or overlap become
    // one. After the run [0, 2), a block with first 1 and end 4 stretches the count to 4.
    if (!runs.empty() && runs.back().first + runs.back().second >= first) {
      runs.back().second = std::max(runs.back().second, end - runs.back().first);
    } else {
      runs.emplace_back(first, end - first);
    }
  }
  return runs;
}

void tqRescueCapture::Report(tqCaptureEngine& engine, std::int64_t sectorSize) const {
  // A set, because a sector can come from both the map and m_failedSteps; it also puts the report
  // in rising order.
  std::set<std::int64_t> bad;
  for (const auto& [first, count] : Runs({TMapStatus::BadSector}, sectorSize))
    for (std::int64_t s = first; s < first + count; ++s) bad.insert(s);
  for (std::int64_t s : m_failedSteps)
    if (Map.StatusAt(s * sectorSize) != TMapStatus::Finished) bad.insert(s);
  engine.BadSectors.assign(bad.begin(), bad.end());
  engine.LogLines.clear();
  for (std::int64_t s : bad) engine.LogLines.push_back("Sector " + std::to_string(s) + " - error.");
}

bool tqRescueCapture::Read(tqDirectDisk& disk, tqCaptureEngine& engine, tqTransferListener& listener) {
  const std::int64_t sectorSize = disk.SectorSize;
  if (sectorSize <= 0) return false;
  const std::int64_t driveBytes = disk.SectorCount * sectorSize;
  if (!Resumed) Map = tqRescueMap(driveBytes);
  if (Map.Size() != driveBytes) {
    listener.LogLineAdded("The map " + MapPath + " is of a drive of " + std::to_string(Map.Size()) +
                          " bytes, this one holds " + std::to_string(driveBytes) + ": nothing was read.");
    return false;
  }
  // The image is as long as the drive from the start; what is not read yet stays zero.
  struct stat st {};
  // The file is only ever lengthened here, so data from an earlier run is not cut off.
  if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < driveBytes) {
    if (::ftruncate(m_fd, driveBytes) != 0) {
      bool cont = true;
      engine.SectorsDone(true, false, 0, 0, cont);  // the image error, as a failed write shows it
      return false;
    }
  }
  const auto stopped = [&engine] { return engine.Finished || engine.ImageFailed; };
  // Kept because pass 1 still calls it from within the new handler, and because it must be put
  // back at the end: the new handlers refer to locals of Read.
  const TSectorsEvent engineStep = disk.OnSectors;
  m_lastSave = m_clock();
  m_failedSteps.clear();

  // Pass 1: what was never read, in 100-sector requests as ever; the engine
  // counts the sectors finished before as done.
  Pass = 1;
  Map.CurrentPass = 1;
  Map.CurrentStatus = '?';
  // Bytes are rounded up to sectors: 1025 bad bytes at 512 a sector count as 3.
  BadSectors = (Map.BytesWith(TMapStatus::BadSector) + sectorSize - 1) / sectorSize;
  engine.Position = Map.BytesWith(TMapStatus::Finished) / sectorSize;
  listener.PassChanged(Pass, BadSectors);
  disk.OnSectors = [&](bool streamFailed, bool ok, std::int64_t first, std::int64_t count, bool& cont) {
    const std::int64_t badBefore = BadSectors;
    // A failure of the image is not recorded. Marking those sectors finished would make a resumed
    // capture skip data that the file does not hold.
    if (!streamFailed) Record(ok, first, count, sectorSize);
    if (BadSectors != badBefore) listener.PassChanged(Pass, BadSectors);
    if (engineStep) engineStep(streamFailed, ok, first, count, cont);
    SaveIfDue(listener);
  };
  // Runs returns its own list, so marks made while reading do not disturb the loop. Blocks marked
  // bad are left to the retry passes.
  for (const auto& [first, count] :
       Runs({TMapStatus::NonTried, TMapStatus::NonTrimmed, TMapStatus::NonScraped}, sectorSize)) {
    if (stopped()) break;
    m_image.Seek(first * sectorSize);
    disk.ReadSectors(first, m_image, count);
  }

  // Retry passes: the bad sectors one by one, backwards on even passes (a
  // drive that fails on its way in may read on its way out).
  for (int retry = 1; retry <= Retries && !stopped(); ++retry) {
    // Built anew for each pass, so it holds just what is still bad; an empty list ends the retries
    // early.
    std::vector<std::int64_t> sectors;
    for (const auto& [first, count] : Runs({TMapStatus::BadSector}, sectorSize))
      for (std::int64_t s = first; s < first + count; ++s) sectors.push_back(s);
    if (sectors.empty()) break;
    // The first retry is pass 2 and goes backwards, the second is pass 3 and goes forwards.
    Pass = retry + 1;
    if (Pass % 2 == 0) std::reverse(sectors.begin(), sectors.end());
    Map.CurrentPass = Pass;
    Map.CurrentStatus = '-';
    BadSectors = std::int64_t(sectors.size());
    // Progress now measures this pass alone; the figures for the whole drive are restored after
    // the loop.
    engine.Position = 0;
    engine.Maximum = BadSectors;
    listener.PassChanged(Pass, BadSectors);
    listener.ProgressChanged(0, engine.Maximum);
    // Stands in for the engine's handler, which gets only image failures during a retry. A sector
    // that fails again keeps its bad mark, so the next pass picks it up.
    disk.OnSectors = [&](bool streamFailed, bool ok, std::int64_t first, std::int64_t count, bool& cont) {
      if (streamFailed) {
        if (engineStep) engineStep(streamFailed, ok, first, count, cont);
        return;
      }
      Record(ok, first, count, sectorSize);
      engine.Position += count;
      engine.TotalBytes += count * sectorSize;
      listener.ProgressChanged(engine.Position, engine.Maximum);
      if (ok) {
        listener.LogLineAdded("Sector " + std::to_string(first) + " - read on pass " + std::to_string(Pass) + ".");
        listener.PassChanged(Pass, BadSectors);
      }
      listener.ProcessMessages();
      SaveIfDue(listener);
      cont = !engine.Finished;
    };
    for (std::int64_t s : sectors) {
      if (stopped()) break;
      m_image.Seek(s * sectorSize);
      disk.ReadSectors(s, m_image, 1);
    }
  }
  disk.OnSectors = engineStep;
  // The engine's count ends as the drive's, however many passes ran.
  engine.Maximum = disk.SectorCount;
  engine.Position = Map.BytesWith(TMapStatus::Finished) / sectorSize;

  // '+' is set before the save so that the file carries it. A capture cut short keeps the '?' or
  // '-' of the phase it reached.
  const bool complete = Map.BytesWith(TMapStatus::Finished) == Map.Size();
  if (complete) Map.CurrentStatus = '+';
  // This save does not wait for SaveInterval, so the steps since the last timed save are kept too.
  if (!Save()) listener.LogLineAdded(SaveError);
  Report(engine, sectorSize);
  return complete;
}

}  // namespace vel
