/*
 * Keeps the number of the last stop signal in a flag for commands to poll.
 */
#include "cli/StopSignals.h"

#include <initializer_list>

namespace vel::cli {

volatile std::sig_atomic_t g_stopSignal = 0;

namespace {
void OnStopSignal(int signal) { g_stopSignal = signal; }
}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a blocking read may fail with EINTR.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace vel::cli
