#pragma once
// TExfatImageForm: the image properties of an exFAT volume, with its boot sector's
// geometry, flags and usage, and the damage found in its own structures.
#include "gui/properties/ImagePropertiesForm.h"

namespace vel {
class velDiskImageExfat;
}

namespace vel::ui {

class TExfatImageForm : public TImagePropertiesForm {
  Q_OBJECT
public:
  explicit TExfatImageForm(QWidget* parent = nullptr);
  // Fills every section from the image, scrolls to the top; Show also runs it modally.
  void Fill(const velDiskImageExfat& image);
  void Show(const velDiskImageExfat& image);

private:
  PropertySection* m_exfat = nullptr;
};

}  // namespace vel::ui
