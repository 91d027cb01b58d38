#include "cli/Progress.h"

#include <cstdio>
#include <string>

#include "common/Formatting.h"

namespace vel::cli {
namespace {

ProgressBar* g_activeBar = nullptr;  // the bar shown on standard error, one at a time
constexpr int kLineWidth = 79;

}  // namespace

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
  std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
  m_drawn = false;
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
  constexpr int kWidth = 30;
  // Bytes skipped after a partial copy, or a file that grew since the total was
  // taken, never take the bar past its end.
  const std::int64_t done = std::min(m_done, m_total);
  const double fraction = m_total > 0 ? double(done) / double(m_total) : 0.0;
  const int filled = int(fraction * kWidth);
  const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(kWidth - filled), ' ');
  std::fprintf(stderr, "\r[%s] %3d%%  %s of %s   ", bar.c_str(), int(fraction * 100), FormatSize(double(done)).c_str(),
               FormatSize(double(m_total)).c_str());
  std::fflush(stderr);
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
