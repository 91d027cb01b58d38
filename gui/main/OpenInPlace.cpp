/*
 * Copies one image entry into the temporary folder and passes such a copy to another program.
 * ExtractToTemp makes the folders, extracts silently and returns the path of the copy, or an empty
 * string once the user has been told of the failure. OpenWithAssociatedProgram takes such a path.
 */
#include "gui/main/OpenInPlace.h"

#include <QCoreApplication>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/Paths.h"
#include "common/Text.h"
#include "extract/SafeFolders.h"
#include "extract/TempFolder.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/NameText.h"
#include "gui/extract/fm_FileExtracting.h"
#include "gui/extract/fm_OpenWith.h"
#include "image/vel_DiskImage.h"

namespace vel::ui {
namespace {

// The safe on-disk names of the folders from the root down to the entry's parent.
std::vector<std::string> FolderComponents(const velDiskImageFile& entry) {
  std::vector<std::string> components;
  // Stops at the first unnamed folder, which is taken as the root. The walk runs from the inside
  // out, so each name goes in front: for a file in A/B, first {B}, then {A, B}.
  for (const velDiskImageFile* p = entry.Parent; p && !p->Name.empty(); p = p->Parent) {
    bool replaced = false;
    components.insert(components.begin(), SafeComponent(p->Name.Utf8(), replaced));
  }
  return components;
}

void ShowDamaged(QWidget* owner, const velDiskImageFile& entry) {
  ShowError(owner, "Vellicor",
            QCoreApplication::translate(
                "vel::ui::TfmMain", "Cannot open %1: the file is damaged. See File Properties for more information.")
                .arg(NameText(entry.Name)));
}

}  // namespace

QString ExtractToTemp(QWidget* owner, velDiskImage& image, velDiskImageFile& entry, velDiskImageFile* base,
                      bool keepFolders, TfmFileExtracting& waiting) {
  const std::vector<std::string> components = keepFolders ? FolderComponents(entry) : std::vector<std::string>{};
  // The folders are made without following a link an earlier extraction left there.
  SafeFolders temp(TempFolder());
  bool created = false;
  if (temp.Folder(components, components.size(), true, created) < 0) {
    // errno is turned into text first, before the message box code can overwrite it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    ShowError(
        owner, "Vellicor",
        QCoreApplication::translate("vel::ui::TfmMain", "Cannot open %1: the temporary folder %2 cannot be made (%3).")
            .arg(NameText(entry.Name), QString::fromStdString(temp.Join(components, components.size())), reason));
    return {};
  }
  const std::string destination = IncludeTrailingBackslash(temp.Join(components, components.size()));
  bool replaced = false;
  // The returned path is put together here, not reported by ExtractBranch, so it must match the
  // name that call writes.
  const std::string target = destination + SafeComponent(entry.Name.Utf8(), replaced);
  bool ok = false;
  {
    // The inner scope ends the redirection before a damage message can appear.
    TfmFileExtracting::Redirect redirect(image, waiting);
    // A link is written as an empty file: opening it must not reach outside.
    ok = image.ExtractBranch(&entry, destination, false, base, FlatNames | NoLinks);
  }
  if (!ok) {
    ShowDamaged(owner, entry);
    return {};
  }
  return QString::fromStdString(target);
}

bool OpenWithAssociatedProgram(const QString& path) {
  LaunchRequest request;
  request.Url = QUrl::fromLocalFile(path);
  // The working folder is the temporary folder itself, even when the copy lies in a subfolder of
  // it.
  request.WorkingFolder = QString::fromStdString(TempFolder());
  return Launch(request);
}

}  // namespace vel::ui
