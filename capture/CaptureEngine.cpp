/*
 * Runs a whole-drive capture or write and turns its events into progress, an error log and a
 * closing message for the listener. CaptureDrive and WriteDrive clear the state, open the drive,
 * run the transfer, close the drive and only then word the outcome. Progress arrives through
 * SectorsDone for a single pass, or through BeginPass, Advance and EndPasses for work done in
 * several. Cancel sets Finished, which SectorsDone and Advance report back as a stop. These are
 * plain fields without a lock, so Cancel belongs inside ProcessMessages on the transferring
 * thread.
 */
#include "capture/CaptureEngine.h"

#include <algorithm>
#include <cmath>

#include "common/Formatting.h"
#include "drives/ReadAhead.h"
#include "drives/RequestLoop.h"

namespace vel {
namespace {

// The stopwatch counts in days, so this is one second of it.
constexpr double kOneSecond = 1.0 / 86400.0;
constexpr char kCancelQuestion[] = "Are you sure you want to cancel this operation?";
constexpr int kCaptureDepth = 4;
constexpr char kImageFailed[] = "Cannot write disk image to the destination file";

}  // namespace

// The listener is kept by reference and has to outlive the engine.
tqCaptureEngine::tqCaptureEngine(tqTransferListener& listener, DiskFactory createDisk, std::function<double()> clock)
    : Watch(std::move(clock)), m_listener(listener), m_createDisk(std::move(createDisk)) {}

// Leaves ImageFailed and WriteResult to the callers. ReadPlan, WriteOptions and
// CaptureRequestBytes are settings and survive from one transfer to the next.
void tqCaptureEngine::Reset() {
  LogLines.clear();
  BadSectors.clear();
  OutcomeText.clear();
  Finished = false;
  Aborted = false;
  CloseAllowed = false;
  TotalBytes = 0;
  Position = 0;
  Maximum = 0;
  SectorSize = 0;
}

// Opens the drive, offering Retry while it is not ready; none when it cannot be
// used (the error has been shown) or the user gave up.
std::unique_ptr<tqDirectDisk> tqCaptureEngine::OpenReady(const std::string& drive, bool writing) {
  for (;;) {
    // Every retry opens the drive anew. Only a capture asks about a volume mismatch.
    auto disk = m_createDisk(drive, !writing);
    if (disk->Kind == DriveNone || !disk->IsOpen) {
      m_listener.ShowDriveError(disk->ErrorDesc);
      return nullptr;
    }
    // The user has just declined to capture a CD whose volume header is too small.
    if (!writing && disk->Kind == DriveCdRom && disk->VolumeMismatch && !disk->MismatchAccepted) return nullptr;
    if (!disk->NotReady) return disk;
    // Copied because the disk object goes next, so the drive is not held open while the user
    // decides.
    const std::string text = disk->ErrorDesc.Text;
    disk.reset();
    if (!m_listener.RetryNotReady(writing ? "Writing error" : "Capturing error", text)) return nullptr;
  }
}

bool tqCaptureEngine::Transfer(tqDirectDisk& disk, bool writing, velOutputStream* out, tqInputStream* in,
                               TSectorsEvent handler) {
  // A caller's handler replaces SectorsDone, so the counters, the log and the stop by Finished
  // work only if that handler sees to them.
  disk.OnSectors = handler ? std::move(handler)
                           : TSectorsEvent([this](bool f, bool ok, std::int64_t first, std::int64_t n, bool& c) {
                               SectorsDone(f, ok, first, n, c);
                             });
  Caption = writing ? "Writing..." : "Capturing...";
  Maximum = disk.SectorCount;
  SectorSize = disk.SectorSize;
  m_listener.TransferStarted(disk, writing);
  Watch.Reset();
  tqBlockDevice* device = disk.BlockDevice();
  // Only the stream for the chosen direction is set; the other pointer is null. ReadPlan takes
  // precedence over both ways of reading and is not given out, so it has to know its image
  // already.
  const bool ok = writing    ? disk.WriteSectors(0, *in, disk.SectorCount)
                  : ReadPlan ? ReadPlan(disk)
                  : device   ? StreamCapture(disk, *device, *out)
                             : disk.ReadSectors(0, *out, disk.SectorCount);
  // A write can fail after its last sector (the drive's cache not flushed): say so.
  if (writing && !ok && LogLines.empty() && !Aborted) {
    // Outcome counts log lines, so without this one a failed write would report 0 errors.
    LogLines.push_back("The drive reported an error while completing the write.");
    m_listener.LogLineAdded(LogLines.back());
  }
  // After an abort this stays false until Cancel is called once more.
  if (!Aborted) CloseAllowed = true;
  m_listener.TransferEnded();
  return ok;
}

// The drive in requests of CaptureRequestBytes, kCaptureDepth of them in
// flight, each written to the image at once; a failed request is read again
// through the request loop, sector by sector.
bool tqCaptureEngine::StreamCapture(tqDirectDisk& disk, tqBlockDevice& device, velOutputStream& out) {
  const std::int64_t sectorSize = disk.SectorSize;
  if (sectorSize <= 0) return false;
  // With 512-byte sectors a request of 1 MiB is 2048 sectors. A sector larger than the request
  // size still gives a count of 1.
  tqReadAhead reads(device, sectorSize, std::max<std::int64_t>(1, CaptureRequestBytes / sectorSize), kCaptureDepth);
  reads.Add(0, disk.SectorCount);
  StartWatch();  // the requests are in flight from here
  bool result = true;
  const TRequestStep step = [&](bool ok, std::int64_t first, std::int64_t n, const std::uint8_t* data) {
    // A bad sector makes the final result false but does not end the capture. Its data is written
    // all the same, so later sectors keep their place in the image.
    result = result && ok;
    bool streamFailed = false;
    try {
      // A failed or throwing write goes to the handler as streamFailed and leaves result alone;
      // SectorsDone records it in ImageFailed, which CaptureDrive tests first.
      streamFailed = !out.Write(data, std::size_t(n * sectorSize));
    } catch (const std::exception&) {
      streamFailed = true;
    }
    bool cont = true;
    if (disk.OnSectors) disk.OnSectors(streamFailed, ok, first, n, cont);
    return cont;
  };
  tqReadAhead::Answer a;
  while (reads.Next(a, [this] { m_listener.ProcessMessages(); })) {
    std::int64_t goneAt = a.First;
    const TRequestEnd end =
        FinishRequest(device, false, a.Ok, a.First, a.Count, std::int32_t(sectorSize), a.Data, step, &goneAt);
    if (end == TRequestEnd::Going) continue;
    // Other requests may still be in flight when the loop is left early.
    reads.Cancel();
    if (end == TRequestEnd::Stopped) return result;
    bool cont = true;  // the drive has gone: the rest of it is one failed step
    // If a drive of 1000 sectors goes at 600, this reports one step of 400 sectors, which
    // SectorsDone logs as a single line for sector 600.
    if (disk.OnSectors) disk.OnSectors(false, false, goneAt, disk.SectorCount - goneAt, cont);
    return false;
  }
  return result;
}

// An abort outranks errors. The number given is that of log lines, which can be lower than that of
// lost sectors.
std::string tqCaptureEngine::Outcome(bool ok, bool writing) const {
  std::string text = writing ? "Writing " : "Capturing ";
  if (Aborted) return text + " was aborted by user.";
  if (ok) return text + "completed successfully.";
  return text + "complete.\r\n" + std::to_string(LogLines.size()) +
         (writing ? " Errors encountered." : " errors encountered.");
}

bool tqCaptureEngine::CaptureDrive(const std::string& drive, velOutputStream& image, bool showResult,
                                   TSectorsEvent handler) {
  ImageFailed = false;
  Reset();
  auto disk = OpenReady(drive, false);
  if (!disk) return false;
  const bool ok = Transfer(*disk, false, &image, nullptr, std::move(handler));
  disk.reset();
  // The listener has already shown the image error, so no outcome follows and OutcomeText stays
  // empty.
  if (ImageFailed) return false;
  OutcomeText = Outcome(ok, false);
  if (showResult) m_listener.ShowOutcome(OutcomeText);
  return !Aborted;
}

bool tqCaptureEngine::WriteDrive(const std::string& drive, tqInputStream& image, TSectorsEvent handler) {
  ImageFailed = false;
  Reset();
  // Cleared before the drive is opened, so a failed open does not leave the previous write's
  // findings behind.
  WriteResult = {};
  auto disk = OpenReady(drive, true);
  if (!disk) return false;
  tqBlockDevice* device = disk->BlockDevice();
  // The stages need a block device; any other disk is written in one pass, with no read-back here.
  const bool ok = device ? WriteStages(*disk, *device, image, std::move(handler))
                         : Transfer(*disk, true, nullptr, &image, std::move(handler));
  disk.reset();
  OutcomeText = WriteOutcome(ok);
  m_listener.ShowOutcome(OutcomeText);
  return !Aborted;
}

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
  tqVerifiedWrite(*this, m_listener, device).Run(image, events);
  if (!Aborted) CloseAllowed = true;
  m_listener.TransferEnded();
  // Success means an empty log, so a failure in the stages counts only if it was logged. A stopped
  // write can return true as well, which is why WriteOutcome looks at Aborted first.
  return LogLines.empty();
}

