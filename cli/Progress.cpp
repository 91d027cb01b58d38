#include "cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Formatting.h"

namespace vel::cli {
namespace {

ProgressBar* g_activeBar = nullptr;  // the bar shown on standard error, one at a time

}  // namespace

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

int BarWidth(int textWidth) { return std::clamp(TerminalColumns() - 1 - textWidth - 2, 10, 30); }

int DrawInPlace(const std::string& line, int previousWidth) {
  // The last column stays free: a terminal that wraps on writing it would move the
  // cursor to a new line and every redraw would start one.
  const int columns = std::max(TerminalColumns() - 1, 1);
  const int width = std::min(int(line.size()), columns);
  std::fprintf(stderr, "\r%.*s%*s", width, line.c_str(), std::max(std::min(previousWidth, columns) - width, 0), "");
  std::fflush(stderr);
  return width;
}

void ClearProgressLine() {
  if (g_activeBar) g_activeBar->Clear();
}

ProgressBar::ProgressBar(bool enabled) : m_enabled(enabled) {
  if (enabled) g_activeBar = this;
}

ProgressBar::~ProgressBar() {
  Finish();
  if (g_activeBar == this) g_activeBar = nullptr;
}

void ProgressBar::Clear() {
  if (!m_drawn) return;
  std::fprintf(stderr, "\r%*s\r", m_width, "");
  m_drawn = false;
  m_width = 0;
  m_last = {};  // drawn again at the next step
}

void ProgressBar::Add(std::int64_t bytes) {
  m_done += bytes;
  if (!m_enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_last < std::chrono::milliseconds(100)) return;
  m_last = now;
  Draw();
}

void ProgressBar::Draw() {
  // Bytes skipped after a partial copy, or a file that grew since the total was
  // taken, never take the bar past its end.
  const std::int64_t done = std::min(m_done, m_total);
  const double fraction = m_total > 0 ? double(done) / double(m_total) : 0.0;
  char tail[128];
  std::snprintf(tail, sizeof tail, " %3d%%  %s of %s", int(fraction * 100), FormatSize(double(done)).c_str(),
                FormatSize(double(m_total)).c_str());
  const int width = BarWidth(int(std::strlen(tail)));
  const int filled = int(fraction * width);
  const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), ' ');
  m_width = DrawInPlace("[" + bar + "]" + tail, m_width);
  m_drawn = m_shown = true;
}

void ProgressBar::Finish() {
  if (!m_enabled || !m_shown) return;
  m_done = std::max(m_done, m_total);
  Draw();
  std::fputc('\n', stderr);
  m_drawn = m_shown = false;
}

}  // namespace vel::cli
