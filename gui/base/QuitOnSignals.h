#pragma once
// Ends the event loop on SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C
// in a terminal), so the program still saves its placement and removes the run's
// temporary folder instead of dying on the spot.
namespace vel::ui {

void QuitOnSignals();

}  // namespace vel::ui
