/*
 * Copies a drive into an image in phases, quick large reads first and stubborn sectors last, and
 * records the state of every range in a map so that a stopped capture can resume. Load must come
 * before OpenImage and Fits, which act on Resumed; Attach then hands Read to the engine as its
 * plan. Each phase takes its work from the map by status: untried ranges become finished, or pass
 * through trimming and scraping until single sectors are marked bad. Data goes to tqRescueImage
 * before the map calls it finished, and Save syncs the image before it writes the map.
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
#include "drives/ReadAhead.h"

namespace vel {
namespace {

constexpr std::size_t kBatchBytes = 8 << 20;   // the image is written in pieces up to this size
constexpr std::size_t kDirectBytes = 1 << 20;  // a piece this large (a copy request) is written as it is

// A steady clock, so setting the system time neither hurries nor delays the saves.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Continues after short writes until all bytes are out. A write of 0 bytes sets no errno, so it is
// reported as EIO instead of looping forever.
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

const char* RescuePhaseName(TRescuePhase phase) {
  switch (phase) {
    case TRescuePhase::Copying: return "Copying";
    case TRescuePhase::Trimming: return "Trimming";
    case TRescuePhase::Scraping: return "Scraping";
    case TRescuePhase::Retrying: return "Retrying";
    case TRescuePhase::Finished: return "Finished";
  }
  return "";
}

// ---- The image ------------------------------------------------------------------

// The pieces the map does not hold as finished, decided now: the caller marks
// them finished once they are put, before they are written.
bool tqRescueImage::Put(std::int64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::int64_t end = offset + std::int64_t(size);
  for (std::int64_t at = offset; at < end;) {
    const tqRescueMap::Block block = m_map.BlockAt(at);
    // An empty block means the map says nothing more here, so the rest is taken as one piece. With
    // bytes 1024 to 2048 already finished, a Put of 0 to 4096 appends 0 to 1024 and 2048 to 4096.
    const std::int64_t pieceEnd = block.Size > 0 ? std::min(end, block.Pos + block.Size) : end;
    if (block.Status != TMapStatus::Finished && !Append(at, bytes + (at - offset), std::size_t(pieceEnd - at)))
      return false;
    at = pieceEnd;
  }
  return true;
}

// The batch is one unbroken range starting at m_batchOffset, so a piece that does not continue it
// forces a flush first.
bool tqRescueImage::Append(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  if (!m_batch.empty() && m_batchOffset + std::int64_t(m_batch.size()) != offset && !Flush()) return false;
  // A large piece needs no batch of its own.
  if (m_batch.empty() && size >= kDirectBytes) return PwriteAll(m_fd, data, size, offset, m_errno);
  if (m_batch.empty()) m_batchOffset = offset;
  m_batch.insert(m_batch.end(), data, data + size);
  // True here may mean only that the bytes are waiting in memory; they reach the file with a later
  // Flush.
  return m_batch.size() < kBatchBytes || Flush();
}

bool tqRescueImage::Flush() {
  if (m_batch.empty()) return true;
  const bool ok = PwriteAll(m_fd, m_batch.data(), m_batch.size(), m_batchOffset, m_errno);
  m_batch.clear();
  return ok;
}

// The sequential form of Put: the offset moves on by the full size even where finished pieces were
// skipped, so later data still lands in its place.
bool tqRescueImage::Write(const void* data, std::size_t size) {
  const bool ok = Put(m_offset, data, size);
  m_offset += std::int64_t(size);
  return ok;
}

// ---- Set-up and saving ------------------------------------------------------------

tqRescueCapture::tqRescueCapture(int imageFd, std::string mapPath, int retries, std::function<double()> clock)
    : MapPath(std::move(mapPath)),
      Retries(std::max(retries, 0)),
      m_fd(imageFd),
      m_image(imageFd, Map),
      m_clock(clock ? std::move(clock) : SteadySeconds) {}

// Closes only a descriptor that OpenImage opened; one given to the constructor stays the caller's.
tqRescueCapture::~tqRescueCapture() {
  if (m_ownsFd && m_fd >= 0) ::close(m_fd);
}

bool tqRescueCapture::OpenImage(const std::string& path, std::string& error) {
  // Does not truncate, because a resumed image must keep its bytes, and refuses a link as the last
  // part of the path.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  struct stat st {};
  // Examines the opened descriptor and not the path, so the answer is about the very file that
  // will be written.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot create file " + path + ": " + std::strerror(fd < 0 ? errno : EINVAL);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // A new capture starts from an empty file, so that parts not read yet are zeros and not remains
  // of an older image.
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
  // No map name, or a map that cannot be found, is a fresh start. A map that is there but does not
  // load is an error, since going on would discard the record of earlier work.
  if (MapPath.empty() || ::stat(MapPath.c_str(), &st) != 0) return true;
  if (!Map.Load(MapPath, error)) return false;
  Resumed = true;
  return true;
}

// A new capture takes the size of the drive; a resumed one must match it exactly, as the map's
// positions belong to a drive of that size.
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

void tqRescueCapture::Attach(tqCaptureEngine& engine, tqTransferListener& listener) {
  // The plan holds references, so this object, the engine and the listener must all live until the
  // engine has run it.
  engine.ReadPlan = [this, &engine, &listener](tqDirectDisk& disk) { return Read(disk, engine, listener); };
}

bool tqRescueCapture::Save() {
  if (MapPath.empty()) return true;
  if (m_fd >= 0) {
    // The order matters: if the map were saved first, a crash could leave it calling data finished
    // that never reached the image, and a resume would skip it. EINVAL is let through because it
    // marks a descriptor that cannot be synced.
    if (!m_image.Flush() || (::fdatasync(m_fd) != 0 && errno != EINVAL)) {
      SaveError = "Cannot write disk image to the destination file: " +
                  std::string(std::strerror(m_image.Errno() ? m_image.Errno() : errno));
      return false;
    }
  }
  return Map.Save(MapPath, SaveError);
}

void tqRescueCapture::SaveIfDue() {
  const double now = m_clock();
  if (now - m_lastSave < SaveInterval) return;
  // Set before the attempt, so a save that fails waits a full interval too and is not repeated at
  // every sector.
  m_lastSave = now;
  if (!Save() && !m_saveFailureShown) {
    m_saveFailureShown = true;
    m_run.Listener->LogLineAdded(SaveError);
  }
}

// ---- The map -------------------------------------------------------------------------

void tqRescueCapture::MarkUnfinished(std::int64_t first, std::int64_t count, TMapStatus status) {
  const std::int64_t pos = first * m_run.SectorSize, end = (first + count) * m_run.SectorSize;
  for (std::int64_t at = pos; at < end;) {
    const tqRescueMap::Block block = Map.BlockAt(at);
    const std::int64_t pieceEnd = block.Size > 0 ? std::min(end, block.Pos + block.Size) : end;
    // Finished bytes keep their status even inside a sector that failed, because the image already
    // holds them.
    if (block.Status != TMapStatus::Finished) Map.Mark(at, pieceEnd - at, status);
    at = pieceEnd;
  }
}

void tqRescueCapture::MarkBad(std::int64_t sector) {
  // A sector that fails again in a retry is already counted and logged.
  if (Map.StatusAt(sector * m_run.SectorSize) == TMapStatus::BadSector) return;
  MarkUnfinished(sector, 1, TMapStatus::BadSector);
  ++BadSectors;
  m_run.Listener->LogLineAdded("Sector " + std::to_string(sector) + " - error.");
  m_run.Listener->PassChanged(Pass, BadSectors);
}

std::vector<std::pair<std::int64_t, std::int64_t>> tqRescueCapture::Runs(TMapStatus status) const {
  const std::int64_t sectorSize = m_run.SectorSize;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const auto& block : Map.BlocksWith(status)) {
    // A map from another tool may cut sectors: the whole sector is read again,
    // and the image keeps the bytes already finished.
    const std::int64_t first = block.Pos / sectorSize;
    // Rounds the end up while the start is rounded down: with 512-byte sectors, a block at 700 of
    // 100 bytes gives first 1 and end 2, the whole of sector 1.
    const std::int64_t end = (block.Pos + block.Size + sectorSize - 1) / sectorSize;
    // Two blocks can touch the same sector after rounding; joining them keeps that sector from
    // being read and counted twice. This relies on the blocks coming in ascending order.
    if (!runs.empty() && runs.back().first + runs.back().second >= first)
      runs.back().second = std::max(runs.back().second, end - runs.back().first);
    else
      runs.emplace_back(first, end - first);
  }
  return runs;
}

std::int64_t tqRescueCapture::SectorsWith(TMapStatus status) const {
  std::int64_t sectors = 0;
  for (const auto& [first, count] : Runs(status)) sectors += count;
  return sectors;
}

std::vector<std::int64_t> tqRescueCapture::BadList() const {
  // Starts from the sectors at which the drive went away. The map does not mark those bad, so they
  // are added here; the set sorts the list and drops duplicates.
  std::set<std::int64_t> bad(m_goneAt);
  for (const auto& [first, count] : Runs(TMapStatus::BadSector))
    for (std::int64_t s = first; s < first + count; ++s) bad.insert(s);
  return {bad.begin(), bad.end()};
}

// ---- The phases -------------------------------------------------------------------------

bool tqRescueCapture::Stopped() const { return m_gone || m_run.Engine->Finished || m_run.Engine->ImageFailed; }

// Returns false so that a phase can report the failure and stop in one statement.
bool tqRescueCapture::ImageFailed() {
  m_run.Engine->ImageWriteFailed();
  return false;
}

void tqRescueCapture::BeginPhase(TRescuePhase phase, int pass, std::int64_t position, std::int64_t maximum) {
  Phase = phase;
  Pass = pass;
  // The phase's enum value is itself the character the map stores as its status.
  Map.CurrentStatus = char(phase);
  Map.CurrentPass = pass;
  m_run.Engine->BeginPass(position, maximum);
  m_run.Listener->PhaseChanged(RescuePhaseName(phase));
  m_run.Listener->PassChanged(Pass, BadSectors);
}

// Two results: ok tells whether the sector was read, the return value whether the phase may go on.
// A bad sector alone does not end a phase.
bool tqRescueCapture::ReadOneSector(std::int64_t sector, bool& ok) {
  const std::size_t size = std::size_t(m_run.SectorSize);
  tqAlignedBuffer& buffer = *m_sector;
  Map.CurrentPos = sector * m_run.SectorSize;
  ok = m_run.Device->ReadAt(sector * m_run.SectorSize, buffer.Data(), size);
  // A drive that has gone says nothing about the sector, so its status in the map is left alone
  // and a resumed capture tries it again.
  if (!ok && m_run.Device->Gone()) {
    m_gone = true;
    m_goneAt.insert(sector);
    return false;
  }
  if (ok) {
    // Must come before the Mark below: Put skips what the map calls finished, so the other order
    // would drop the data.
    if (!m_image.Put(sector * m_run.SectorSize, buffer.Data(), size)) return ImageFailed();
    // Looks at the old status, which the next line overwrites.
    if (Map.StatusAt(sector * m_run.SectorSize) == TMapStatus::BadSector) --BadSectors;
    Map.Mark(sector * m_run.SectorSize, m_run.SectorSize, TMapStatus::Finished);
  } else {
    MarkBad(sector);
  }
  const bool going = m_run.Engine->Advance(1, ok ? m_run.SectorSize : 0);
  SaveIfDue();
  return going && !Stopped();
}

// Copy: every sector never tried, in requests of RequestBytes with Depth in
// flight. A request that reads is finished; one that fails is left to the trim
// (one of a single sector is bad at once), and the copy goes on after it.
bool tqRescueCapture::Copy() {
  // At least one sector per request, even when RequestBytes is smaller than a sector.
  const std::int64_t requestSectors = std::max<std::int64_t>(1, RequestBytes / m_run.SectorSize);
  // Progress starts at what was tried before: with 400 of 1000 sectors untried it begins at 600.
  BeginPhase(TRescuePhase::Copying, 1, m_run.Sectors - SectorsWith(TMapStatus::NonTried), m_run.Sectors);
  tqReadAhead reads(*m_run.Device, m_run.SectorSize, requestSectors, Depth);
  // The runs are collected before the first answer, so marking ranges during the copy does not
  // disturb the queue.
  for (const auto& [first, count] : Runs(TMapStatus::NonTried)) reads.Add(first, count);
  tqReadAhead::Answer a;
  const auto waiting = [this] { m_run.Listener->ProcessMessages(); };
  while (reads.Next(a, waiting)) {
    Map.CurrentPos = a.First * m_run.SectorSize;
    if (a.Ok) {
      if (!m_image.Put(a.First * m_run.SectorSize, a.Data, std::size_t(a.Count * m_run.SectorSize))) {
        // Requests may still be in flight, so they are cancelled before the phase is left.
        reads.Cancel();
        return ImageFailed();
      }
      Map.Mark(a.First * m_run.SectorSize, a.Count * m_run.SectorSize, TMapStatus::Finished);
    } else if (m_run.Device->Gone()) {
      m_gone = true;
      m_goneAt.insert(a.First);
    } else if (a.Count == 1) {
      MarkBad(a.First);
    } else {
      MarkUnfinished(a.First, a.Count, TMapStatus::NonTrimmed);
    }
    // Failed sectors count as progress but add no bytes read.
    const bool going = m_run.Engine->Advance(a.Count, a.Ok ? a.Count * m_run.SectorSize : 0);
    SaveIfDue();
    if (!going || Stopped()) {
      reads.Cancel();
      return false;
    }
  }
  return true;
}

// Trim: each failed request read sector by sector from its start until a sector
// fails, then from its end back until one fails; what lies between waits for
// the scrape.
bool tqRescueCapture::Trim() {
  // A snapshot, since the reads below change the statuses it was made from.
  const auto runs = Runs(TMapStatus::NonTrimmed);
  std::int64_t total = 0;
  for (const auto& [first, count] : runs) total += count;
  if (total == 0) return true;
  BeginPhase(TRescuePhase::Trimming, 1, 0, total);
  for (const auto& [first, count] : runs) {
    std::int64_t low = first, high = first + count;  // [low, high) is still to trim
    // The step past a sector also happens when it fails, as that one is already marked bad. For
    // sectors 10 to 17 with 12 and 15 unreadable, low stops at 13 and high at 15, so 13 and 14 are
    // left for the scrape.
    for (bool ok = true; ok && low < high; ++low)
      if (!ReadOneSector(low, ok)) return false;
    for (bool ok = true; ok && high > low; --high)
      if (!ReadOneSector(high - 1, ok)) return false;
    if (low < high) {
      MarkUnfinished(low, high - low, TMapStatus::NonScraped);
      m_run.Engine->Advance(0, 0);
    }
  }
  return true;
}

// Scrape: every sector left between trimmed edges, one by one, in order.
bool tqRescueCapture::Scrape() {
  const auto runs = Runs(TMapStatus::NonScraped);
  std::int64_t total = 0;
  for (const auto& [first, count] : runs) total += count;
  // With nothing to scrape the phase is not announced at all.
  if (total == 0) return true;
  BeginPhase(TRescuePhase::Scraping, 1, 0, total);
  for (const auto& [first, count] : runs)
    for (std::int64_t s = first; s < first + count; ++s) {
      bool ok = false;
      if (!ReadOneSector(s, ok)) return false;
    }
  return true;
}

// Retry pass: the bad sectors one by one, backwards on even passes (a drive
// that fails on its way in may read on its way out).
bool tqRescueCapture::Retry(int pass) {
  // The list is copied first because each successful read takes its sector out of the map's bad
  // ones.
  std::vector<std::int64_t> sectors;
  for (const auto& [first, count] : Runs(TMapStatus::BadSector))
    for (std::int64_t s = first; s < first + count; ++s) sectors.push_back(s);
  if (sectors.empty()) return true;
  if (pass % 2 == 0) std::reverse(sectors.begin(), sectors.end());
  BadSectors = std::int64_t(sectors.size());
  BeginPhase(TRescuePhase::Retrying, pass, 0, BadSectors);
  for (std::int64_t s : sectors) {
    bool ok = false;
    if (!ReadOneSector(s, ok)) return false;
    if (ok)
      m_run.Listener->LogLineAdded("Sector " + std::to_string(s) + " - read on pass " + std::to_string(pass) + ".");
  }
  return true;
}

// Runs the whole capture and returns true only if every byte of the map is finished; remaining bad
// sectors give false even though all phases ran to their end.
bool tqRescueCapture::Read(tqDirectDisk& disk, tqCaptureEngine& engine, tqTransferListener& listener) {
  m_run = {disk.BlockDevice(), &engine, &listener, disk.SectorSize, disk.SectorCount};
  if (m_run.SectorSize <= 0 || !m_run.Device) return false;
  const std::int64_t driveBytes = m_run.Sectors * m_run.SectorSize;
  // Covers a new capture for which Fits was not called; a mismatch after this line can only come
  // from a resumed map.
  if (!Resumed && Map.Size() != driveBytes) Map = tqRescueMap(driveBytes);
  if (Map.Size() != driveBytes) {
    listener.LogLineAdded("The map " + MapPath + " is of a drive of " + std::to_string(Map.Size()) +
                          " bytes, this one holds " + std::to_string(driveBytes) + ": nothing was read.");
    return false;
  }
  // The image is as long as the drive from the start; what is not read yet stays zero.
  struct stat st {};
  // Only lengthens a regular file; an image that is already long enough is left as it is.
  if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < driveBytes && ::ftruncate(m_fd, driveBytes) != 0)
    return ImageFailed();
  m_gone = false;
  m_goneAt.clear();
  m_sector = std::make_unique<tqAlignedBuffer>(std::size_t(m_run.SectorSize), m_run.Device->BufferAlignment());
  // A resumed map may bring bad sectors along, and the retry loop below depends on this count.
  BadSectors = SectorsWith(TMapStatus::BadSector);
  // The map stands before the first read: a capture stopped at any moment resumes.
  Map.CurrentStatus = char(TRescuePhase::Copying);
  if (!Save()) listener.LogLineAdded(SaveError);
  m_lastSave = m_clock();

  // A phase that returns false skips the later ones; their work stays in the map for the next run.
  bool going = Copy() && Trim() && Scrape();
  // Copying, trimming and scraping make up pass 1, so retries are numbered from 2: Retries of 3
  // gives passes 2, 3 and 4, and 0 gives none.
  for (int pass = 2; going && BadSectors > 0 && pass <= Retries + 1; ++pass) going = Retry(pass);
  if (going && !Stopped()) {
    Phase = TRescuePhase::Finished;
    Map.CurrentStatus = char(TRescuePhase::Finished);
  }
  // Save flushes only when there is a map, so a capture without one gets its last batch written
  // here. The test avoids reporting an image failure twice.
  if (!m_image.Flush() && !engine.ImageFailed) ImageFailed();
  if (!Save()) listener.LogLineAdded(SaveError);
  engine.EndPasses(Map.BytesWith(TMapStatus::Finished) / m_run.SectorSize, m_run.Sectors, BadList());
  return Map.BytesWith(TMapStatus::Finished) == Map.Size();
}

}  // namespace vel
