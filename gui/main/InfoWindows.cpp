/*
 * Creates the information windows up front under one owner and picks the one that fits the open
 * image. The program's path goes into the association object, which the association form then
 * shares.
 */
#include "gui/main/InfoWindows.h"

#include <QCoreApplication>
#include <filesystem>

#include "cdimage/TrackSource.h"
#include "exfat/vel_DiskImageExfat.h"
#include "ext/vel_DiskImageExt.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/properties/fm_CDImageForm.h"
#include "gui/properties/fm_ExfatImageForm.h"
#include "gui/properties/fm_ExtImageForm.h"
#include "gui/properties/fm_FATImageForm.h"
#include "gui/properties/fm_FileProperties.h"
#include "iso/vel_DiskImageIso.h"
#include "shell/Associations.h"

namespace vel::ui {

std::string ProgramPath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
  std::error_code ec;
  // The error_code overload does not throw; a failed lookup gives an empty string.
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// The association form is built from *m_associations, so that member must stay declared before it:
// declaration order decides construction.
TInfoWindows::TInfoWindows(QWidget* owner)
    : m_associations(std::make_unique<tqFileAssociations>(tqXdgPlaces::FromEnvironment(), ProgramPath())),
      m_fat(std::make_unique<TFATImageForm>(owner)),
      m_cd(std::make_unique<TCDImageForm>(owner)),
      m_exfat(std::make_unique<TExfatImageForm>(owner)),
      m_ext(std::make_unique<TExtImageForm>(owner)),
      m_file(std::make_unique<TfmFileProperties>(owner)),
      m_associationForm(std::make_unique<TfmFileAssociation>(*m_associations, owner)),
      m_internalError(std::make_unique<TfmInternalError>(owner)) {}

// Defined here because unique_ptr needs the complete form types, which the header only
// forward-declares.
TInfoWindows::~TInfoWindows() = default;

void OfferAssociations(TInfoWindows& windows) {
  std::vector<std::string> extensions = ImageExtensions();
  // ChooseForm has cut the list down to the ticked entries, so Assign with none ticked registers
  // nothing.
  if (windows.AssociationForm().ChooseForm(extensions) && !extensions.empty())
    windows.Associations().Register(extensions);
}

// The first matching cast wins. The track view comes last, so it serves only a disc image that
// none of the four format classes claims; a null image fails the casts and opens nothing.
void TInfoWindows::ShowImageProperties(velDiskImage* image) {
  if (auto* fat = dynamic_cast<velDiskImageFAT*>(image))
    m_fat->Show(*fat);
  else if (auto* iso = dynamic_cast<velDiskImageIso*>(image))
    m_cd->Show(*iso);
  else if (auto* exfat = dynamic_cast<velDiskImageExfat*>(image))
    m_exfat->Show(*exfat);
  else if (auto* ext = dynamic_cast<velDiskImageExt*>(image))
    m_ext->Show(*ext);
  else if (image && DiscOf(image->Source()))
    m_cd->ShowTracks(*image);
}

}  // namespace vel::ui
