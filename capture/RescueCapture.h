#pragma once
// A capture that keeps a map of every sector, in phases: copy what was never
// tried in large requests, several in flight, passing over a failed request at
// once; trim the edges of the failed requests sector by sector; scrape what is
// left between the edges; then the retry passes over the bad sectors. The map is
// saved before the first read, every few seconds and at every stop, and a
// capture started again with the map reads only what it does not mark finished.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/RescueMap.h"
#include "drives/BlockDevice.h"
#include "image/Streams.h"

namespace vel {

class tqCaptureEngine;
class tqDirectDisk;
class tqTransferListener;

// The image file of a capture with a map. Data is gathered into large writes
// while it follows on; bytes the map marks finished are never written again,
// so a resumed capture cannot spoil good data.
class tqRescueImage : public velOutputStream {
public:
  tqRescueImage(int fd, const tqRescueMap& map) : m_fd(fd), m_map(map) {}
  void SetFd(int fd) { m_fd = fd; }
  // Stores size bytes at offset (kept back until the batch is full or a gap comes).
  bool Put(std::int64_t offset, const void* data, std::size_t size);
  // Writes what is kept back.
  bool Flush();
  // The stream form: writes at the position Seek set.
  void Seek(std::int64_t offset) { m_offset = offset; }
  bool Write(const void* data, std::size_t size) override;
  int Errno() const { return m_errno; }

private:
  bool Append(std::int64_t offset, const std::uint8_t* data, std::size_t size);
  int m_fd;
  const tqRescueMap& m_map;
  std::int64_t m_offset = 0;
  std::vector<std::uint8_t> m_batch;
  std::int64_t m_batchOffset = 0;
  int m_errno = 0;
};

// The phases of a capture with a map, each with its status letter in the map.
enum class TRescuePhase : char {
  Copying = '?',
  Trimming = '*',
  Scraping = '/',
  Retrying = '-',
  Finished = '+',
};
// "Copying", "Trimming", "Scraping", "Retrying", "Finished".
const char* RescuePhaseName(TRescuePhase phase);

class tqRescueCapture {
public:
  // imageFd is the image file, opened for writing and not owned; an empty
  // mapPath keeps the map in memory only (retry passes without a saved map).
  // The clock reads seconds; by default a monotonic clock.
  tqRescueCapture(int imageFd, std::string mapPath, int retries, std::function<double()> clock = {});
  ~tqRescueCapture();
  tqRescueCapture(const tqRescueCapture&) = delete;
  tqRescueCapture& operator=(const tqRescueCapture&) = delete;

  // Reads the map at MapPath when that file exists (Resumed is set then); false
  // with the reason when it is not a map.
  bool Load(std::string& error);
  // A loaded map must be of a drive of driveBytes; a new one is made that long.
  bool Fits(std::int64_t driveBytes, std::string& error);
  // The engine's next capture reads the drive through this map, into the image.
  void Attach(tqCaptureEngine& engine, tqTransferListener& listener);
  // Opens the image of a capture with a map under its own name, never through a
  // link: a resumed capture keeps every byte of it, a new one starts empty. The
  // capture closes it. False with the reason.
  bool OpenImage(const std::string& path, std::string& error);
  // The image file, when it is opened after the map was loaded.
  void SetImage(int imageFd) {
    m_fd = imageFd;
    m_image.SetFd(imageFd);
  }
  velOutputStream& Image() { return m_image; }
  int ImageErrno() const { return m_image.Errno(); }
  // Makes the image durable, then writes the map; false with SaveError set.
  // Without an image yet, writes the map alone.
  bool Save();

  tqRescueMap Map;
  const std::string MapPath;
  const int Retries;
  bool Resumed = false;
  std::string SaveError;
  double SaveInterval = 5.0;            // seconds between saves while reading
  std::int64_t RequestBytes = 1 << 20;  // one request of the copy phase
  int Depth = 4;                        // copy requests in flight
  int Pass = 0;                         // 1: copy, trim and scrape; 2 on: retry passes
  TRescuePhase Phase = TRescuePhase::Copying;
  std::int64_t BadSectors = 0;

private:
  // Every phase, in order, until the drive is read or the capture stops.
  bool Read(tqDirectDisk& disk, tqCaptureEngine& engine, tqTransferListener& listener);
  bool Copy();
  bool Trim();
  bool Scrape();
  bool Retry(int pass);

  // The state of one run of Read.
  struct Run {
    tqBlockDevice* Device = nullptr;
    tqCaptureEngine* Engine = nullptr;
    tqTransferListener* Listener = nullptr;
    std::int64_t SectorSize = 0;
    std::int64_t Sectors = 0;
  };
  Run m_run;

  void BeginPhase(TRescuePhase phase, int pass, std::int64_t position, std::int64_t maximum);
  // One sector read alone: finished or bad in the map, its data into the image.
  // False when the capture must stop (the user, the image, the drive gone).
  bool ReadOneSector(std::int64_t sector, bool& ok);
  // Marks sectors with status, leaving bytes already finished as they are.
  void MarkUnfinished(std::int64_t first, std::int64_t count, TMapStatus status);
  void MarkBad(std::int64_t sector);
  bool Stopped() const;
  bool ImageFailed();
  void SaveIfDue();
  // The sectors of the map's blocks with status, as [first, count) runs.
  std::vector<std::pair<std::int64_t, std::int64_t>> Runs(TMapStatus status) const;
  std::int64_t SectorsWith(TMapStatus status) const;
  // What the engine reports at the end: every sector the map still calls bad,
  // and the first sector of requests that failed when the drive went away.
  std::vector<std::int64_t> BadList() const;

  int m_fd;
  bool m_ownsFd = false;
  tqRescueImage m_image;
  std::function<double()> m_clock;
  double m_lastSave = 0;
  bool m_saveFailureShown = false;
  std::unique_ptr<tqAlignedBuffer> m_sector;  // the buffer of single-sector reads
  bool m_gone = false;
  std::set<std::int64_t> m_goneAt;
};

}  // namespace vel
