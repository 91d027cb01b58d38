#include "cli/TransferProgress.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/Args.h"
#include "cli/Log.h"
#include "cli/Progress.h"

namespace vel::cli {
namespace {

// The signal that asked the transfer to stop, 0 while none did.
volatile sig_atomic_t g_stopSignal = 0;
// The order matches g_previous index by index, and the loops below count on three entries.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3]{};

void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

TransferProgress::TransferProgress(bool enabled) : m_enabled(enabled) {
  // Cleared before the handlers go in, so a signal from an earlier transfer does not stop this
  // one.
  g_stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &g_previous[i]);
}

TransferProgress::~TransferProgress() {
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

int TransferProgress::StopSignal() const { return g_stopSignal; }

std::string TransferProgress::SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
}

void TransferProgress::TransferStarted(const tqDirectDisk& disk, bool writing) {
  Log(std::string(writing ? "writing " : "capturing ") + std::to_string(disk.SectorCount) + " sectors of " +
      std::to_string(disk.SectorSize) + " bytes");
}

// The position is stored on every call and only drawing is held to once per 100 ms, so the log and
// the final bar still have the last values.
void TransferProgress::ProgressChanged(std::int64_t position, std::int64_t maximum) {
  m_position = position;
  m_maximum = maximum;
  if (!m_enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < std::chrono::milliseconds(100)) return;
  m_lastDraw = now;
  Draw();
}

void TransferProgress::PassChanged(int pass, std::int64_t badSectors) {
  if (pass != m_pass) Log("pass " + std::to_string(pass) + ", " + std::to_string(badSectors) + " bad sectors");
  m_pass = pass;
  m_badSectors = badSectors;
}

void TransferProgress::LabelsChanged(const std::string& completed, const std::string& speed, const std::string&) {
  // "65% completed, 1 seconds remaining": the share is counted here from the
  // position, which the label may lag behind; the time left is the engine's.
  const std::size_t comma = completed.find(", ");
  m_remaining = comma == std::string::npos ? "" : completed.substr(comma + 2);
  m_speed = speed.substr(speed.find(':') + 2);  // "Average transfer speed: 12 MB/sec"
}

// The write is done and the drive is read back: the bar starts again under the stage's name.
void TransferProgress::StageChanged(const std::string& caption) {
  Log(caption);
  if (m_drawn) {
    Draw();
    std::fputc('\n', stderr);
  }
  m_stage = caption.substr(0, caption.find("..."));  // "Verifying"
  m_position = 0;
  m_remaining.clear();
  m_speed.clear();
  if (m_enabled) Draw();
}

void TransferProgress::Draw() {
  const double fraction = m_maximum > 0 ? std::min(double(m_position) / double(m_maximum), 1.0) : 0.0;
  const bool done = m_maximum > 0 && m_position >= m_maximum;
  std::string tail = " " + std::to_string(int(fraction * 100)) + "% completed";
  if (!done && !m_remaining.empty()) tail += ", " + m_remaining;
  if (!m_speed.empty()) tail += ", " + m_speed;
  // Retry passes read a few sectors, slowly: which pass and what is still bad matter more.
  if (m_pass > 0)
    tail += ", pass " + std::to_string(m_pass) + ", " + std::to_string(m_badSectors) +
            (m_badSectors == 1 ? " bad sector" : " bad sectors");
  const std::string stage = m_stage.empty() ? "" : m_stage + " ";
  const int width = BarWidth(int(stage.size() + tail.size()));
  const int filled = std::min(width, int(fraction * width));
  const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), ' ');
  m_width = DrawInPlace(stage + "[" + bar + "]" + tail, m_width);
  m_drawn = true;
}

void TransferProgress::ProcessMessages() {
  // A headless tool takes the signal as the confirmed answer: the transfer stops
  // after the request in progress.
  if (g_stopSignal && m_engine && !m_engine->Finished) m_engine->Cancel();
}

void TransferProgress::TransferEnded() {
  Log("transfer ended at sector " + std::to_string(m_position) + " of " + std::to_string(m_maximum));
  if (!m_drawn) return;
  // The last update may have fallen within the 100 ms pause, so the final state is drawn before
  // the line ends.
  Draw();
  std::fputc('\n', stderr);
  m_drawn = false;
}

// A capture with a map moves on to its next phase: each phase keeps its own line.
void TransferProgress::PhaseChanged(const std::string& phase) {
  Log(phase);
  if (m_drawn) {
    Draw();
    std::fputc('\n', stderr);
    m_drawn = false;
  }
  m_stage = phase;
  m_speed.clear();
}

// Nobody is asked, so the answer is always no and the text goes out as an error.
bool TransferProgress::RetryNotReady(const std::string&, const std::string& text) {
  PrintError(text);
  return false;
}

void TransferProgress::ShowDriveError(const TErrorDesc& desc) { PrintError(desc.Text); }

void TransferProgress::ShowImageError(const std::string& text) {
  // The callback is optional, and calling an empty std::function would throw. A result of 0 leaves
  // the cause out of the message.
  const int error = ImageErrno ? ImageErrno() : 0;
  PrintError(text + " " + ImagePath + (error ? std::string(": ") + std::strerror(error) : ""));
}

void TransferProgress::LogLineAdded(const std::string& line) { Log(line); }

}  // namespace vel::cli
