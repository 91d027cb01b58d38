// The main window's image: the command line, opening and closing an image, the
// image-open state, the Open dialog, the recent files and dropped files.
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>

#include "app/CommandLine.h"
#include "capture/CaptureDamage.h"
#include "common/Formatting.h"
#include "gui/base/CoreTexts.h"
#include "gui/base/DriveIcons.h"
#include "gui/base/Logging.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "gui/capture/DriveMenus.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/fm_Main.h"
#include "image/FileFormats.h"
#include "image/MediaRules.h"
#include "image/vel_DiskImage.h"
#include "ui_fm_Main.h"

namespace vel::ui {
namespace {

// Decides which disk image the window holds and brings menus, panels and status texts in line with
// it. The command line, the Open dialog, the recent files, a drop and a reload all end in
// OpenImage, which reads the new image completely before it touches the one shown. On success
// CloseImage clears the old state, m_image takes the new image, and the folder tree and ShowImage
// fill the window from it. On failure the old image stays. The models and m_currentFolder point
// into the image's entries, so they must be cleared before m_image is released or replaced.
QString IdleHint(bool captureShown) {
  return captureShown ? QCoreApplication::translate(
                            "vel::ui::TfmMain",
                            "Use the File > Open menu command to open a disk image file, or create a new "
                            "disk image using the Image > Capture commands.")
                      : QCoreApplication::translate("vel::ui::TfmMain",
                                                    "Use the File > Open menu command to open a disk image file.");
}
QString ReadingHint() {
  return QCoreApplication::translate("vel::ui::TfmMain", "Reading folder contents. Please wait...");
}

// Why an image did not open, the file named first.
QString OpenFailureText(const velDiskImage& image, const QString& path) {
  if (image.NoFileSystem)
    return QCoreApplication::translate("vel::ui::TfmMain", "No file system found in '%1'.").arg(path);
  return QStringLiteral("'%1'\n").arg(path) +
         (image.OpenFailed ? QCoreApplication::translate("vel::ui::TfmMain",
                                                         "Unable to open the file: access is denied.\n"
                                                         "Please close any programs which may use this file.")
                           : QCoreApplication::translate("vel::ui::TfmMain", "The file format is not supported."));
}

// Batch Capture is on only with a drive to capture in its submenu.
bool IsBatchWithDrives(const QAction* a) {
  return a->objectName() == "mmBatchCapture" && a->menu() && !a->menu()->isEmpty();
}

}  // namespace

void TfmMain::ShowIdleHint() {
  // The capture commands are mentioned only if the user can reach them: the Image menu has to be
  // visible and the drive menus, which may not exist yet, have to show capture items.
  const bool captureShown = m_ui->mnImage->menuAction()->isVisible() && m_drives && m_drives->CaptureShown();
  m_ui->ErrorMsgLabel->setText(IdleHint(captureShown));
}

// ---- Command line -----------------------------------------------------------

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The queued call runs once control is back in the event loop, after this show event has been
  // handled. A window shown twice may queue two calls; the flag lets only the first one work.
  if (m_pendingCommandLine) QMetaObject::invokeMethod(this, &TfmMain::FormPaint, Qt::QueuedConnection);
}

void TfmMain::FormPaint() {
  if (!m_pendingCommandLine) return;
  // Cleared before the work starts, because an error box below runs its own event loop, in which
  // another queued call could arrive.
  m_pendingCommandLine = false;
  CommandLine cl;
  if (!ParseCommandLine(m_args, cl)) return;
  // A script running a quiet capture learns of its failure from the exit code.
  if ((cl.Mode & ModeCapture) &&
      !CaptureDriveToFile(QString::fromStdString(cl.Target), QString::fromStdString(cl.ImagePath), true))
    m_exitCode = 1;
  // The steps run in the order capture, open, extract, quit. Capture writes to the same ImagePath
  // that is opened here, so one command line can capture a drive and then show or extract the
  // result.
  if (cl.Mode & ModeOpen) OpenImage(QString::fromStdString(cl.ImagePath));
  if ((cl.Mode & ModeExtract) && m_image && m_image->IsOpen) {
    // Without an overwrite handler no file already in the target is replaced.
    m_image->OnOverwrite = nullptr;
    // Target is the drive for a capture but the folder for an extraction. When it is empty, the
    // files go to the current directory.
    const std::string target = cl.Target.empty() ? QDir::currentPath().toStdString() : cl.Target;
    m_extractForm->SetDestination(QString::fromStdString(target));
    m_image->ExtractAll(target, PreserveDates);
  }
  // Reached even when an earlier step failed, so a quiet run doesn't leave its window open.
  if (cl.Mode & ModeQuiet) close();
}

