#include "gui/base/QuitOnSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

#include "gui/base/Logging.h"

namespace vel::ui {
namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_stop;

// Only async-signal-safe work here: one byte into the socket.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

}  // namespace

void SetStopOnSignal(std::function<void()> stop) { g_stop = std::move(stop); }

void QuitOnSignals() {
  if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
    qCInfo(lcGui) << "signal received: stopping and quitting";
    if (g_stop) g_stop();
    // exit() rather than quit(): quit() asks the windows first and is refused
    // while a modal box or the loading window is open. exit() ends every running
    // event loop, and any box opened while the stopped work unwinds returns at once.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace vel::ui