std::string tqCaptureEngine::WriteOutcome(bool ok) const {
  // By this stage the image is on the drive, so the message must not call the writing aborted.
  if (Aborted && WriteResult.Stage == TWriteStage::Verifying)
    return "Writing completed; verifying was aborted by user.";
  std::string text = Outcome(ok, true);
  if (ok && WriteResult.Verified) text += "\r\nVerified: the drive reads back the same as the image.";
  if (!WriteResult.PartitionTable.empty()) text += "\r\nNote: " + WriteResult.PartitionTable + ".";
  return text;
}

// Progress counts sectors, speed counts bytes. With 250 of 1000 sectors done after 30 seconds, it
// shows 25% and 30 * 4 - 30 = 90 seconds remaining. The tests for zero avoid dividing by nothing
// at the start.
void tqCaptureEngine::UpdateLabels() {
  const double elapsed = Watch.Elapsed();
  LastUpdate = elapsed;
  const double speed = elapsed > 0 ? double(TotalBytes) / (elapsed * 86400.0) : 0;
  const std::string speedText = "Average transfer speed: " + FormatSize(std::nearbyint(speed)) + "/sec";
  const double percent = Maximum > 0 ? std::nearbyint(double(Position) / double(Maximum) * 100.0) : 0;
  const double remaining = Position > 0 ? elapsed * (double(Maximum) / double(Position)) - elapsed : 0;
  const std::string completed =
      std::to_string(int(percent)) + "% completed, " + FormatDuration(remaining) + " remaining";
  const std::string size =
      "Processed " + FormatSize(double(TotalBytes)) + " of " + FormatSize(double(Maximum) * double(SectorSize));
  m_listener.LabelsChanged(completed, speedText, size);
}