// Uses m_drives without a test, so the drive menus must exist before a capture is asked for.
bool TfmMain::CaptureDriveToFile(const QString& drive, const QString& fileName, bool fromCommandLine) {
  return m_drives->CaptureDriveToFile(drive, fileName, fromCommandLine);
}

// ---- Opening and closing ----------------------------------------------------

void TfmMain::OpenImage(const QString& path) {
  // A request that arrives during another opening is dropped, not queued. Such a request can come
  // from events handled while an error box is up.
  if (m_opening || m_filling) return;
  // Every return below has to reset this flag, or all later requests to open or reload would be
  // ignored.
  m_opening = true;
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    ShowError(this, tr("Cannot open the file"), tr("The file '%1' was not found").arg(path));
    m_opening = false;
    return;
  }
  // A folder passes the exists test above, so it needs its own check and message.
  if (QFileInfo(path).isDir()) {
    ShowError(this, tr("Cannot open the file"),
              tr("'%1' is a folder, not a disk image file. Choose an image file inside it.").arg(path));
    m_opening = false;
    return;
  }
  // The image shown stays until the new one has opened.
  if (!m_image) m_ui->ErrorMsgLabel->setText(ReadingHint());
  qCInfo(lcImage) << "opening" << path;
  // Failure is reported in the flags of the returned object, not by a null pointer: the result is
  // used at once without a test.
  std::unique_ptr<velDiskImage> opened = OpenDiskImage(path.toStdString());
  qCInfo(lcImage) << "format" << opened->FormatName.c_str() << "file system" << opened->FileSystemName.c_str() << "open"
                  << opened->IsOpen << "open failed" << opened->OpenFailed << "no file system" << opened->NoFileSystem;
  // IsOpen alone isn't enough: an image without a file system has no folders to show.
  if (opened->IsOpen && !opened->NoFileSystem) {
    // Must come before the move. CloseImage lets go of the old entries and then resets m_image, so
    // called after the move it would destroy the new image.
    CloseImage();
    m_image = std::move(opened);
    // Runs before the tree and the information panel are built, so that they read entries already
    // marked.
    MarkCaptureDamageOfTree();
    AddRecentFile(path);
    BuildRecentFilesMenu();
    BuildFolderTree(m_image->GetRoot());
    ShowImage();
    SetCaption(path);
  } else {
    // Replaces the reading hint set above. With an image still shown, that hint was never set.
    if (!m_image) ShowIdleHint();
    ShowError(this, tr("Cannot open the file"), OpenFailureText(*opened, path));
  }
  m_opening = false;
}

// Needs m_image set. The marks belong to the entries, so NameViewClick and PartitionClick call
// this again after they have read a new tree.
void TfmMain::MarkCaptureDamageOfTree() {
  // A capture's map beside the image marks the files its unreadable sectors hit.
  const tqCaptureDamage capture = MarkCaptureDamage(*m_image, DefaultMapPath(m_image->FileName));
  if (capture.MapFound)
    qCInfo(lcImage) << "capture map: files hit" << capture.Marked << "bytes lost" << capture.LostBytes
                    << capture.Error.c_str();
}

// The image-dependent part of the Image menu starts at its first separator after
// the top; the drive items before it come and go with the drives.
QList<QAction*> TfmMain::ImageCommands() const {
  const QList<QAction*> all = m_ui->mnImage->actions();
  // Starts at 1, so a separator at the very top doesn't count. For A, B, separator, C the result
  // is the separator and C, which is why callers skip separators. Without a separator the list is
  // empty and callers change nothing.
  for (int i = 1; i < all.size(); ++i)
    if (all[i]->isSeparator()) return all.mid(i);
  return {};
}

