#pragma once
// The one "request, then sector by sector" loop of reads and writes: a request
// of many sectors goes to the device whole; when it fails, each of its sectors
// goes alone, so that only the sectors that stay failed count as failed.
#include <cstdint>
#include <functional>

#include "drives/BlockDevice.h"

namespace vel {

enum class TRequestEnd {
  Going,    // every step was reported and the caller goes on
  Stopped,  // a step's report asked to stop
  Gone,     // the device left the machine: the caller reports the rest as one failed step
};

// Reports one step: count sectors from first, ok or failed, their bytes at
// data (a failed read's sector is zeros). Returns false to stop.
using TRequestStep = std::function<bool(bool ok, std::int64_t first, std::int64_t count, const std::uint8_t* data)>;

// The rest of a request whose whole transfer was already tried (requestOk):
// one step when it went through, else each sector again alone. When the device
// is gone, goneAt gets the first sector not reported.
TRequestEnd FinishRequest(tqBlockDevice& device, bool write, bool requestOk, std::int64_t first, std::int64_t count,
                          std::int32_t sectorSize, std::uint8_t* data, const TRequestStep& step,
                          std::int64_t* goneAt = nullptr);
// The whole request, then FinishRequest.
TRequestEnd TransferRequest(tqBlockDevice& device, bool write, std::int64_t first, std::int64_t count,
                            std::int32_t sectorSize, std::uint8_t* data, const TRequestStep& step,
                            std::int64_t* goneAt = nullptr);

}  // namespace vel
