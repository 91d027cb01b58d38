#pragma once
// A byte-based progress bar on standard error, redrawn at most ten times a second.
#include <chrono>
#include <cstdint>

namespace vel::cli {

// Blanks the line of the progress bar being drawn, if any, so that a message can
// be printed in its place.
void ClearProgressLine();

class ProgressBar {
public:
  // Shows nothing unless enabled (standard error is a terminal and not --quiet).
  explicit ProgressBar(bool enabled);
  ~ProgressBar();
  void SetTotal(std::int64_t total) { m_total = total; }
  void Add(std::int64_t bytes);
  void Finish();

  // Blanks the bar's line when it is drawn; the next Add draws it again.
  void Clear();

private:
  void Draw();
  bool m_enabled;
  bool m_drawn = false;  // the bar stands on the current line
  bool m_shown = false;  // the bar was drawn at least once
  std::int64_t m_total = 0;
  std::int64_t m_done = 0;
  std::chrono::steady_clock::time_point m_last{};
};

}  // namespace vel::cli
