#pragma once
// The common ground of the containers that map a virtual disk onto units of
// their file (clusters, blocks, grains, chunks): a read split at unit
// boundaries, unreadable units remembered with their reason, a bounded cache of
// decoded units, and the byte helpers their headers are read with.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/Containers.h"

namespace vel {

inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (std::uint16_t(p[1]) << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (std::uint64_t(Le32(p + 4)) << 32); }
inline std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t((std::uint16_t(p[0]) << 8) | p[1]); }
inline std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}
inline std::uint64_t Be64(const std::uint8_t* p) { return (std::uint64_t(Be32(p)) << 32) | Be32(p + 4); }

// Exactly size bytes at offset of source; false when any of them is missing or unreadable.
bool ReadExact(velByteSource& source, std::int64_t offset, void* out, std::size_t size);

// The size as info shows it beside its bytes: "64 MiB (67108864 bytes)".
std::string SizeFact(std::int64_t bytes);

// The folder part of a path ("" for none) and a name joined to it, for the
// files a container finds beside itself.
std::string FolderOf(const std::string& path);
std::string Beside(const std::string& path, const std::string& name);

// The chain of parents from the one named: "base.qcow2, older.qcow2".
inline std::string ParentChain(const std::string& name, const std::shared_ptr<velByteSource>& parent) {
  const std::string further = parent ? FactValue(parent->Facts(), "parent_chain") : std::string();
  return further.empty() ? name : name + ", " + further;
}

// Decoded units kept within a fixed number of bytes, the least recently used
// dropped first.
class velUnitCache {
public:
  explicit velUnitCache(std::size_t budget) : m_budget(budget) {}
  // The unit's bytes, or null when it is not kept.
  const std::vector<std::uint8_t>* Find(std::int64_t key);
  const std::vector<std::uint8_t>& Keep(std::int64_t key, std::vector<std::uint8_t> bytes);

private:
  struct Kept {
    std::int64_t Key;
    std::vector<std::uint8_t> Bytes;
  };
  std::size_t m_budget;
  std::size_t m_used = 0;
  std::list<Kept> m_order;  // most recent first
  std::unordered_map<std::int64_t, std::list<Kept>::iterator> m_index;
};

class velBlockDisk : public velContainerDisk {
public:
  std::int64_t Size() const override { return m_size; }
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override;
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override;
  std::vector<ContainerRange> UnreadableRanges() override;
  bool KnownZero(std::int64_t offset, std::int64_t size) override;
  std::int64_t HostRun(std::int64_t offset, std::int64_t size, int* fd, std::int64_t* hostOffset) override;
  std::vector<std::string> Problems() const override { return m_problems; }
  std::uint32_t UnitSize() const { return m_unitSize; }

protected:
  velBlockDisk(std::int64_t size, std::uint32_t unitSize) : m_size(size), m_unitSize(unitSize) {}
  // Reads size bytes at within of unit index (never across its end) into out.
  // False, with reason set and out zero-filled, when they cannot be read.
  virtual bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                        std::string& reason) = 0;
  void AddProblem(std::string problem);
  // Where the unit's bytes lie as they are, in HostFile(), or -1 when they must be
  // read through ReadPart (compressed, partly elsewhere, missing). Runs of units
  // lying one after another are then read in one go.
  virtual std::int64_t HostOffset(std::int64_t) { return -1; }
  virtual velByteSource* HostFile() { return nullptr; }
  // Whether the unit reads as zeros by the tables alone.
  virtual bool UnitIsZero(std::int64_t) { return false; }
  // Adds the ranges whose tables point past the end of the file (asked once).
  virtual void FindUnreadable(std::vector<ContainerRange>&) {}
  // Adds units first to last (a run of unreadable units) to ranges, clipped to the disk.
  void AddUnits(std::vector<ContainerRange>& ranges, std::int64_t first, std::int64_t last) const;
  // Remembers the reason of an unreadable unit found without reading it.
  void NoteUnreadable(std::int64_t index, std::string reason);

private:
  std::int64_t m_size;
  std::uint32_t m_unitSize;
  std::vector<std::string> m_problems;
  // The units found unreadable and why, the first kMaxKept of them.
  std::map<std::int64_t, std::string> m_unreadable;
  bool m_scanned = false;
  std::vector<ContainerRange> m_found;
};

// Sorted, with overlapping and touching ranges joined.
std::vector<ContainerRange> JoinRanges(std::vector<ContainerRange> ranges);

}  // namespace vel
