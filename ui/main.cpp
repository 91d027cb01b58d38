// The desktop program's entry: installer words, the main window, its placement
// restored from the settings store (or once from a legacy vellicor.ini) and saved
// at exit.
#include <QApplication>
#include <QScreen>
#include <string>
#include <vector>

#include "app/Readers.h"
#include "extract/TempFolder.h"
#include "ui/Application.h"
#include "ui/Placement.h"
#include "ui/QuitOnSignals.h"
#include "ui/fm_Main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The uninstaller's word: nothing to show. TODO: restore the file associations
  // saved at install time once they are registered.
  if (args.size() == 1 && args[0] == "LastRun") return 0;

  QApplication app(argc, argv);
  vel::ui::SetUpApplication();
  vel::ui::QuitOnSignals();

  vel::RegisterReaders();
  vel::ui::TfmMain main(args);
  const QSize screen = app.primaryScreen() ? app.primaryScreen()->availableGeometry().size() : QSize(1024, 768);
  const vel::ui::WindowPlacement placement = vel::ui::ReadPlacement(screen, vel::ui::LegacyPlacementFile());
  vel::ui::ApplyPlacement(main, placement);
  main.show();
  const int result = app.exec();
  vel::ui::SavePlacement(main);
  // Copies opened in place or dragged out go with the run.
  vel::RemoveTempFolder();
  return result;
}
