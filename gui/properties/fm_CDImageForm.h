#pragma once
// TCDImageForm: the image properties of a CD image, with its primary and Joliet
// volume descriptors, El Torito boot record and UDF volume, and for a CD image
// set its sessions and tracks.
#include "gui/properties/ImagePropertiesForm.h"

namespace vel {
class velDiskImageIso;
}

namespace vel::ui {

class TCDImageForm : public TImagePropertiesForm {
  Q_OBJECT
public:
  explicit TCDImageForm(QWidget* parent = nullptr);
  void Fill(const velDiskImageIso& image);
  void Show(const velDiskImageIso& image);
  // A CD image set without a data track: its file and its tracks.
  void FillTracks(const velDiskImage& image);
  void ShowTracks(const velDiskImage& image);

private:
  PropertySection* m_iso = nullptr;
  PropertySection* m_joliet = nullptr;
  PropertySection* m_elTorito = nullptr;
  PropertySection* m_udf = nullptr;
  PropertySection* m_tracks = nullptr;
  void FillTrackSection(const velDiskImage& image);
};

}  // namespace vel::ui
