// GoogleTest main for the GUI tests: one QApplication on the offscreen platform,
// the settings store and XDG data in fresh folders, and the loading window without its pause.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "UiSupport.h"
#include "app/Readers.h"
#include "gui/base/Application.h"
#include "gui/main/fm_OpenProgress.h"
#include "tests/support/Fixtures.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // File associations go to the user's data folder: a fresh one here too.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  // A text viewer known to GIO before its first use (it reads the XDG folders
  // once): the default for text/plain, recording the file it was started on.
  vel::ui::test::InstallTestViewer(config.path(), data.path());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  vel::ui::SetUpApplication();
  // The tests read the program's English texts whatever the machine's locale.
  vel::ui::InstallTranslations(QLocale::c());
  vel::ui::TfmOpenProgress::SetFinishPause(0);
  vel::RegisterReaders();
  vel::test::AddSystemToolFolders();
  // No test reaches the machine's drives: those that need drives simulate them.
  vel::SetDriveEnvironment(vel::ui::test::NoDrives());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
