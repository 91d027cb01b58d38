/*
 * Writes timed log lines to standard error once EnableLog has switched them on; before that, Log
 * returns at once. EnableLog also sets the zero point of the times.
 */
#include "cli/Log.h"

#include <chrono>
#include <cstdio>

#include "cli/Args.h"
#include "cli/Output.h"
#include "cli/Progress.h"

namespace vel::cli {
namespace {

bool g_enabled = false;
std::chrono::steady_clock::time_point g_start;

}  // namespace

void EnableLog() {
  g_enabled = true;
  g_start = std::chrono::steady_clock::now();
}

bool LogEnabled() { return g_enabled; }

void Log(const std::string& line) {
  if (!g_enabled) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
  // Blanks a progress bar first, so that the message does not land on its line.
  ClearProgressLine();
  std::fprintf(stderr, "vellicor-cli: [%.3f s] %s\n", seconds, line.c_str());
}

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  AppendEscaped(name, out);
  return out + "\"";
}

}  // namespace vel::cli
