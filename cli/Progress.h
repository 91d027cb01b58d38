#pragma once
// A byte-based progress bar on standard error, redrawn at most ten times a second.
#include <chrono>
#include <cstdint>
#include <string>

namespace vel::cli {

// Blanks the line of the progress bar being drawn, if any, so that a message can
// be printed in its place.
void ClearProgressLine();

// The width of the terminal on standard error (80 when it cannot be told).
int TerminalColumns();
// The width of a bar drawn beside text of textWidth: 30, less on a narrow terminal.
int BarWidth(int textWidth);
// Draws the line in place of the one the cursor stands on ("\r", the text cut to
// the terminal's width so that it never wraps, and blanks over a longer line
// before it); returns the width drawn.
int DrawInPlace(const std::string& line, int previousWidth);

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
  int m_width = 0;       // of the line drawn
  bool m_shown = false;  // the bar was drawn at least once
  std::int64_t m_total = 0;
  std::int64_t m_done = 0;
  std::chrono::steady_clock::time_point m_last{};
};

}  // namespace vel::cli
