#include "gui/base/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

// Q_INIT_RESOURCE names a function outside every namespace. The icon lives in a
// static library, so nothing would pull its resource in without this call.
static void InitAppIconResource() { Q_INIT_RESOURCE(AppIcon); }

namespace vel::ui {

void SetUpApplication() {
  QApplication::setApplicationName("Vellicor");
  QApplication::setApplicationVersion(VELLICOR_VERSION);
  // Outside a desktop session Qt finds no icon theme; use the one the setup installs.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
  // The program's own icon, built in so that it shows before any install.
  InitAppIconResource();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1/org.vellicor.Vellicor.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName("org.vellicor.Vellicor");
}

QString HelpFilePath() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& path : {dir + "/Help.html", dir + "/../share/vellicor/Help.html"})
    if (QFileInfo(path).isFile()) return QFileInfo(path).canonicalFilePath();
  return {};
}

}  // namespace vel::ui
