#pragma once
// Times a transfer in days (one second is 1/86400), with pauses while the user is asked.
#include <functional>

namespace vel {

class TStopWatch {
public:
  enum : unsigned char { Running = 0, Paused = 1, Reset_ = 2 };

  // The clock reads days; by default a monotonic clock, so a change of the
  // system time does not distort speeds. Tests pass their own.
  explicit TStopWatch(std::function<double()> clock = {});

  double Accumulated = 0;
  double StartTime = 0;
  unsigned char State = Reset_;

  void Reset();
  void Start();
  void Pause();
  double Elapsed() const;

private:
  std::function<double()> m_clock;
};

}  // namespace vel
