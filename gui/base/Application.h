#pragma once
// The application's identity and icon theme, shared by the program and its tests.
#include <QString>

namespace vel::ui {

// Names the application and picks the icon theme. No display name is set: the
// window system would append it to every caption ("... — Vellicor").
void SetUpApplication();

// The user guide: beside the program (a build folder), else where the install
// puts it (../share/vellicor beside bin/). Empty when neither exists.
QString HelpFilePath();

}  // namespace vel::ui
