/*
 * Shows the properties of an NTFS volume: Fill sets the common values, the hard disk picture and
 * the volume's rows in that order, and Show then runs the window modally.
 */
#include "gui/properties/fm_NtfsImageForm.h"

#include <QLabel>
#include <QStyle>

#include "gui/base/PropertySection.h"
#include "ntfs/NtfsProperties.h"
#include "ntfs/vel_DiskImageNtfs.h"

namespace vel::ui {

TNtfsImageForm::TNtfsImageForm(QWidget* parent) : TImagePropertiesForm(parent) {
  setObjectName("NtfsImageForm");
  m_ntfs = AddSection("NtfsPanel", "NtfsOpen", "NTFS Information", 300, true);
}

void TNtfsImageForm::Fill(velDiskImageNtfs& image) {
  // NTFS passes no media descriptor row.
  FillCommon(image, std::nullopt, ComputeImageSizes(image, image.CountUsedClusters()));
  m_mediaPicture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  m_ntfs->SetRows(NtfsVolumeRows(image));
  ScrollToTop();
}

void TNtfsImageForm::Show(velDiskImageNtfs& image) {
  Fill(image);
  exec();
}

}  // namespace vel::ui
