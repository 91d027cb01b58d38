#include "gui/base/Application.h"

#include <QApplication>
#include <QIcon>

namespace vel::ui {

void SetUpApplication() {
  QApplication::setApplicationName("Vellicor");
  QApplication::setApplicationVersion(VELLICOR_VERSION);
  // Outside a desktop session Qt finds no icon theme; use the one the setup installs.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
  QIcon::setFallbackThemeName("Adwaita");
}

}  // namespace vel::ui
