// The desktop program's entry: installer words, the main window, its placement
// restored from the settings store (or once from a legacy vellicor.ini) and saved
// at exit.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/HugePages.h"
#include "app/Readers.h"
#include "extract/TempFolder.h"
#include "gui/base/Application.h"
#include "gui/base/Placement.h"
#include "gui/base/QuitOnSignals.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_Main.h"
#include "shell/Associations.h"

namespace {

// Messages while the application starts, held until it has: a fatal one (no
// display to connect to, no platform plugin) becomes one line and exit status 1
// instead of an abort after Qt's own explanations.
std::vector<std::string>& StartMessages() {
  static std::vector<std::string> messages;
  return messages;
}

void HoldStartMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
      StartMessages().push_back(message.toStdString());
      return;
    }
    std::fputs(
        "vellicor: cannot open a window: no display could be used (set DISPLAY or WAYLAND_DISPLAY; "
        "vellicor-cli works without one)\n",
        stderr);
    std::_Exit(1);
  });
}

// The application started: the messages held go out, later ones as Qt prints them.
void ReleaseStartMessages() {
  qInstallMessageHandler(nullptr);
  for (const std::string& message : StartMessages()) std::fprintf(stderr, "%s\n", message.c_str());
  StartMessages().clear();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto text = vel::StandardOptionText(args)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // The uninstaller's word: the associations go back to what they were, and no
  // window opens.
  if (!args.empty() && args[0] == "LastRun") {
    vel::tqFileAssociations(vel::tqXdgPlaces::FromEnvironment(), vel::ui::ProgramPath())
        .Unregister(vel::ImageExtensions());
    return 0;
  }

  // Images of many entries are opened here: the heap on huge pages, as in the
  // command line.
  vel::RestartWithHugePageHeap(argv);
  // Qt takes its own options (-style, -platform, -reverse) out of argv; the
  // program's command line is what it leaves.
  HoldStartMessages();
  QApplication app(argc, argv);
  ReleaseStartMessages();
  args.assign(argv + 1, argv + argc);
  vel::ui::SetUpApplication();
  vel::ui::QuitOnSignals();

  vel::RegisterReaders();
  vel::ui::TfmMain main(args);
  vel::ui::SetStopOnSignal([&main] { main.StopWork(false); });
  // The installer's word: the association offer, once the windows exist.
  if (!args.empty() && args[0] == "FirstRun") vel::ui::OfferAssociations(*main.InfoWindows());
  const QRect available = app.primaryScreen() ? app.primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const vel::ui::WindowPlacement placement =
      vel::ui::FitPlacement(vel::ui::ReadPlacement(available.size(), vel::ui::LegacyPlacementFile()), available);
  vel::ui::ApplyPlacement(main, placement);
  main.show();
  const int result = app.exec();
  vel::ui::SetStopOnSignal({});
  vel::ui::SavePlacement(main);
  // Copies opened in place or dragged out go with the run.
  vel::RemoveTempFolder();
  return result != 0 ? result : main.ExitCode();
}
