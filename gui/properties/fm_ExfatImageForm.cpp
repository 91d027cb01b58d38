/*
 * Adds an exFAT section to the shared properties window and fills it from the volume, using the
 * counted clusters for the used size.
 */
#include "gui/properties/fm_ExfatImageForm.h"

#include <QLabel>
#include <QStyle>

#include "exfat/ExfatProperties.h"
#include "exfat/vel_DiskImageExfat.h"
#include "gui/base/PropertySection.h"

namespace vel::ui {

TExfatImageForm::TExfatImageForm(QWidget* parent) : TImagePropertiesForm(parent) {
  setObjectName("ExfatImageForm");
  m_exfat = AddSection("ExfatPanel", "ExfatOpen", tr("exFAT Information"), 300, true);
}

void TExfatImageForm::Fill(const velDiskImageExfat& image) {
  FillCommon(image, std::nullopt, ComputeImageSizes(image, image.CountUsedClusters()));
  m_mediaPicture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  m_exfat->SetRows(ExfatVolumeRows(image));
  // A window filled again would otherwise stay where the last reader had scrolled it.
  ScrollToTop();
}

void TExfatImageForm::Show(const velDiskImageExfat& image) {
  Fill(image);
  exec();
}

}  // namespace vel::ui
