#pragma once
// A device held in memory, with unreadable, unwritable and slow sectors, that
// records every request it serves. Tests drive the access classes with it
// instead of real hardware; it is built into the tests only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "drives/BlockDevice.h"

namespace vel {

struct tqSimulatedMedium {
  std::vector<std::uint8_t> Bytes;
  std::int32_t SectorSize = 512;
  std::set<std::int64_t> UnreadableSectors;
  std::set<std::int64_t> UnwritableSectors;
  std::set<std::int64_t> SlowSectors;
  // Write requests of more sectors than this fail as a whole (0: any length is served).
  std::int64_t LongestWrite = 0;
  std::chrono::milliseconds SlowDelay{20};
  // The drive is unplugged when a transfer reaches this sector; -1: never.
  std::int64_t GoneAtSector = -1;
  bool Gone = false;

  struct Request {
    bool Write;
    std::int64_t FirstSector;
    std::int64_t SectorCount;
    bool Ok;
  };
  std::vector<Request> Requests;  // in the order served
  std::mutex Serving;             // requests come from several threads at once
};

// Serves a medium shared with the test, which keeps inspecting it after the
// drive object that owned the device is gone.
class tqSimulatedBlockDevice : public tqBlockDevice {
public:
  explicit tqSimulatedBlockDevice(std::shared_ptr<tqSimulatedMedium> medium) : m_medium(std::move(medium)) {}
  std::int64_t Size() const override { return std::int64_t(m_medium->Bytes.size()); }
  std::int32_t LogicalSectorSize() const override { return m_medium->SectorSize; }
  bool ReadAt(std::int64_t offset, void* data, std::size_t size) override;
  bool WriteAt(std::int64_t offset, const void* data, std::size_t size) override;
  bool Gone() const override { return m_medium->Gone; }

private:
  bool Serve(bool write, std::int64_t offset, std::size_t size, const std::set<std::int64_t>& bad);
  std::shared_ptr<tqSimulatedMedium> m_medium;
};

}  // namespace vel
