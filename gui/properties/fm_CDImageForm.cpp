/*
 * Adds the CD sections to the shared properties window and shows those that apply to the image.
 * Fill takes an ISO image, which may also be a UDF one, while FillTracks serves an image with no
 * volume to describe and leaves only the common sections and the tracks. Show and ShowTracks fill
 * first and then run the window modally.
 */
#include "gui/properties/fm_CDImageForm.h"

#include <QLabel>

#include "cdimage/TrackSource.h"
#include "gui/base/PropertySection.h"
#include "iso/IsoProperties.h"
#include "iso/vel_DiskImageIso.h"
#include "udf/UdfProperties.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel::ui {

TCDImageForm::TCDImageForm(QWidget* parent) : TImagePropertiesForm(parent) {
  setObjectName("CDImageForm");
  m_mediaPicture->hide();
  m_imageSection->SetOpenHeight(129);
  m_iso = AddSection("ISOPanel", "ISOopen", tr("ISO-9660 properties"), 300, false);
  m_joliet = AddSection("JolietPanel", "JolietOpen", tr("Joliet properties"), 300, false);
  m_elTorito = AddSection("ElToritoPanel", "ElToritoOpen", tr("ElTorito properties"), 72, false);
  m_udf = AddSection("UDFPanel", "UDFOpen", tr("UDF properties"), 150, false);
  m_tracks = AddSection("TracksPanel", "TracksOpen", tr("Sessions and tracks"), 150, false);
  // Sections() reads the layout, so this loop has to follow the AddSection calls above.
  for (PropertySection* s : Sections()) s->setProperty("toggleOnDoubleClick", true);
  // Opening or closing "Image file" gives the focus back to the window.
  connect(m_imageSection, &PropertySection::Toggled, this, [this] { setFocus(); });
}

void TCDImageForm::Fill(const velDiskImageIso& image) {
  // A CD's used size is its whole volume.
  FillCommon(image, std::nullopt, ComputeImageSizes(image, std::nullopt));
  // Rows are set only for sections that apply. A hidden one may keep the rows of an earlier image,
  // but Text leaves hidden sections out.
  m_iso->setVisible(image.HasPrimary);  // a UDF image may have no ISO 9660 volume
  if (image.HasPrimary) m_iso->SetRows(IsoVolumeRows(image, false));
  m_joliet->setVisible(image.HasJoliet);
  if (image.HasJoliet) m_joliet->SetRows(IsoVolumeRows(image, true));
  m_elTorito->setVisible(image.HasBootRecord);
  if (image.HasBootRecord) m_elTorito->SetRows(ElToritoRows(image));
  // The cast gives null for an image that is not UDF, so both conditions are tested before its
  // rows are read.
  const auto* udf = dynamic_cast<const velDiskImageUdf*>(&image);
  m_udf->setVisible(udf && udf->HasUdf);
  if (udf && udf->HasUdf) m_udf->SetRows(UdfVolumeRows(*udf));
  FillTrackSection(image);
}

void TCDImageForm::FillTrackSection(const velDiskImage& image) {
  // Null when the source has no disc to describe; the section is then hidden.
  const velCdDisc* disc = DiscOf(image.Source());
  m_tracks->setVisible(disc != nullptr);
  if (disc) m_tracks->SetRows(DiscRows(*disc));
}

void TCDImageForm::FillTracks(const velDiskImage& image) {
  FillCommon(image, std::nullopt, ComputeImageSizes(image, std::nullopt));
  for (PropertySection* s : {m_iso, m_joliet, m_elTorito, m_udf}) s->setVisible(false);
  FillTrackSection(image);
}

void TCDImageForm::ShowTracks(const velDiskImage& image) {
  FillTracks(image);
  exec();
}

void TCDImageForm::Show(const velDiskImageIso& image) {
  Fill(image);
  exec();
}

}  // namespace vel::ui
