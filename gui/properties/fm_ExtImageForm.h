#pragma once
// TExtImageForm: the image properties of an ext2/3/4 volume: its superblock's
// geometry, counts, label, UUID, features and state, and the damage found in its
// own structures.
#include "gui/properties/ImagePropertiesForm.h"

namespace vel {
class velDiskImageExt;
}

namespace vel::ui {

class TExtImageForm : public TImagePropertiesForm {
  Q_OBJECT
public:
  explicit TExtImageForm(QWidget* parent = nullptr);
  // Fills every section from the image, scrolls to the top; Show also runs it modally.
  void Fill(const velDiskImageExt& image);
  void Show(const velDiskImageExt& image);

private:
  PropertySection* m_ext = nullptr;
};

}  // namespace vel::ui
