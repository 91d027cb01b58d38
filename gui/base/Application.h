#pragma once
// The application's identity and icon theme, shared by the program and its tests.
#include <QLocale>
#include <QString>

namespace vel::ui {

// Names the application and picks the icon theme. No display name is set: the
// window system would append it to every caption ("... — Vellicor").
void SetUpApplication();

// Loads the program's translation and Qt's own (buttons of standard dialogs) for
// the locale, replacing those loaded before; English needs none. True when the
// program's own translation was found.
bool InstallTranslations(const QLocale& locale = QLocale());

// The user guide: beside the program (a build folder), else where the install
// puts it (../share/vellicor beside bin/). Empty when neither exists.
QString HelpFilePath();

}  // namespace vel::ui
