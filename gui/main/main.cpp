// The desktop program's entry: installer words, the main window, its placement
// restored from the settings store (or once from a legacy vellicor.ini) and saved
// at exit.
#include <QApplication>
#include <QScreen>
#include <cstdio>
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
  QApplication app(argc, argv);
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
