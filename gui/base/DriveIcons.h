#pragma once
// Pictures of drives and media, by drive kind: the one place that says which
// picture a floppy, a hard disk, a CD or a removable disk gets.
#include <QIcon>

#include "common/DriveKind.h"

namespace vel::ui {

// The drive or medium picture of a kind: one for floppies (a 5.25-inch floppy
// carries a "5¼" mark at 32 pixels), one each for hard disks, CDs and removable
// disks. Null for DriveNone and any number outside the kinds.
QIcon DriveKindIcon(TDriveKind kind);
// The same for a number read from an image (its MediaKind).
QIcon DriveKindIcon(int kind);
// The warning mark beside a damaged image or folder.
QIcon DamageMark();

}  // namespace vel::ui
