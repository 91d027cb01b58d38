#pragma once
// The capture and write engine: a whole drive into an image file, or an image
// file onto a whole drive, with speed, remaining time, processed size, an error
// log and a stop the user confirms. Front ends (the desktop program's dialog,
// the CLI's progress bar) listen through tqTransferListener.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/StopWatch.h"
#include "capture/VerifiedWrite.h"
#include "drives/DirectDisk.h"
#include "drives/DriveSystem.h"

namespace vel {

class tqTransferListener {
public:
  virtual ~tqTransferListener() = default;
  // The transfer begins: the drive is open and ready ("Capturing..." or "Writing...").
  virtual void TransferStarted(const tqDirectDisk& /*disk*/, bool /*writing*/) {}
  virtual void ProgressChanged(std::int64_t /*position*/, std::int64_t /*maximum*/) {}
  // The labels, at most once a second: "%d%% completed, %s remaining",
  // "Average transfer speed: %s", "Processed %s of %s".
  virtual void LabelsChanged(const std::string& /*completed*/, const std::string& /*speed*/,
                             const std::string& /*size*/) {}
  virtual void LogLineAdded(const std::string& /*line*/) {}
  // A capture with a map: which pass runs (1 reads what was never read, then
  // the retries) and how many sectors are bad so far.
  virtual void PassChanged(int /*pass*/, std::int64_t /*badSectors*/) {}
  // A capture with a map moves to its next phase: "Copying", "Trimming",
  // "Scraping", "Retrying".
  virtual void PhaseChanged(const std::string& /*phase*/) {}
  // Lets the front end run its pending events; a Cancel button calls Cancel() here.
  virtual void ProcessMessages() {}
  virtual void TransferEnded() {}
  // A write moves on to reading the drive back: Caption is "Verifying..." and the
  // progress starts again from 0.
  virtual void StageChanged(const std::string& /*caption*/) {}
  // The drive is not ready: true to try again.
  virtual bool RetryNotReady(const std::string& /*caption*/, const std::string& /*text*/) { return false; }
  virtual void ShowDriveError(const TErrorDesc& desc) { ShowErrorDesc(desc); }
  // "Cannot write disk image to the destination file".
  virtual void ShowImageError(const std::string& /*text*/) {}
  // "Are you sure you want to cancel this operation?": true for Yes.
  virtual bool ConfirmCancel(const std::string& /*caption*/, const std::string& /*question*/) { return true; }
  virtual void ShowOutcome(const std::string& /*text*/) {}
};

class tqCaptureEngine {
public:
  using DiskFactory = std::function<std::unique_ptr<tqDirectDisk>(const std::string& drive, bool askOnMismatch)>;

  tqCaptureEngine(tqTransferListener& listener, DiskFactory createDisk, std::function<double()> clock = {});

  // True when the transfer ran to its end without being stopped, failed sectors included.
  bool CaptureDrive(const std::string& drive, velOutputStream& image, bool showResult, TSectorsEvent handler = nullptr);
  // Writes exactly the drive's sector count: zeros after a shorter image's end.
  // The drive's first MiB is written last, then the drive is read back unless
  // WriteOptions say otherwise. Always shows the outcome; true when not stopped by the user.
  bool WriteDrive(const std::string& drive, tqInputStream& image, TSectorsEvent handler = nullptr);
  // The user asks to stop: the stopwatch pauses while the front end confirms.
  void Cancel();

  // State of the running or last transfer.
  std::string Caption;  // "Capturing..." or "Writing..."
  bool Finished = false;
  bool Aborted = false;
  bool ImageFailed = false;
  bool CloseAllowed = false;
  std::int64_t TotalBytes = 0;
  std::int64_t Position = 0;
  std::int64_t Maximum = 0;
  std::int64_t SectorSize = 0;
  double LastUpdate = 0;
  std::vector<std::string> LogLines;
  std::vector<std::int64_t> BadSectors;  // the first sector of every failed step
  tqWriteOptions WriteOptions;
  tqWriteResult WriteResult;  // what the last write's stages found
  std::string OutcomeText;
  TStopWatch Watch;

  // A capture without a map reads a block device in requests of this size, a
  // few in flight; progress and a stop come at request boundaries.
  std::int64_t CaptureRequestBytes = 1 << 20;

  // When set, does the reads of a capture in place of one pass over the whole
  // drive (a capture with a map); true when every sector was read.
  std::function<bool(tqDirectDisk&)> ReadPlan;

  // A capture with a map reports its passes through these; the engine keeps the
  // counters. A pass over maximum sectors begins at position.
  void BeginPass(std::int64_t position, std::int64_t maximum);
  // sectors more were handled, bytesRead bytes of them read; false once the user stopped.
  bool Advance(std::int64_t sectors, std::int64_t bytesRead);
  // The image could not be written: said once, and the capture stops.
  void ImageWriteFailed();
  // The passes are over: finished of the drive's sectors were read, bad could not be.
  void EndPasses(std::int64_t finished, std::int64_t sectors, std::vector<std::int64_t> bad);

  // A line of the error log, shown as it is added.
  void AddLogLine(const std::string& line);

  // The engine's own progress handler, attached when the caller gives none.
  void SectorsDone(bool streamFailed, bool readOk, std::int64_t firstSector, std::int64_t count, bool& cont);

private:
  std::unique_ptr<tqDirectDisk> OpenReady(const std::string& drive, bool writing);
  bool Transfer(tqDirectDisk& disk, bool writing, velOutputStream* out, tqInputStream* in, TSectorsEvent handler);
  // A capture without a map from a block device: large requests, several in flight.
  bool StreamCapture(tqDirectDisk& disk, tqBlockDevice& device, velOutputStream& out);
  void Reset();
  // Starts the stopwatch with the first request or event of a transfer.
  void StartWatch();
  void UpdateLabels();
  std::string Outcome(bool ok, bool writing) const;
  // The write's stages (tqVerifiedWrite): false when any sector failed, the
  // image could not be read to its end, or the read-back differs.
  bool WriteStages(tqDirectDisk& disk, tqBlockDevice& device, tqInputStream& image, TSectorsEvent handler);
  std::string WriteOutcome(bool ok) const;

  tqTransferListener& m_listener;
  DiskFactory m_createDisk;
};

}  // namespace vel
