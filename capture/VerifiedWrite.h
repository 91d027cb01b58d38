#pragma once
// The parts of a write that keep a drive from looking finished when it is not:
// the drive's first MiB is zeroed before everything else and written after it,
// and the drive is read back and compared with what was written, sector by
// sector, from hashes taken while writing (the image is read only once).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vel {

class tqBlockDevice;
struct tqBlockMap;
class tqCaptureEngine;
class tqInputStream;
class tqTransferListener;

// Zeroed first, written last: partition tables and boot sectors live here.
constexpr std::int64_t kWriteHeadBytes = 1024 * 1024;
// One request of the write and the read-back.
constexpr std::size_t kWriteRequestBytes = 4 * 1024 * 1024;

struct tqWriteOptions {
  bool Verify = true;
  // The user agreed to write only the start of an image larger than the drive;
  // otherwise data left over after the drive's end makes the write an error.
  bool TruncateAgreed = false;
  // The line naming the image file once its data cannot be read to the end (a
  // damaged or cut-short compressed file); empty while it reads well.
  std::function<std::string()> ImageError;
  // Runs after the write and its flush, just before the read-back.
  std::function<void()> BeforeVerify;
  // A block map of the image: only its ranges are written and read back, each
  // range checked against its SHA-256 before its data goes to the drive.
  const tqBlockMap* Map = nullptr;
};

struct tqSectorRun {
  std::int64_t First = 0;
  std::int64_t Count = 0;
  bool operator==(const tqSectorRun&) const = default;
};

enum class TWriteStage { Writing, Verifying };

// What the stages of the last write found, beside the engine's log.
struct tqWriteResult {
  TWriteStage Stage = TWriteStage::Writing;  // the stage it ended in
  bool Verified = false;                     // read back in full, and every sector matched
  bool ImageFailed = false;                  // the image stopped short: ImageError says why
  bool ImageTooLarge = false;                // data was left over after the drive's last sector
  std::string ImageError;
  std::int64_t ImageBytes = 0;              // how much the image gave
  std::vector<tqSectorRun> Mismatches;      // read back, but not what was written
  std::vector<tqSectorRun> UnreadableBack;  // could not be read back
  std::string PartitionTable;               // why the kernel kept the old partitions; empty when it read the new
};

// CRC-32 of every written sector from sector 0 on, up to the last sector that
// holds image data; every sector after it was written as zeros.
class tqSectorHashes {
public:
  explicit tqSectorHashes(std::size_t sectorSize);
  // Hashes count sectors at data; they follow the ones added before.
  void Add(const std::uint8_t* data, std::int64_t count);
  // count sectors that are not read back: no hash is taken.
  void Skip(std::int64_t count) { m_hashes.insert(m_hashes.end(), std::size_t(count), m_zero); }
  std::int64_t Count() const { return std::int64_t(m_hashes.size()); }
  std::uint32_t Expected(std::int64_t sector) const;
  std::uint32_t Of(const std::uint8_t* sector) const;

private:
  std::size_t m_sectorSize;
  std::uint32_t m_zero;
  std::vector<std::uint32_t> m_hashes;
};

// Adds sector to the runs, joining it to the last run when it follows on.
void AddToRuns(std::vector<tqSectorRun>& runs, std::int64_t sector);
// "Sector 12" or "Sectors 12-15".
std::string RunText(const tqSectorRun& run);

// The stages of a write onto a block device, for the engine: the image
// written with its first MiB last, then read back and compared. The engine's
// counters and log are its; this class only moves the sectors.
class tqVerifiedWrite {
public:
  tqVerifiedWrite(tqCaptureEngine& engine, tqTransferListener& listener, tqBlockDevice& device);
  // False when the write stopped early; the read-back follows a full write
  // unless the engine's WriteOptions say otherwise.
  bool Run(tqInputStream& image, std::function<void(bool, bool, std::int64_t, std::int64_t, bool&)>& events);

private:
  using Events = std::function<void(bool, bool, std::int64_t, std::int64_t, bool&)>;
  bool WriteImageSectors(tqInputStream& image, tqSectorHashes& hashes, std::int64_t headSectors, Events& events);
  void VerifyStage(const tqSectorHashes& hashes, Events& events);
  bool WriteRequest(std::int64_t first, const std::uint8_t* data, std::int64_t count, Events& events, bool& cont);
  // The request's mapped pieces through WriteRequest, the rest reported as done.
  bool WriteMapped(std::int64_t first, const std::uint8_t* data, std::int64_t count, Events& events, bool& cont);
  bool Mapped(std::int64_t sector) const;

  std::vector<tqSectorRun> m_mapped;  // the block map's ranges in sectors; empty: every sector

  tqCaptureEngine& m_engine;
  tqTransferListener& m_listener;
  tqBlockDevice& m_device;
};

}  // namespace vel
