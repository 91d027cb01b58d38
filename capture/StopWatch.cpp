/*
 * Adds up running time across pauses: Pause banks the span since Start, and Elapsed adds the
 * current span to the bank while running.
 */
#include "capture/StopWatch.h"

#include <chrono>

namespace vel {

TStopWatch::TStopWatch(std::function<double()> clock) : m_clock(std::move(clock)) {
  if (!m_clock)
    m_clock = [] {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      return std::chrono::duration<double>(now).count() / 86400.0;
    };
  Reset();
}

void TStopWatch::Reset() {
  Accumulated = 0;
  StartTime = 0;
  State = Reset_;
}

void TStopWatch::Start() {
  // A second Start must not move StartTime, or the span under way would be lost.
  if (State == Running) return;
  StartTime = m_clock();
  State = Running;
}

void TStopWatch::Pause() {
  if (State != Running) return;
  Accumulated += m_clock() - StartTime;
  State = Paused;
}

double TStopWatch::Elapsed() const {
  if (State == Running) return m_clock() - StartTime + Accumulated;
  if (State == Paused) return Accumulated;
  return 0;
}

}  // namespace vel
