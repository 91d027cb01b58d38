#include "cli/TransferProgress.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "cli/Args.h"

namespace vel::cli {
namespace {

volatile sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

TransferProgress::TransferProgress(bool enabled) : m_enabled(enabled) {
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &g_previous);
}

TransferProgress::~TransferProgress() { ::sigaction(SIGINT, &g_previous, nullptr); }

void TransferProgress::ProgressChanged(std::int64_t position, std::int64_t maximum) {
  m_position = position;
  m_maximum = maximum;
  if (!m_enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < std::chrono::milliseconds(100)) return;
  m_lastDraw = now;
  Draw();
}

void TransferProgress::LabelsChanged(const std::string& completed, const std::string& speed, const std::string&) {
  m_completed = completed;
  m_speed = speed.substr(speed.find(':') + 2);  // "Average transfer speed: 12 MB/sec"
}

void TransferProgress::Draw() {
  constexpr int kWidth = 30;
  const double fraction = m_maximum > 0 ? double(m_position) / double(m_maximum) : 0.0;
  const int filled = std::min(kWidth, int(fraction * kWidth));
  const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(kWidth - filled), ' ');
  std::fprintf(stderr, "\r[%s] %s%s%s   ", bar.c_str(), m_completed.c_str(), m_speed.empty() ? "" : ", ",
               m_speed.c_str());
  std::fflush(stderr);
  m_drawn = true;
}

void TransferProgress::ProcessMessages() {
  if (g_interrupted && m_engine) {
    g_interrupted = 0;
    m_engine->Cancel();  // a headless tool takes Ctrl-C as the confirmed answer
  }
}

void TransferProgress::TransferEnded() {
  if (!m_drawn) return;
  Draw();
  std::fputc('\n', stderr);
  m_drawn = false;
}

bool TransferProgress::RetryNotReady(const std::string&, const std::string& text) {
  PrintError(text);
  return false;
}

void TransferProgress::ShowDriveError(const TErrorDesc& desc) { PrintError(desc.Text); }

void TransferProgress::ShowImageError(const std::string& text) {
  const int error = ImageErrno ? ImageErrno() : 0;
  PrintError(text + " " + ImagePath + (error ? std::string(": ") + std::strerror(error) : ""));
}

}  // namespace vel::cli
