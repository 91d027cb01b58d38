#pragma once
// Desktop applications through GIO (the GLib that Qt already loads on Linux):
// which applications open a file's type, in the desktop's order and with their
// translated names, and starting one of them, or the type's default, on a file.
// GIO reads the desktop entries, mimeapps.list (with its per-desktop variants)
// and launches through the entry's own rules, so no URL launcher is needed.
#include <QString>
#include <vector>

namespace vel::ui {

struct DesktopApplication {
  QString Id;    // desktop file id, "org.gnome.TextEditor.desktop"
  QString Name;  // as the desktop's menus show it, translated
  QString Icon;  // icon theme name or path; may be empty
};

// The applications for a MIME type: the recommended ones first (the default
// leading), then every other one that can open it (its parent types' included).
std::vector<DesktopApplication> ApplicationsForType(const QString& mimeType);
// Starts the application on the file; false (with the reason in error) when it
// could not be started.
bool LaunchApplication(const QString& id, const QString& path, QString* error = nullptr);
// Starts the default application of the file's type; false when the type has none
// or it could not be started.
bool LaunchDefaultApplication(const QString& path, const QString& mimeType, QString* error = nullptr);

}  // namespace vel::ui
