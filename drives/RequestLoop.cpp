/*
 * Carries out one read or write request and reports through step how its sectors fared.
 * TransferRequest makes the whole attempt and FinishRequest deals with the outcome, so a caller
 * that made the attempt itself can enter there.
 */
#include "drives/RequestLoop.h"

#include <cstring>

namespace vel {

TRequestEnd FinishRequest(tqBlockDevice& device, bool write, bool requestOk, std::int64_t first, std::int64_t count,
                          std::int32_t sectorSize, std::uint8_t* data, const TRequestStep& step, std::int64_t* goneAt) {
  if (requestOk) return step(true, first, count, data) ? TRequestEnd::Going : TRequestEnd::Stopped;
  const auto gone = [goneAt](std::int64_t at) {
    if (goneAt) *goneAt = at;
    return TRequestEnd::Gone;
  };
  // Asked before the retries, so that a vanished device does not cost one futile transfer per
  // sector.
  if (device.Gone()) return gone(first);
  const std::size_t size = std::size_t(sectorSize);
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint8_t* sector = data + std::size_t(i) * size;
    // For first 200, i 7 and 512-byte sectors this is byte 105984, the start of sector 207.
    const std::int64_t at = (first + i) * sectorSize;
    const bool ok = write ? device.WriteAt(at, sector, size) : device.ReadAt(at, sector, size);
    if (!ok && device.Gone()) return gone(first + i);
    if (!ok && !write) std::memset(sector, 0, size);  // a failed read may leave part of the sector behind
    // A failed sector does not end the loop; only the answer of step or a vanished device does.
    if (!step(ok, first + i, 1, sector)) return TRequestEnd::Stopped;
  }
  return TRequestEnd::Going;
}

TRequestEnd TransferRequest(tqBlockDevice& device, bool write, std::int64_t first, std::int64_t count,
                            std::int32_t sectorSize, std::uint8_t* data, const TRequestStep& step,
                            std::int64_t* goneAt) {
  const std::size_t bytes = std::size_t(count) * std::size_t(sectorSize);
  const bool ok =
      write ? device.WriteAt(first * sectorSize, data, bytes) : device.ReadAt(first * sectorSize, data, bytes);
  return FinishRequest(device, write, ok, first, count, sectorSize, data, step, goneAt);
}

}  // namespace vel
