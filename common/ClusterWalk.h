#pragma once
// The clusters one walk of a chain has met, for the loop checks of the FAT and
// exFAT readers: a stamp per cluster, and a new generation per walk, so a walk
// starts without clearing the table.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace vel {

class TClusterWalk {
public:
  // Starts a walk over clusters 0 to count - 1.
  void Begin(std::size_t count) {
    if (m_stamp.size() != count) {
      m_stamp.assign(count, 0);
      m_generation = 0;
    }
    if (++m_generation == 0) {
      std::fill(m_stamp.begin(), m_stamp.end(), 0);
      m_generation = 1;
    }
  }
  // Whether this walk met the cluster before, marking it met; false outside the table.
  bool Seen(std::int64_t cluster) {
    if (cluster < 0 || cluster >= std::int64_t(m_stamp.size())) return false;
    std::uint32_t& stamp = m_stamp[std::size_t(cluster)];
    if (stamp == m_generation) return true;
    stamp = m_generation;
    return false;
  }
  void Clear() {
    m_stamp.clear();
    m_generation = 0;
  }

private:
  std::vector<std::uint32_t> m_stamp;
  std::uint32_t m_generation = 0;
};

}  // namespace vel