// Reopens the file and then looks the folder up again by name, since pointers into the old tree
// don't survive a successful reopening.
void TfmMain::ReloadImage() {
  if (!m_image || WorkRunning() || m_opening || m_filling) return;
  // The folder shown, by its names from the root, in the name view shown.
  std::vector<std::u16string> path;
  // Climbs from the folder shown and puts each name in front: from A/B/C it inserts C, B, A and
  // ends with A, B, C. The root has no Parent and is left out.
  for (const velDiskImageFile* f = m_currentFolder; f && f->Parent; f = f->Parent)
    path.insert(path.begin(), f->Name.str());
  // A copy, because OpenImage takes its path by reference and the member is compared with this
  // value afterwards.
  const QString file = m_openFileName;
  OpenImage(file);
  if (!m_image || m_openFileName != file) return;
  velDiskImageFile* folder = m_image->GetRoot();
  // Stops at the deepest folder that still exists. If B is gone from A/B/C, or is now a file, A is
  // shown.
  for (const std::u16string& name : path) {
    velDiskImageFile* child = folder ? folder->FindChild(name) : nullptr;
    if (!child || !child->IsFolder()) break;
    folder = child;
  }
  if (folder && folder != m_currentFolder) ShowFolder(false, folder);
}

// Also works with no image open, as when OpenImage calls it before the first one.
void TfmMain::CloseImage() {
  Ui::TfmMain& ui = *m_ui;
  ui.mmReload->setEnabled(false);
  ui.mmCloseImage->setEnabled(false);
  SetCaption({});
  ShowIdleHint();
  m_currentFolder = nullptr;
  ui.TreeCombo->clear();
  ui.TreeCombo->setEnabled(false);
  // The tree and list models must drop their entries before the image is released at the end.
  m_treeModel->SetRoot(nullptr, false);
  ShowListPage(false);
  m_listModel->Clear();
  const QList<QAction*> view = ui.mnView->actions();
  // Leaves the first View item as it is; the others depend on an open image.
  for (int i = 1; i < view.size(); ++i) {
    if (view[i]->isSeparator()) continue;
    view[i]->setEnabled(false);
    // setChecked doesn't emit triggered, so clearing the list styles here doesn't run
    // ApplyListStyle and the stored style remains for ShowImage to restore.
    view[i]->setChecked(false);
  }
  ui.ViewAsBtn->setEnabled(false);
  for (QAction* a : ImageCommands())
    if (!a->isSeparator()) a->setEnabled(IsBatchWithDrives(a));
  ui.UpDir->setEnabled(false);
  ui.DamagedImage->setVisible(false);
  ui.DamagedImageInd->setVisible(false);
  QFont regular = ui.DiskLabel->font();
  regular.setBold(false);
  ui.DiskLabel->setFont(regular);
  ui.DiskLabel->setText(tr("No image file opened"));
  ui.FSName->clear();
  ui.TotalSize->clear();
  ui.ImageIcon->clear();
  m_status0->clear();
  SetFolderState({}, false);
  SetSelectionText({});
  // Owns the partition actions and their separator, so deleting it also takes them out of the View
  // menu. The pointer must become null, because BuildPartitionItems takes a non-null one to mean
  // the same image and only moves the check.
  delete m_partitionItems;
  m_partitionItems = nullptr;
  // Comes last, after everything above has let go of the entries.
  m_image.reset();
}

// Needs m_image with its root read. PartitionClick calls it too, without CloseImage before it.
void TfmMain::ShowImage() {
  Ui::TfmMain& ui = *m_ui;
  ui.mmReload->setEnabled(true);
  ui.mmCloseImage->setEnabled(true);
  ui.TreeCombo->setEnabled(true);
  ShowListPage(true);
  for (QAction* a : {ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails}) a->setEnabled(true);
  ui.ViewAsBtn->setEnabled(true);

  const std::vector<NameView> views = m_image->NameViews();
  for (const NameView& v : views)
    if (QAction* action = ActionOfNameView(v.Id)) action->setEnabled(v.Available);
  // Only sets the mark: NameViewClick is connected to triggered, which setChecked doesn't emit.
  if (QAction* current = views.empty() ? nullptr : ActionOfNameView(m_image->CurrentNameView()))
    current->setChecked(true);
  BuildPartitionItems();

  EnableImageCommands();
  // Here trigger is wanted, as it runs ApplyListStyle. It does nothing on a disabled action, so
  // the styles must have been enabled above. A stored number that matches no style leaves the list
  // as it is.
  if (const std::optional<ListStyle> style = StoredListStyle()) ActionOfListStyle(*style)->trigger();
  m_flvShowFolders->setChecked(ui.ShowFolders->isChecked());
  ShowImageInformation();

  const QString format = CoreText(m_image->FormatName);
  m_status0->setText(m_image->GetRoot()->Incomplete ? tr("%1 (opened partially)").arg(format) : format);
  if (ui.ListView->isVisible()) ui.ListView->Current()->setFocus();
}

