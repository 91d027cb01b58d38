#pragma once
// The main window's placement: read at start from the legacy "vellicor.ini"
// beside the program (once, then deleted) or from Configuration in the settings
// store, and written back to the store at exit.
#include <QRect>
#include <QString>

class QWidget;

namespace vel::ui {

// The first window (nothing stored): the folders pane and every Details column
// of the file list in full, not maximised.
constexpr int kFirstWidth = 860;
constexpr int kFirstHeight = 560;

struct WindowPlacement {
  int Left = 0, Top = 0, Width = kFirstWidth, Height = kFirstHeight;
  bool Maximize = false;
  bool FromLegacyFile = false;
};

// The legacy placement file: "vellicor.ini" in the program's folder.
QString LegacyPlacementFile();

// What the window is to take on a screen of the given size. A legacy file found at
// legacyFile is read and deleted (left in place when it cannot be deleted).
WindowPlacement ReadPlacement(const QSize& screen, const QString& legacyFile);
// The placement made to lie on the available screen area: no larger than it and
// moved inside it (a placement saved at another scale or on another screen).
WindowPlacement FitPlacement(WindowPlacement placement, const QRect& available);
void ApplyPlacement(QWidget& window, const WindowPlacement& placement);
// Maximize always; the normal placement only when the window is not maximised.
void SavePlacement(const QWidget& window);

}  // namespace vel::ui
