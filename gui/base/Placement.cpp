/*
 * Carries a window's position, size and maximised state between runs. ReadPlacement fills a
 * WindowPlacement from the legacy file or else the settings store, FitPlacement bounds it to an
 * area, ApplyPlacement sets it on a window, and SavePlacement writes the store keys that
 * ReadPlacement reads.
 */
#include "gui/base/Placement.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>

#include "gui/base/Settings.h"

namespace vel::ui {

QString LegacyPlacementFile() { return QCoreApplication::applicationDirPath() + "/vellicor.ini"; }

WindowPlacement ReadPlacement(const QSize& screen, const QString& legacyFile) {
  WindowPlacement p;
  if (!legacyFile.isEmpty() && QFile::exists(legacyFile)) {
    p.Left = ReadIniInteger(legacyFile, "Vellicor", "WndLeft", 85);
    p.Top = ReadIniInteger(legacyFile, "Vellicor", "WndTop", 65);
    p.Width = ReadIniInteger(legacyFile, "Vellicor", "WndWidth", 640);
    p.Height = ReadIniInteger(legacyFile, "Vellicor", "WndHeight", 450);
    p.Maximize = ReadIniBool(legacyFile, "Vellicor", "Maximize", true);
    p.FromLegacyFile = true;
    QFile::remove(legacyFile);
    return p;
  }
  p.Width = ReadSettingInteger(key::WndWidth, kFirstWidth);
  p.Height = ReadSettingInteger(key::WndHeight, kFirstHeight);
  // The size must be read first because the fallback position centres it: 860 by 560 on a 1920 by
  // 1080 screen gives Left 530 and Top 260.
  p.Left = ReadSettingInteger(key::WndLeft, (screen.width() - p.Width) / 2);
  p.Top = ReadSettingInteger(key::WndTop, (screen.height() - p.Height) / 2);
  p.Maximize = ReadSettingBool(key::Maximize, false);
  return p;
}

WindowPlacement FitPlacement(WindowPlacement p, const QRect& available) {
  if (!available.isValid()) return p;
  // The inner min keeps the lower bound from passing the upper one on a tiny area, where
  // std::clamp would be undefined.
  p.Width = std::clamp(p.Width, std::min(200, available.width()), available.width());
  p.Height = std::clamp(p.Height, std::min(150, available.height()), available.height());
  // Needs the width already clamped. QRect::right() is left + width - 1, hence the + 1: a 1920
  // wide area starting at 0 lets an 860 wide window go to Left 1060.
  p.Left = std::clamp(p.Left, available.left(), available.right() + 1 - p.Width);
  p.Top = std::clamp(p.Top, available.top(), available.bottom() + 1 - p.Height);
  return p;
}

void ApplyPlacement(QWidget& window, const WindowPlacement& placement) {
  window.move(placement.Left, placement.Top);
  window.resize(placement.Width, placement.Height);
  if (placement.Maximize) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void SavePlacement(const QWidget& window) {
  const bool maximized = window.isMaximized();
  WriteSettingBool(key::Maximize, maximized);
  // Leaves the stored normal geometry untouched, so the maximised size does not replace it.
  if (maximized) return;
  WriteSettingInteger(key::WndLeft, window.x());
  WriteSettingInteger(key::WndTop, window.y());
  WriteSettingInteger(key::WndWidth, window.width());
  WriteSettingInteger(key::WndHeight, window.height());
}

}  // namespace vel::ui
