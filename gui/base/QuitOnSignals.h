#pragma once
// Ends the program on SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C
// in a terminal) at any moment, modal boxes included: running work is stopped
// first, so the program still saves its placement and removes the run's
// temporary folder instead of dying on the spot.
#include <functional>

namespace vel::ui {

void QuitOnSignals();
// What runs on a signal before the event loops end (stopping running work).
void SetStopOnSignal(std::function<void()> stop);

}  // namespace vel::ui