// The image commands as the open image (or none) allows, then the write items
// by the image's media kind.
void TfmMain::EnableImageCommands() {
  for (QAction* a : ImageCommands())
    if (!a->isSeparator()) a->setEnabled(a->objectName() == "mmBatchCapture" ? IsBatchWithDrives(a) : bool(m_image));
  // Has to follow the loop, which switches on all commands of an open image; this then narrows the
  // write items to those that fit its media.
  UpdateWriteItems();
}

void TfmMain::UpdateWriteItems() {
  // The write items of the drive groups the machine has.
  const std::pair<const char*, MediaCommand> writeItems[] = {{"mmWriteFloppy", MediaCommand::WriteFloppy},
                                                             {"mmWriteHardDisk", MediaCommand::WriteHardDisk},
                                                             {"mmWriteRemovable", MediaCommand::WriteRemovable}};
  for (const auto& [name, command] : writeItems)
    for (QAction* a : m_ui->mnImage->actions())
      if (a->objectName() == name) a->setEnabled(m_image && MediaCommandApplies(command, m_image->MediaKind));
}

void TfmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event comes for both disabling and enabling; only a window that is enabled again has its
  // write items worked out anew.
  if (event->type() == QEvent::EnabledChange && isEnabled()) UpdateWriteItems();
}

// The image information panel under the folder tree.
void TfmMain::ShowImageInformation() {
  Ui::TfmMain& ui = *m_ui;
  const bool damaged = m_image->GetRoot()->Damaged;
  ui.DamagedImage->setPixmap(DamageMark().pixmap(16, 16));
  ui.DamagedImage->setVisible(damaged);
  ui.DamagedImageInd->setVisible(damaged);
  // A changed copy of the label's own font keeps its family and size. CloseImage sets it back to
  // regular in the same way.
  QFont bold = ui.DiskLabel->font();
  bold.setBold(true);
  ui.DiskLabel->setFont(bold);
  ui.DiskLabel->setText(m_image->VolumeLabel.empty() ? QStringLiteral("<No label>")
                                                     : QString::fromStdString(m_image->VolumeLabel));
  const std::string fsName = m_image->FileSystemName.empty() ? m_image->GetFileSystemName() : m_image->FileSystemName;
  ui.FSName->setText(QString::fromStdString(fsName));
  ui.FSName->setMinimumHeight(ui.FSName->heightForWidth(ui.FSName->width()));
  // Multiplied as doubles, so that a large image can't overflow an integer product. For example,
  // 2880 sectors of 512 bytes give 1474560 bytes.
  ui.TotalSize->setText(CoreValue(FormatSize(double(m_image->SectorCount) * double(m_image->SectorSize), true)));
  const QIcon media = DriveKindIcon(m_image->MediaKind);
  if (media.isNull())
    ui.ImageIcon->clear();
  else
    ui.ImageIcon->setPixmap(media.pixmap(32, 32));
}

// ---- File menu --------------------------------------------------------------

// The files the container layer opens: virtual machines' disks, split parts and
// compressed images.
#define CONTAINER_GLOBS \
  "*.qcow2 *.qcow *.vmdk *.vhd *.vpc *.vhdx *.vdi *.simg *.E01 *.000 *.001 *.aa *.xz *.zst *.gz *.bz2"

