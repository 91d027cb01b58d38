/*
 * Shows the properties of a FAT volume by filling one of two boot sector sections that the
 * constructor builds. Fill computes the common values and the sizes first, then takes the boot
 * sector's header and rows from FatSection, puts them into the section for the volume's type and
 * hides the other. Show does the same and then blocks in exec until the window closes.
 */
#include "gui/properties/fm_FATImageForm.h"

#include <QLabel>
#include <QStyle>

#include "common/DriveKind.h"
#include "fat/FatProperties.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/base/DriveIcons.h"
#include "gui/base/PropertySection.h"

namespace vel::ui {
namespace {

// The media picture: floppies, 5.25-inch floppies, hard disks, anything else. Its
// fill is transparent (what a fuchsia key colour stands for in bitmap pictures).
QPixmap MediaPicture(int kind, const QStyle* style) {
  const bool shown = kind == DriveFloppy || kind == DriveFloppy35 || kind == DriveFloppy525 || kind == DriveHardDisk;
  const QIcon icon = shown ? DriveKindIcon(kind) : style->standardIcon(QStyle::SP_DriveNetIcon);
  return icon.pixmap(32, 32);
}

}  // namespace

TFATImageForm::TFATImageForm(QWidget* parent) : TImagePropertiesForm(parent) {
  setObjectName("FATImageForm");
  m_fat16 = AddSection("Fat16Panel", "Fat16Open", tr("FAT Information"), 224, true);
  m_fat32 = AddSection("Fat32Panel", "Fat32Open", tr("FAT32 Information"), 264, true);
}

void TFATImageForm::Fill(const velDiskImageFAT& image) {
  const bool fat32 = image.FatType == FatKind::Fat32;
  // The used clusters are counted here because ComputeImageSizes takes that count as an argument.
  FillCommon(image, FatMediaDescriptorRow(FatMediaByte(image), fat32),
             ComputeImageSizes(image, image.CountUsedClusters()));
  m_mediaPicture->setPixmap(MediaPicture(image.MediaKind, style()));
  const FatBootSection boot = FatSection(image);
  m_extendedBoot = !fat32 && boot.Extended;
  PropertySection* shown = fat32 ? m_fat32 : m_fat16;
  shown->SetHeader(QString::fromStdString(boot.Header));
  shown->SetRows(boot.Rows);
  // Both visibilities are set on each call, so a form filled with a FAT32 image after a FAT16 one
  // swaps its sections.
  m_fat16->setVisible(!fat32);
  m_fat32->setVisible(fat32);
  ScrollToTop();
}

void TFATImageForm::Show(const velDiskImageFAT& image) {
  Fill(image);
  exec();
}

}  // namespace vel::ui
