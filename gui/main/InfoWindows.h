#pragma once
// The information windows of the main window, made once and refilled each time:
// the FAT, CD, exFAT and ext image properties, the file properties, the file associations
// and the internal error report.
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vel {
class velDiskImage;
class velDiskImageFile;
class tqFileAssociations;
}  // namespace vel

namespace vel::ui {

class TFATImageForm;
class TCDImageForm;
class TExfatImageForm;
class TExtImageForm;
class TfmFileProperties;
class TfmFileAssociation;
class TfmInternalError;

class TInfoWindows;
// The first run's offer: the choose form for ".ima", ".img" and ".iso", and the
// ticked ones registered when the user assigns them.
void OfferAssociations(TInfoWindows& windows);

// This program's own path, as the desktop entry starts it.
std::string ProgramPath();

class TInfoWindows {
public:
  explicit TInfoWindows(QWidget* owner);
  ~TInfoWindows();

  TFATImageForm& FatForm() const { return *m_fat; }
  TCDImageForm& CdForm() const { return *m_cd; }
  TExfatImageForm& ExfatForm() const { return *m_exfat; }
  TExtImageForm& ExtForm() const { return *m_ext; }
  TfmFileProperties& FileProperties() const { return *m_file; }
  TfmFileAssociation& AssociationForm() const { return *m_associationForm; }
  TfmInternalError& InternalError() const { return *m_internalError; }
  tqFileAssociations& Associations() const { return *m_associations; }

  // The properties window of the image's format; nothing for an image of neither.
  void ShowImageProperties(velDiskImage* image);

private:
  std::unique_ptr<tqFileAssociations> m_associations;
  std::unique_ptr<TFATImageForm> m_fat;
  std::unique_ptr<TCDImageForm> m_cd;
  std::unique_ptr<TExfatImageForm> m_exfat;
  std::unique_ptr<TExtImageForm> m_ext;
  std::unique_ptr<TfmFileProperties> m_file;
  std::unique_ptr<TfmFileAssociation> m_associationForm;
  std::unique_ptr<TfmInternalError> m_internalError;
};

}  // namespace vel::ui
