/*
 * Adds an ext section to the shared properties window and works out the used blocks from the
 * superblock's counts.
 */
#include "gui/properties/fm_ExtImageForm.h"

#include <QLabel>
#include <QStyle>

#include "ext/vel_DiskImageExt.h"
#include "gui/base/PropertySection.h"

namespace vel::ui {

TExtImageForm::TExtImageForm(QWidget* parent) : TImagePropertiesForm(parent) {
  setObjectName("ExtImageForm");
  m_ext = AddSection("ExtPanel", "ExtOpen", tr("ext Information"), 420, true);
}

void TExtImageForm::Fill(const velDiskImageExt& image) {
  // Stays empty without a volume. The free count is capped at the total: 1000 blocks with 1200
  // free give 0 used, not a wrapped negative number.
  std::optional<std::int64_t> usedBlocks;
  if (const ExtVolume* volume = image.Volume())
    usedBlocks =
        std::int64_t(volume->Super().BlocksCount - std::min(volume->Super().FreeBlocks, volume->Super().BlocksCount));
  FillCommon(image, std::nullopt, ComputeImageSizes(image, usedBlocks));
  m_mediaPicture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  m_ext->SetRows(FactRows(image.Facts()));
  ScrollToTop();
}

void TExtImageForm::Show(const velDiskImageExt& image) {
  Fill(image);
  exec();
}

}  // namespace vel::ui
