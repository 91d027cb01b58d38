#pragma once
// TFATImageForm: the image properties of a FAT image, with its boot sector field
// by field in the FAT12/16 or the FAT32 section.
#include "gui/properties/ImagePropertiesForm.h"

namespace vel {
class velDiskImageFAT;
}

namespace vel::ui {

class TFATImageForm : public TImagePropertiesForm {
  Q_OBJECT
public:
  explicit TFATImageForm(QWidget* parent = nullptr);
  // Fills every section from the image, scrolls to the top; Show also runs it modally.
  void Fill(const velDiskImageFAT& image);
  void Show(const velDiskImageFAT& image);
  bool ExtendedBoot() const { return m_extendedBoot; }

private:
  PropertySection* m_fat16 = nullptr;
  PropertySection* m_fat32 = nullptr;
  bool m_extendedBoot = false;
};

}  // namespace vel::ui
