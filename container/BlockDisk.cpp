/*
 * Splits reads of a virtual disk at unit boundaries and passes each piece to the hooks a container
 * format overrides. ReadAt takes runs lying in order straight from the host file and hands the
 * rest to ReadPart, noting the units that fail. Those notes, joined with the ranges a one-time
 * table scan finds, answer later questions about unreadable areas. Beside this stand the cache of
 * decoded units and small helpers for exact reads, sizes and paths.
 */
#include "container/BlockDisk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vel {
namespace {
constexpr std::size_t kMaxKeptUnreadable = 4096;
constexpr std::size_t kMaxProblems = 64;
}  // namespace

bool ReadExact(velByteSource& source, std::int64_t offset, void* out, std::size_t size) {
  // An empty table read into an empty vector comes with no buffer at all.
  if (size == 0) return offset >= 0 && offset <= source.Size();
  // Subtracting from the source's size, rather than adding size to offset, keeps a huge offset
  // from overflowing the comparison.
  if (offset < 0 || offset > source.Size() || std::int64_t(size) > source.Size() - offset) {
    std::memset(out, 0, size);
    return false;
  }
  return source.ReadAt(offset, out, size) == std::int64_t(size);
}

// Divides by 1024 until the value drops below it or TiB is reached, with one decimal under 10:
// 1536 gives "1.5 KiB (1536 bytes)".
std::string SizeFact(std::int64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = double(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " bytes";
  char text[64];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s (%lld bytes)" : "%.0f %s (%lld bytes)", value, kUnits[unit],
                static_cast<long long>(bytes));
  return text;
}

// The slash stays on the result, so Beside can append a name directly: "disks/a.img" gives
// "disks/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Beside(const std::string& path, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return FolderOf(path) + name;
}

const std::vector<std::uint8_t>* velUnitCache::Find(std::int64_t key) {
  const auto it = m_index.find(key);
  if (it == m_index.end()) return nullptr;
  // splice relinks the node without moving it, so the iterators in m_index and pointers to the
  // bytes stay valid.
  m_order.splice(m_order.begin(), m_order, it->second);
  return &it->second->Bytes;
}

// The returned reference lasts until a later Keep replaces or evicts that unit.
const std::vector<std::uint8_t>& velUnitCache::Keep(std::int64_t key, std::vector<std::uint8_t> bytes) {
  // An old entry under the same key goes first, with its bytes taken off m_used, or the total
  // would count them twice.
  if (const auto it = m_index.find(key); it != m_index.end()) {
    m_used -= it->second->Bytes.size();
    m_order.erase(it->second);
    m_index.erase(it);
  }
  m_used += bytes.size();
  m_order.push_front({key, std::move(bytes)});
  m_index[key] = m_order.begin();
  // The newest unit stays even when it alone is over the budget.
  while (m_used > m_budget && m_order.size() > 1) {
    m_used -= m_order.back().Bytes.size();
    m_index.erase(m_order.back().Key);
    m_order.pop_back();
  }
  return m_order.front().Bytes;
}

std::int64_t velBlockDisk::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Zeros first, so whatever lies past the disk's end reads as zeros.
  std::memset(out, 0, size);
  if (offset < 0 || m_unitSize == 0) return -1;
  if (offset >= m_size) return 0;
  const std::int64_t end = std::min<std::int64_t>(m_size, offset + std::int64_t(size));
  bool failed = false;
  // With units of 128 bytes, 200 bytes at offset 100 are read as 28, 128 and 44.
  for (std::int64_t at = offset; at < end;) {
    const std::int64_t index = at / m_unitSize;
    const auto within = std::uint32_t(at % m_unitSize);
    // Whole units stored one after another in the file: one read for the run.
    if (within == 0 && end - at >= 2 * std::int64_t(m_unitSize)) {
      const std::int64_t host = HostOffset(index);
      std::int64_t units = 0;
      if (host >= 0)
        while ((units + 1) * m_unitSize <= end - at && units < 512 &&
               (units == 0 || HostOffset(index + units) == host + units * m_unitSize))
          ++units;
      // A failed run read falls through to ReadPart, so the failure is pinned to single units and
      // the others still deliver their data.
      if (units > 1) {
        const std::int64_t bytes = units * m_unitSize;
        if (HostFile()->ReadAt(host, out + (at - offset), std::size_t(bytes)) == bytes) {
          at += bytes;
          continue;
        }
      }
    }
    const auto part = std::uint32_t(std::min<std::int64_t>(end - at, m_unitSize - within));
    std::string reason;
    if (!ReadPart(index, within, part, out + (at - offset), reason)) {
      std::memset(out + (at - offset), 0, part);
      failed = true;
      // Once the map is full new units are no longer noted, but one already there takes the latest
      // reason.
      if (m_unreadable.size() < kMaxKeptUnreadable || m_unreadable.count(index))
        m_unreadable[index] = reason.empty() ? "the container cannot be read there" : reason;
    }
    at += part;
  }
  return failed ? -1 : end - offset;
}

