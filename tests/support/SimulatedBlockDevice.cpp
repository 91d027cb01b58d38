/*
 * Plays a drive from a byte vector: ReadAt and WriteAt first ask Serve whether the request
 * succeeds, and copy bytes only if it does. A failed request therefore transfers nothing, yet it
 * is still recorded and still takes its delay.
 */
#include "tests/support/SimulatedBlockDevice.h"

#include <cstring>
#include <thread>

namespace vel {

bool tqSimulatedBlockDevice::Serve(bool write, std::int64_t offset, std::size_t size,
                                   const std::set<std::int64_t>& bad) {
  std::unique_lock lock(m_medium->Serving);
  const std::int64_t sectorSize = m_medium->SectorSize;
  const std::int64_t first = offset / sectorSize;
  // Rounded up so that partly covered sectors count: 100 bytes at offset 500 with 512-byte sectors
  // touch sectors 0 and 1, so last is 2.
  const std::int64_t last = (offset + std::int64_t(size) + sectorSize - 1) / sectorSize;  // exclusive
  // Gone is never reset here, so later requests fail too, wherever they lie.
  if (m_medium->GoneAtSector >= 0 && last > m_medium->GoneAtSector) m_medium->Gone = true;
  bool ok = !m_medium->Gone && offset >= 0 && offset + std::int64_t(size) <= Size() &&
            !(write && m_medium->LongestWrite > 0 && last - first > m_medium->LongestWrite);
  for (auto it = bad.lower_bound(first); ok && it != bad.end() && *it < last; ++it) ok = false;
  std::chrono::milliseconds delay{0};
  for (auto it = m_medium->SlowSectors.lower_bound(first); it != m_medium->SlowSectors.end() && *it < last; ++it)
    delay += m_medium->SlowDelay;
  // Recorded before the wait, while the lock is held, so the list keeps serving order.
  m_medium->Requests.push_back({write, first, last - first, ok});
  if (delay.count() > 0) {  // a slow drive serves the other threads' requests meanwhile
    lock.unlock();
    std::this_thread::sleep_for(delay);
  }
  return ok;
}

bool tqSimulatedBlockDevice::ReadAt(std::int64_t offset, void* data, std::size_t size) {
  if (!Serve(false, offset, size, m_medium->UnreadableSectors)) return false;
  std::memcpy(data, m_medium->Bytes.data() + offset, size);
  return true;
}

bool tqSimulatedBlockDevice::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
  if (!Serve(true, offset, size, m_medium->UnwritableSectors)) return false;
  std::memcpy(m_medium->Bytes.data() + offset, data, size);
  return true;
}

}  // namespace vel
