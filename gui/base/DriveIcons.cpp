/*
 * Maps a drive kind to a themed icon, with the style's icon as fallback; the integer overload
 * checks its range and then uses the enum one.
 */
#include "gui/base/DriveIcons.h"

#include <QPainter>
#include <QStyle>

#include "gui/base/FileInfoManager.h"

namespace vel::ui {
namespace {

QIcon FloppyIcon(bool fiveInch) {
  const QIcon base = ThemeIcon({"media-floppy"}, QStyle::SP_DriveFDIcon);
  if (!fiveInch) return base;
  QIcon out;
  out.addPixmap(base.pixmap(16, 16));
  QPixmap large = base.pixmap(32, 32);
  QPainter p(&large);
  p.setPen(Qt::black);
  p.drawText(large.rect(), Qt::AlignBottom | Qt::AlignRight, QStringLiteral("5\u00bc"));
  // Painting must end before the pixmap is handed to the icon.
  p.end();
  out.addPixmap(large);
  return out;
}

}  // namespace

QIcon DriveKindIcon(TDriveKind kind) {
  // Without a default label the compiler can warn when a new kind has no case.
  switch (kind) {
    case DriveFloppy:
    case DriveFloppy35: return FloppyIcon(false);
    case DriveFloppy525: return FloppyIcon(true);
    case DriveHardDisk: return ThemeIcon({"drive-harddisk"}, QStyle::SP_DriveHDIcon);
    case DriveCdRom: return ThemeIcon({"media-optical", "drive-optical"}, QStyle::SP_DriveCDIcon);
    case DriveRemovable: return ThemeIcon({"drive-removable-media", "media-removable"}, QStyle::SP_DriveHDIcon);
    case DriveNone: break;
  }
  return {};
}

QIcon DriveKindIcon(int kind) {
  // Checked before the cast; a new kind past DriveRemovable needs the upper bound moved.
  if (kind < DriveNone || kind > DriveRemovable) return {};
  return DriveKindIcon(TDriveKind(kind));
}

QIcon DamageMark() { return ThemeIcon({"dialog-warning", "emblem-important"}, QStyle::SP_MessageBoxWarning); }

}  // namespace vel::ui
