#include "cli/Progress.h"

#include <cstdio>
#include <string>

#include "common/Formatting.h"

namespace vel::cli {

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
  const double fraction = m_total > 0 ? std::min(1.0, double(m_done) / double(m_total)) : 0.0;
  const int filled = int(fraction * kWidth);
  const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(kWidth - filled), ' ');
  std::fprintf(stderr, "\r[%s] %3d%%  %s of %s   ", bar.c_str(), int(fraction * 100),
               FormatSize(double(m_done)).c_str(), FormatSize(double(m_total)).c_str());
  std::fflush(stderr);
  m_drawn = true;
}

void ProgressBar::Finish() {
  if (!m_enabled || !m_drawn) return;
  m_done = std::max(m_done, m_total);
  Draw();
  std::fputc('\n', stderr);
  m_drawn = false;
}

}  // namespace vel::cli
