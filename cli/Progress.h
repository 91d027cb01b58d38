#pragma once
// A byte-based progress bar on standard error, redrawn at most ten times a second.
#include <chrono>
#include <cstdint>

namespace vel::cli {

class ProgressBar {
public:
  // Shows nothing unless enabled (standard error is a terminal and not --quiet).
  explicit ProgressBar(bool enabled) : m_enabled(enabled) {}
  ~ProgressBar() { Finish(); }
  void SetTotal(std::int64_t total) { m_total = total; }
  void Add(std::int64_t bytes);
  void Finish();

private:
  void Draw();
  bool m_enabled;
  bool m_drawn = false;
  std::int64_t m_total = 0;
  std::int64_t m_done = 0;
  std::chrono::steady_clock::time_point m_last{};
};

}  // namespace vel::cli
