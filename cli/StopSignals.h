#pragma once
// Ctrl+C, SIGTERM and SIGHUP asking a long command (an extraction, a hashed
// listing) to stop at its next step.
#include <csignal>

namespace vel::cli {

// The signal that asked the command to stop, 0 while none did.
extern volatile std::sig_atomic_t g_stopSignal;
// Takes the three signals from here on instead of ending the process.
void CatchStopSignals();

}  // namespace vel::cli
