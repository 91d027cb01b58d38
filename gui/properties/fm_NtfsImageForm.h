#pragma once
// TNtfsImageForm: the image properties of an NTFS volume: its boot sector's
// geometry, version, serial, the MFT's records, the metadata files counted, the
// dirty flag, and the damage found in its own structures.
#include "gui/properties/ImagePropertiesForm.h"

namespace vel {
class velDiskImageNtfs;
}

namespace vel::ui {

class TNtfsImageForm : public TImagePropertiesForm {
  Q_OBJECT
public:
  explicit TNtfsImageForm(QWidget* parent = nullptr);
  // Fills every section from the image, scrolls to the top; Show also runs it modally.
  void Fill(velDiskImageNtfs& image);
  void Show(velDiskImageNtfs& image);

private:
  PropertySection* m_ntfs = nullptr;
};

}  // namespace vel::ui
