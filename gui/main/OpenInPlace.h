#pragma once
// Files of the image opened by other programs: copied silently into the run's
// temporary folder first, with the waiting window in place of the progress window.
#include <QString>

class QWidget;

namespace vel {
class velDiskImage;
class velDiskImageFile;
}  // namespace vel

namespace vel::ui {

class TfmFileExtracting;

// The copy of a file entry in the temporary folder; an earlier copy is replaced
// and no dates are set. With keepFolders the entry's folder path from the image's
// root is recreated there, so files of one name from different folders get
// different copies. Empty, after the damaged-file message, when the copy fails.
QString ExtractToTemp(QWidget* owner, velDiskImage& image, velDiskImageFile& entry, velDiskImageFile* base,
                      bool keepFolders, TfmFileExtracting& waiting);

// Opens the copy with its associated program; false when none is associated.
bool OpenWithAssociatedProgram(const QString& path);

}  // namespace vel::ui