void tqCaptureEngine::SectorsDone(bool streamFailed, bool readOk, std::int64_t firstSector, std::int64_t count,
                                  bool& cont) {
  // Stops without counting the step. Aborted stays false, since the user did not ask for this.
  if (streamFailed) {
    m_listener.ShowImageError(kImageFailed);
    cont = false;
    ImageFailed = true;
    return;
  }
  StartWatch();  // time before the first event is not counted
  // Failed sectors count as processed too, so the bar still reaches its end.
  Position += count;
  TotalBytes += SectorSize * count;
  m_listener.ProgressChanged(Position, Maximum);
  if (Watch.Elapsed() - LastUpdate > kOneSecond) UpdateLabels();
  m_listener.ProcessMessages();
  if (!readOk) {
    LogLines.push_back("Sector " + std::to_string(firstSector) + " - error.");
    BadSectors.push_back(firstSector);
    m_listener.LogLineAdded(LogLines.back());
  }
  m_listener.ProcessMessages();
  // Read after ProcessMessages, where Cancel may just have set Finished.
  cont = !Finished;
}

// Starts only a watch that was reset, so later calls do not disturb a running or paused one.
// Setting LastUpdate makes the first labels wait a full second.
void tqCaptureEngine::StartWatch() {
  if (Watch.State != TStopWatch::Reset_) return;
  Watch.Start();
  LastUpdate = Watch.Elapsed();
}

// TotalBytes carries over, so the average speed spans all passes.
void tqCaptureEngine::BeginPass(std::int64_t position, std::int64_t maximum) {
  StartWatch();
  Position = position;
  Maximum = maximum;
  m_listener.ProgressChanged(Position, Maximum);
}

// Sectors that were handled without being read move the bar with bytesRead 0 and leave the speed
// honest. Errors are not logged here; EndPasses does that.
bool tqCaptureEngine::Advance(std::int64_t sectors, std::int64_t bytesRead) {
  StartWatch();
  Position += sectors;
  TotalBytes += bytesRead;
  m_listener.ProgressChanged(Position, Maximum);
  if (Watch.Elapsed() - LastUpdate > kOneSecond) UpdateLabels();
  m_listener.ProcessMessages();
  return !Finished;
}

// Leaves Finished alone, so Advance still returns true and the caller has to end its passes
// itself.
void tqCaptureEngine::ImageWriteFailed() {
  if (ImageFailed) return;
  m_listener.ShowImageError(kImageFailed);
  ImageFailed = true;
}

// Rebuilds the log from the sectors still bad at the end, one line each, so Outcome does not count
// those a later pass recovered. The listener is not told of these lines.
void tqCaptureEngine::EndPasses(std::int64_t finished, std::int64_t sectors, std::vector<std::int64_t> bad) {
  Position = finished;
  Maximum = sectors;
  BadSectors = std::move(bad);
  LogLines.clear();
  for (std::int64_t s : BadSectors) LogLines.push_back("Sector " + std::to_string(s) + " - error.");
}

void tqCaptureEngine::Cancel() {
  // The stop is already confirmed: a further call asks nothing and lets the front end close.
  if (Finished) {
    CloseAllowed = true;
    return;
  }
  const bool wasRunning = Watch.State == TStopWatch::Running;
  // Time spent on the question must not lower the average speed. The watch resumes only if it was
  // running, so a Cancel before the first event does not start it early.
  Watch.Pause();
  if (m_listener.ConfirmCancel(Caption, kCancelQuestion)) {
    Finished = true;
    Aborted = true;
  } else if (wasRunning) {
    Watch.Start();
  }
}

}  // namespace vel
