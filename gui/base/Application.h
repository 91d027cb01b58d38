#pragma once
// The application's identity and icon theme, shared by the program and its tests.
namespace vel::ui {

// Names the application and picks the icon theme. No display name is set: the
// window system would append it to every caption ("... — Vellicor").
void SetUpApplication();

}  // namespace vel::ui