void TfmMain::mmOpenClick() {
  // "All disk images" leads and is the default: a fresh profile shows every image
  // the program reads. The stored number counts the other filters from 1 and
  // stores 0 for it.
  // The containers' filter comes last, so that a stored number keeps its filter.
  const QStringList kFilters = {
      // The patterns go in as %1: the translation tools cannot join a macro to
      // the message, and a translator should not have to copy the globs.
      tr("All disk images (%1)")
          .arg(QStringLiteral("*.img *.ima *.iso *.bin *.nrg *.ddi *.vfd *.flp *.dsk " CONTAINER_GLOBS)),
      tr("Generic Disk Image (IMA, IMG) (*.img *.ima)"),
      tr("ISO CD-ROM Image (ISO) (*.iso)"),
      tr("BIN CD-ROM Image (BIN) (*.bin)"),
      tr("CD-ROM Image file (*.iso *.bin)"),
      tr("All supported formats (*.img *.ima *.iso *.bin)"),
      tr("All files (*)"),
      tr("Virtual disks, split and compressed images (%1)").arg(QStringLiteral(CONTAINER_GLOBS))};
  QFileDialog dialog(this, tr("Open disk image..."), ReadSettingString(key::LastFolder, QString()));
  dialog.setObjectName("OpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(kFilters);
  dialog.setDefaultSuffix("img");
  const int filter = ReadSettingInteger(key::LastFilter, 0);
  // Valid stored numbers are 1 to 7: 2 selects the ISO filter, while 0, 8 or a negative number
  // falls back to the first entry.
  dialog.selectNameFilter(kFilters[filter >= 1 && filter < kFilters.size() ? filter : 0]);
  connect(&dialog, &QFileDialog::filterSelected, this, [kFilters](const QString& chosen) {
    const int index = int(kFilters.indexOf(chosen));
    // Stored as soon as a filter is chosen, even if the dialog is then cancelled. An unknown text
    // gives -1 and is ignored.
    if (index >= 0) WriteSettingInteger(key::LastFilter, index);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  // Saved before the opening, so the folder is remembered even if the file turns out to be
  // unreadable.
  WriteSettingString(key::LastFolder, QFileInfo(file).absolutePath() + '/');
  OpenImage(file);
}

// Rebuilds the whole block of entries, so it has to be called after each change to the stored
// list.
void TfmMain::BuildRecentFilesMenu() {
  QMenu* file = m_ui->mnFile;
  for (QAction* a : m_recentActions) {
    file->removeAction(a);
    delete a;
  }
  m_recentActions.clear();
  if (m_recentSeparator) {
    file->removeAction(m_recentSeparator);
    delete m_recentSeparator;
  }
  for (const auto& [index, path] : RecentFileEntries()) {
    auto* action = new QAction(RecentFileCaption(index, path), file);
    action->setObjectName("RecentFile" + QString::number(index));
    action->setData(path);
    // The lambda keeps its own copy of the path, because the loop's binding is gone by the time
    // the action is triggered.
    connect(action, &QAction::triggered, this, [this, path = path] { OpenRecentFile(path); });
    file->insertAction(m_ui->mmExit, action);
    m_recentActions << action;
  }
  // Each entry went in directly before Exit, so they keep their order, and the separator inserted
  // last stands between them and Exit.
  m_recentSeparator = file->insertSeparator(m_ui->mmExit);
}

void TfmMain::OpenRecentFile(const QString& path) {
  const QString trimmed = path.trimmed();
  if (QFileInfo::exists(trimmed)) {
    OpenImage(trimmed);
    return;
  }
  // Only a missing file is taken off the list; one that exists but fails to open keeps its entry.
  ShowError(this, tr("Cannot open the file"), tr("The file '%1' was not found").arg(trimmed));
  RemoveRecentFile(trimmed);
  BuildRecentFilesMenu();
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts anything with URLs; their number and kind are checked only on the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropFiles(event->mimeData()->urls());
}

void TfmMain::DropFiles(const QList<QUrl>& urls) {
  if (urls.size() != 1) {
    ShowError(this, "Vellicor", tr("Vellicor cannot open multiple files at once"));
    return;
  }
  // A URL that isn't a local file, such as a web address, is ignored without a message.
  if (urls.front().isLocalFile()) OpenImage(urls.front().toLocalFile());
}

}  // namespace vel::ui