std::string velBlockDisk::UnreadableReason(std::int64_t offset, std::int64_t size) const {
  if (m_unitSize == 0 || offset < 0 || size <= 0) return {};
  const std::int64_t first = offset / m_unitSize;
  const std::int64_t last = (offset + size - 1) / m_unitSize;
  // The map is sorted by unit, so the first entry at or after first decides; if it lies beyond
  // last, none in the range is noted.
  const auto it = m_unreadable.lower_bound(first);
  return it != m_unreadable.end() && it->first <= last ? it->second : std::string();
}

std::vector<ContainerRange> JoinRanges(std::vector<ContainerRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ContainerRange& a, const ContainerRange& b) { return a.Start < b.Start; });
  std::vector<ContainerRange> joined;
  for (const ContainerRange& r : ranges) {
    if (r.Size <= 0) continue;
    // Sorting by start means only the last joined range can touch r. The max keeps a range inside
    // it from shrinking it: {0,10}, {4,2}, {10,5} become {0,15}.
    if (!joined.empty() && r.Start <= joined.back().Start + joined.back().Size)
      joined.back().Size = std::max(joined.back().Size, r.Start + r.Size - joined.back().Start);
    else
      joined.push_back(r);
  }
  return joined;
}

void velBlockDisk::AddUnits(std::vector<ContainerRange>& ranges, std::int64_t first, std::int64_t last) const {
  const std::int64_t start = first * m_unitSize;
  // The disk's last unit may be partial: with 256-byte units on a 1000-byte disk, units 2 to 3
  // give {512, 488}.
  const std::int64_t end = std::min(m_size, (last + 1) * std::int64_t(m_unitSize));
  if (end > start) ranges.push_back({start, end - start});
}

void velBlockDisk::NoteUnreadable(std::int64_t index, std::string reason) {
  // emplace leaves a reason already noted for the unit in place, unlike ReadAt, which overwrites
  // it.
  if (m_unreadable.size() < kMaxKeptUnreadable) m_unreadable.emplace(index, std::move(reason));
}

// Units covered only in part must be zero as a whole, so false means not known rather than holding
// data.
bool velBlockDisk::KnownZero(std::int64_t offset, std::int64_t size) {
  if (offset < 0 || size <= 0 || m_unitSize == 0) return false;
  const std::int64_t last = (std::min(m_size, offset + size) - 1) / m_unitSize;
  for (std::int64_t i = offset / m_unitSize; i <= last; ++i)
    if (!UnitIsZero(i)) return false;
  return true;
}

// Returns how many bytes from offset lie contiguously in the host file; on 0, fd and hostOffset
// are left unset.
std::int64_t velBlockDisk::HostRun(std::int64_t offset, std::int64_t size, int* fd, std::int64_t* hostOffset) {
  if (offset < 0 || size <= 0 || m_unitSize == 0 || offset % m_unitSize != 0 || offset >= m_size) return 0;
  if (!HostFile() || HostFile()->Fd() < 0) return 0;
  const std::int64_t first = offset / m_unitSize;
  const std::int64_t host = HostOffset(first);
  if (host < 0) return 0;
  const std::int64_t end = std::min(m_size, offset + size);
  std::int64_t units = 1;
  while (offset + (units + 1) * m_unitSize <= end && HostOffset(first + units) == host + units * m_unitSize) ++units;
  *fd = HostFile()->Fd();
  *hostOffset = host;
  // The first unit counts even when the request ends inside it, hence the clipping: 4096 bytes
  // asked of a 65536-byte unit return 4096.
  return std::min(units * std::int64_t(m_unitSize), end - offset);
}

std::vector<ContainerRange> velBlockDisk::UnreadableRanges() {
  if (!m_scanned) {
    m_scanned = true;
    FindUnreadable(m_found);
    m_found = JoinRanges(std::move(m_found));
  }
  // Works on a copy, since m_unreadable can grow with each read while the scan's result stays
  // fixed.
  std::vector<ContainerRange> ranges = m_found;
  for (const auto& [index, reason] : m_unreadable) AddUnits(ranges, index, index);
  return JoinRanges(std::move(ranges));
}

void velBlockDisk::AddProblem(std::string problem) {
  if (m_problems.size() < kMaxProblems) m_problems.push_back(std::move(problem));
}

}  // namespace vel
