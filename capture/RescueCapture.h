#pragma once
// A capture that keeps a map of every sector: each step read is recorded as
// finished or bad, the map is saved every few seconds and on every stop, and a
// capture started again with the map reads only what the map does not mark
// finished. After the first pass, retry passes read the bad sectors again.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "capture/RescueMap.h"
#include "image/Streams.h"

namespace vel {

class tqCaptureEngine;
class tqDirectDisk;
class tqTransferListener;

// The image file of a capture with a map, written at the offset of each sector
// read (the caller seeks before each read). Bytes the map marks finished are
// never written again, so a resumed capture cannot spoil good data.
class tqRescueImage : public velOutputStream {
public:
  tqRescueImage(int fd, const tqRescueMap& map) : m_fd(fd), m_map(map) {}
  void SetFd(int fd) { m_fd = fd; }
  void Seek(std::int64_t offset) { m_offset = offset; }
  bool Write(const void* data, std::size_t size) override;
  int Errno() const { return m_errno; }

private:
  int m_fd;
  const tqRescueMap& m_map;
  std::int64_t m_offset = 0;
  int m_errno = 0;
};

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
  // The engine's next capture reads the drive through this map, into Image().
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
  bool Save();

  tqRescueMap Map;
  const std::string MapPath;
  const int Retries;
  bool Resumed = false;
  std::string SaveError;
  double SaveInterval = 5.0;  // seconds between saves while reading
  int Pass = 0;               // 1: the sectors not tried yet; 2 on: retry passes
  std::int64_t BadSectors = 0;

private:
  bool Read(tqDirectDisk& disk, tqCaptureEngine& engine, tqTransferListener& listener);
  // Marks a step's sectors, leaving bytes already finished as they are.
  void Record(bool ok, std::int64_t first, std::int64_t count, std::int64_t sectorSize);
  void SaveIfDue(tqTransferListener& listener);
  // The sectors of the map's blocks with one of statuses, as [first, count) runs.
  std::vector<std::pair<std::int64_t, std::int64_t>> Runs(std::initializer_list<TMapStatus> statuses,
                                                          std::int64_t sectorSize) const;
  // What the engine reports at the end: every sector the map still calls bad,
  // and the first sector of failed steps that stayed unread.
  void Report(tqCaptureEngine& engine, std::int64_t sectorSize) const;

  int m_fd;
  bool m_ownsFd = false;
  tqRescueImage m_image;
  std::function<double()> m_clock;
  double m_lastSave = 0;
  bool m_saveFailureShown = false;
  std::set<std::int64_t> m_failedSteps;
};

}  // namespace vel
