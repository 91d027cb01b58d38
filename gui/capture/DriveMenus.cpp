#include "gui/capture/DriveMenus.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "capture/BlockMap.h"
#include "capture/BufferedFileStream.h"
#include "capture/CaptureDamage.h"
#include "capture/DriveEnvironment.h"
#include "capture/DriveGroups.h"
#include "capture/DriveJobs.h"
#include "capture/RescueCapture.h"
#include "capture/WriteImage.h"
#include "common/ErrorDesc.h"
#include "common/Formatting.h"
#include "common/Paths.h"
#include "drives/DriveFactory.h"
#include "drives/SectorStreams.h"
#include "gui/base/DriveIcons.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/SaveDialog.h"
#include "gui/base/Settings.h"
#include "gui/capture/fm_BatchCapturing.h"
#include "gui/capture/fm_BatchProgress.h"
#include "gui/capture/fm_Capture.h"
#include "gui/capture/fm_ScaryMessageBox.h"
#include "image/vel_DiskImage.h"

namespace vel::ui {
namespace {

const QString kOtherTarget =
    QStringLiteral("Cannot write the image to this drive.\nPlease choose a different target drive");

QIcon GroupIcon(const std::string& group) {
  if (group == "Floppy") return DriveKindIcon(DriveFloppy);
  if (group == "Hard Disk") return DriveKindIcon(DriveHardDisk);
  if (group == "CD-ROM") return DriveKindIcon(DriveCdRom);
  return DriveKindIcon(DriveRemovable);
}

// The write overlay: a red arrow pointing into the drive, in the lower right corner.
QIcon WithWriteOverlay(const QIcon& base) {
  QIcon out;
  for (const int side : {16, 32}) {
    QPixmap pixmap = base.pixmap(side, side);
    if (pixmap.isNull()) continue;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side / 16.0;
    const QPointF arrow[] = {{8 * s, 8 * s}, {16 * s, 8 * s}, {12 * s, 15 * s}};
    painter.setPen(QPen(Qt::white, s));
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    painter.drawPolygon(arrow, 3);
    painter.end();
    out.addPixmap(pixmap);
  }
  return out;
}

// Batch capture: two disks, one behind the other.
QIcon BatchIcon() {
  const QIcon disk = GroupIcon("Floppy");
  QIcon out;
  for (const int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const int small = side * 3 / 4;
    painter.drawPixmap(side - small, 0, disk.pixmap(small, small));
    painter.drawPixmap(0, side - small, disk.pixmap(small, small));
    painter.end();
    out.addPixmap(pixmap);
  }
  return out;
}

std::string GroupOf(const std::string& device) {
  for (const tqDriveInfo& d : DriveEnvironment().Enumerate())
    if (d.Device == device) return d.Group;
  return {};
}

// Opens the drive to learn its size, offering Retry while it is not ready; none
// when it cannot be used (the error has been shown) or the user gave up. Only
// the transfer itself opens a drive for writing.
std::unique_ptr<tqDirectDisk> OpenReadyDisk(QWidget* owner, const std::string& device, const QString& notReadyCaption) {
  tqDriveSystem system = DriveEnvironment().System;
  system.Access = TDeviceAccess::ReadOnly;
  for (;;) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto disk = CreateDirectDisk(device, false, system);
    QApplication::restoreOverrideCursor();
    if (!disk->IsOpen || disk->Kind == DriveNone) {
      ShowErrorDesc(disk->ErrorDesc);
      return nullptr;
    }
    if (!disk->NotReady) return disk;
    const QString text = DialogText(disk->ErrorDesc.Text);
    disk.reset();
    if (!AskRetryCancel(owner, notReadyCaption, text)) return nullptr;
  }
}

QString FolderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// "/dev/sdb (Hard Disk, 2.00 GB)": the drive as the erase question names it.
QString DriveDescription(const std::string& device) {
  for (const tqDriveInfo& d : DriveEnvironment().Enumerate())
    if (d.Device == device && d.Ready)
      return QStringLiteral("%1 (%2, %3)")
          .arg(QString::fromStdString(device), QString::fromStdString(d.Group),
               QString::fromStdString(FormatSize(double(d.SectorCount) * double(d.SectorSize))));
  return QString::fromStdString(device);
}

// The map saved beside file when the capture keeps one; empty otherwise.
std::string MapFor(const TCaptureForm& form, const QString& file) {
  return form.SaveMap() ? DefaultMapPath(file.toStdString()) : std::string();
}

// The target of a capture as the policy sees it, with its map. An existing file
// is replaced only when agreed: the save dialog asks itself, a given name is asked about here.
tqJobCheck CheckTarget(QWidget* owner, const QString& title, const std::string& device, const QString& file,
                       const std::string& map, bool& overwrite) {
  const tqDriveEnvironment& env = DriveEnvironment();
  tqJobCheck check = CheckCaptureFiles(device, file.toStdString(), map, overwrite, env);
  if (check.Refusal != TJobRefusal::TargetExists) return check;
  if (!AskBeforeDestroying(owner, title, QStringLiteral("%1 already exists.\n\nDo you want to replace it?").arg(file)))
    return check;
  overwrite = true;
  return CheckCaptureFiles(device, file.toStdString(), map, overwrite, env);
}

// A refused target: a file on the drive being captured says where it lies.
QString RefusalText(const tqJobCheck& check) {
  if (check.Refusal == TJobRefusal::TargetOnDrive || check.Refusal == TJobRefusal::MapOnDrive)
    return kOtherTarget + QStringLiteral("\n\n") + QString::fromStdString(check.Text);
  return QString::fromStdString(check.Text);
}

// A capture with a map (the "Save the map" setting): the image stands under its
// name from the start with IMAGE.map beside it, a stopped capture keeps both,
// and resume reads only what the map does not mark finished. With the drive's
// size known, the map is written before the image is created or emptied: an
// old map never stands beside a new image, and a capture stopped at any moment
// resumes.
bool CaptureWithMap(TCaptureForm& form, QWidget* owner, const std::string& device, const QString& path, bool resume,
                    bool showResult, std::int64_t driveBytes) {
  const std::string target = path.toStdString();
  tqRescueCapture rescue(-1, DefaultMapPath(target), std::clamp(ReadSettingInteger(key::CaptureRetries, 0), 0, 1000));
  std::string error;
  if (resume && !rescue.Load(error)) {
    ShowError(owner, "Capturing error", QString::fromStdString(error));
    return false;
  }
  if (driveBytes > 0 && (!rescue.Fits(driveBytes, error) || !rescue.Save())) {
    ShowError(owner, "Capturing error", QString::fromStdString(error.empty() ? rescue.SaveError : error));
    return false;
  }
  if (!rescue.OpenImage(target, error)) {
    ShowError(owner, "Capturing error", QString::fromStdString(error));
    return false;
  }
  bool ok = false;
  try {
    ok = form.CaptureDrive(device, rescue, showResult);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!rescue.SaveError.empty()) ShowError(owner, "Capturing error", QString::fromStdString(rescue.SaveError));
  const tqCaptureEngine& engine = form.Engine();
  return ok && engine.Maximum > 0 && !engine.ImageFailed;
}

// Runs the capture into a new image file that takes the target's name only when
// the transfer ran: a drive that could not be read leaves an older file alone.
bool CaptureToFile(TCaptureForm& form, QWidget* owner, const std::string& device, const QString& path, bool overwrite,
                   bool showResult, bool resume = false, std::int64_t driveBytes = 0) {
  if (form.SaveMap()) return CaptureWithMap(form, owner, device, path, resume, showResult, driveBytes);
  tqCaptureFile file;
  if (!file.Create(path.toStdString(), overwrite)) {
    ShowError(owner, "Capturing error",
              QStringLiteral("Cannot create file %1\n%2").arg(path, QString::fromStdString(file.Error)));
    return false;
  }
  bool ok = false;
  {
    tqBufferedFileStream image(file.Fd());
    try {
      ok = form.CaptureDrive(device, image, showResult);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  const tqCaptureEngine& engine = form.Engine();
  if (engine.Maximum == 0 || engine.ImageFailed) return false;  // the temporary file goes with `file`
  if (!file.Commit()) {
    ShowError(owner, "Capturing error", QString::fromStdString(file.Error));
    return false;
  }
  return ok;
}

}  // namespace

TDriveCommands::TDriveCommands(TDriveCommandsHost& host)
    : m_host(host),
      m_captureForm(std::make_unique<TCaptureForm>()),
      m_scary(std::make_unique<TfmScaryMessageBox>(host.HostWindow())),
      m_batchCapturing(std::make_unique<TfmBatchCapturing>(host.HostWindow())),
      m_batchProgress(std::make_unique<TfmBatchProgress>(host.HostWindow())) {
  m_captureForm->SetMainWindow(host.HostWindow());
}

TDriveCommands::~TDriveCommands() = default;

void TDriveCommands::BuildDriveMenus(QMenu* menu) {
  m_menu = menu;
  const QList<QAction*> before = menu->actions();
  AddCaptureItems(menu, nullptr);
  // The items that stood at positions 1 and 2 (Extract To, Image Properties) go to the end.
  for (int i = 1; i <= 2 && i < before.size(); ++i) {
    menu->removeAction(before[i]);
    menu->addAction(before[i]);
  }
  WatchDrives();
}

void TDriveCommands::WatchDrives() {
  const tqDriveEnvironment& env = DriveEnvironment();
  m_monitor = env.Monitor ? env.Monitor() : nullptr;
  if (!m_monitor || m_monitor->Descriptor() < 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(m_monitor->Descriptor(), QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
    if (!m_monitor->ReadEvents().empty()) RebuildDriveMenus();
  });
}

void TDriveCommands::RebuildDriveMenus() {
  if (!m_menu) return;
  // A command started from a drive item runs inside that item's handler: its
  // items stay until it returns.
  if (m_commandsRunning > 0) {
    m_rebuildPending = true;
    return;
  }
  m_rebuildPending = false;
  const QList<QAction*> all = m_menu->actions();
  QAction* after = m_driveActions.isEmpty() ? nullptr : all.value(all.indexOf(m_driveActions.back()) + 1);
  // The old items go once control is back in the event loop (a menu may be open
  // now); nameless meanwhile, so the new ones are the ones found by name.
  for (QAction* a : std::as_const(m_driveActions)) {
    m_menu->removeAction(a);
    a->setObjectName({});
    if (a->menu())
      a->menu()->deleteLater();
    else
      a->deleteLater();
  }
  m_driveActions.clear();
  AddCaptureItems(m_menu, after);
  emit DriveMenusRebuilt();
}

TDriveCommands::CommandScope::CommandScope(TDriveCommands& owner) : m_owner(owner) { ++m_owner.m_commandsRunning; }

TDriveCommands::CommandScope::~CommandScope() {
  if (--m_owner.m_commandsRunning == 0 && m_owner.m_rebuildPending)
    QTimer::singleShot(0, &m_owner, &TDriveCommands::RebuildDriveMenus);
}

QMenu* TDriveCommands::AddDriveMenu(QMenu* menu, QAction* before, const QIcon& icon, const QString& caption) {
  auto* item = new QMenu(caption, menu);
  item->setIcon(icon);
  menu->insertMenu(before, item);
  m_driveActions << item->menuAction();
  return item;
}

void TDriveCommands::AddCaptureItems(QMenu* menu, QAction* before) {
  const std::vector<tqDriveInfo> drives = DriveEnvironment().Enumerate();
  const std::vector<tqDriveGroup> groups = GroupDrives(drives);
  // "SanDisk Ultra (USB, 32 GB) - /dev/sdb"; a "&" of a maker's name is no shortcut.
  auto label = [&drives](const std::string& device) {
    for (const tqDriveInfo& d : drives)
      if (d.Device == device) return QString::fromStdString(DriveLabel(d)).replace('&', "&&");
    return QString::fromStdString(device);
  };
  for (const tqDriveGroup& g : groups) {
    QMenu* item = AddDriveMenu(menu, before, GroupIcon(g.Name), QString::fromStdString("Capture &" + g.Name));
    item->menuAction()->setObjectName(QString::fromStdString(WriteItemName(g.Name)).replace("mmWrite", "mmCapture"));
    for (const std::string& device : g.Devices) {
      const QString d = QString::fromStdString(device);
      connect(item->addAction(label(device)), &QAction::triggered, this, [this, d] {
        const CommandScope running(*this);
        CaptureDriveToFile(d, {}, false);
      });
    }
  }
  m_captureShown = !groups.empty();

  QMenu* batch = AddDriveMenu(menu, before, BatchIcon(), "Batch Capture");
  batch->menuAction()->setObjectName("mmBatchCapture");
  for (const std::string& device : BatchDrives(drives)) {
    const QString d = QString::fromStdString(device);
    connect(batch->addAction(label(device)), &QAction::triggered, this, [this, d] {
      const CommandScope running(*this);
      BatchCaptureMenuClick(d);
    });
  }
  // No floppy, removable or CD drive: nothing to batch. The menu itself is off,
  // so that its item stays off when the window is enabled again.
  batch->setEnabled(!batch->isEmpty());
  batch->menuAction()->setEnabled(!batch->isEmpty());
  // An image file that is not open (a compressed one cannot be): on with or without an image.
  QMenu* writeFile = nullptr;
  // A drive in use (the system's disk, any mounted file system, swap) is shown
  // among the write targets, but off, with the reason in its tool tip.
  const tqDriveEnvironment& env = DriveEnvironment();
  std::map<std::string, std::string> inUse;
  for (const tqDriveGroup& g : groups)
    if (g.Type != TDriveType::CdRom)
      for (const std::string& device : g.Devices)
        if (auto reason = env.InUse ? env.InUse(device) : std::nullopt) inUse[device] = *reason;
  const auto addWriteItem = [&](QMenu* sub, const std::string& device, void (TDriveCommands::*click)(const QString&)) {
    const QString d = QString::fromStdString(device);
    QAction* item = sub->addAction(label(device));
    connect(item, &QAction::triggered, this, [this, d, click] {
      const CommandScope running(*this);
      (this->*click)(d);
    });
    if (auto it = inUse.find(device); it != inUse.end()) {
      item->setEnabled(false);
      item->setToolTip(tr("Not a write target: %1 %2").arg(d, QString::fromStdString(it->second)));
      sub->setToolTipsVisible(true);
    }
  };
  for (const tqDriveGroup& g : groups) {
    if (g.Type == TDriveType::CdRom) continue;
    if (!writeFile) {
      writeFile = AddDriveMenu(menu, before, WithWriteOverlay(BatchIcon()), "Write Image File &to");
      writeFile->menuAction()->setObjectName("mmWriteImageFile");
    }
    for (const std::string& device : g.Devices) addWriteItem(writeFile, device, &TDriveCommands::WriteFileMenuClick);
  }
  m_driveActions << menu->insertSeparator(before);

  for (const tqDriveGroup& g : groups) {
    if (g.Type == TDriveType::CdRom) continue;
    QMenu* item =
        AddDriveMenu(menu, before, WithWriteOverlay(GroupIcon(g.Name)), QString::fromStdString("Write to &" + g.Name));
    item->menuAction()->setObjectName(QString::fromStdString(WriteItemName(g.Name)));
    for (const std::string& device : g.Devices) addWriteItem(item, device, &TDriveCommands::WriteMenuClick);
  }
  m_driveActions << menu->insertSeparator(before);
}

// ---- Capture ------------------------------------------------------------------

bool TDriveCommands::CaptureDriveToFile(const QString& deviceText, const QString& fileName, bool fromCommandLine) {
  const tqDriveEnvironment& env = DriveEnvironment();
  const std::string device = deviceText.toStdString();
  if (device.size() < 2) return false;
  const TDriveType type = env.System.DriveType ? env.System.DriveType(device) : TDriveType::Unknown;
  // A fixed disk the system is using may change while it is read: the user decides.
  if (type == TDriveType::Fixed && env.InUse && env.InUse(device) &&
      !m_scary->ConfirmDriveInUse(deviceText, TfmScaryMessageBox::CaptureMode))
    return false;
  // A file standing in for a drive (the command line) is taken only whole.
  if (const tqJobCheck whole = CheckStandInFile(device); !whole.Ok()) {
    ShowError(m_host.HostWindow(), "Capturing error", QString::fromStdString(whole.Text));
    return false;
  }
  auto disk = OpenReadyDisk(m_host.HostWindow(), device, "Capturing error");
  if (!disk) return false;

  const bool cd = disk->Kind == DriveCdRom;
  const QString filter =
      cd ? "ISO CD-ROM Image (ISO) (*.iso);;All files (*)" : "Generic Disk Image (IMG) (*.img);;All files (*)";
  const QString title =
      QStringLiteral("Write %1 image to file").arg(QString::fromStdString(MediumWord(disk->Kind, type)));
  const std::uint64_t needed = std::uint64_t(disk->SectorCount) * std::uint64_t(disk->SectorSize);
  QString file = fileName, suggested = fileName;
  bool overwrite = false, resume = false;
  for (;;) {
    overwrite = file.isEmpty();  // the save dialog has asked about an existing file
    if (file.isEmpty()) file = RunSaveDialog(m_host.HostWindow(), title, filter, suggested);
    if (file.isEmpty()) return false;
    file = QFileInfo(file).absoluteFilePath();
    suggested = file;
    // The map of an earlier capture into this image: go on from it, or start again.
    // Cancel, the default, leaves the image and its map as they are.
    resume = false;
    if (m_captureForm->SaveMap() && QFileInfo::exists(file) &&
        QFileInfo(QString::fromStdString(DefaultMapPath(file.toStdString()))).isFile()) {
      const QMessageBox::StandardButton answer =
          AskYesNoCancel(m_host.HostWindow(), "Vellicor",
                         tr("%1.map holds the map of an earlier capture into this image.\n\n"
                            "Do you want to resume that capture? No starts it again.")
                             .arg(QFileInfo(file).fileName()));
      if (answer == QMessageBox::Cancel) return false;
      resume = answer == QMessageBox::Yes;
    }
    if (resume) overwrite = true;
    const tqJobCheck check =
        CheckTarget(m_host.HostWindow(), "Vellicor", device, file, MapFor(*m_captureForm, file), overwrite);
    if (check.Refusal != TJobRefusal::None && check.Refusal != TJobRefusal::TargetExists) {
      ShowError(m_host.HostWindow(), "Capturing error", RefusalText(check));
    } else if (check.Ok() && !resume && !CheckFreeSpace(file.toStdString(), std::uint64_t(needed), env).Ok()) {
      ShowInformation(m_host.HostWindow(), "Vellicor",
                      "The destination drive you specified does not contain enough free space to save the image.");
    } else if (check.Ok()) {
      disk.reset();
      m_host.CloseImage();
      const QString folder = FolderOf(file);
      if (IsFolder(folder.toStdString()) || ForceFolders(folder.toStdString())) break;
      ShowError(m_host.HostWindow(), "Capturing error", QStringLiteral("Unable to create directory %1").arg(folder));
    }
    file.clear();
  }

  m_captureForm->SetDialogCaption(
      QStringLiteral("Capturing an image of drive %1 to the file %2").arg(deviceText, QFileInfo(file).fileName()));
  const bool ok = CaptureToFile(*m_captureForm, m_host.HostWindow(), device, file, overwrite, !fromCommandLine, resume,
                                std::int64_t(needed));
  if (ok) m_host.OpenImage(file);
  m_host.ShowOutcome(CaptureOutcome(deviceText, file, ok, std::int64_t(needed)), {});
  return ok && m_host.Image();
}

QString TDriveCommands::CaptureOutcome(const QString& device, const QString& file, bool ok,
                                       std::int64_t driveBytes) const {
  const tqCaptureEngine& engine = m_captureForm->Engine();
  const QString name = QFileInfo(file).fileName();
  if (ok) {
    const auto bad = qsizetype(engine.BadSectors.size());
    const QString text =
        bad == 1 ? tr("Captured %1 to %2: %3, %4 bad sector.") : tr("Captured %1 to %2: %3, %4 bad sectors.");
    return text.arg(device, name, QString::fromStdString(FormatSize(double(driveBytes)))).arg(bad);
  }
  // A capture with a map keeps what it read, whatever stopped it.
  const QString map = QString::fromStdString(DefaultMapPath(file.toStdString()));
  if (m_captureForm->SaveMap() && QFileInfo(file).isFile() && QFileInfo(map).isFile()) {
    const QString text = engine.Aborted ? tr("The capture of %1 was stopped; %2 and its map %3 were kept. "
                                             "Capturing %1 to %2 again resumes it.")
                                        : tr("The capture of %1 failed; %2 and its map %3 were kept. "
                                             "Capturing %1 to %2 again resumes it.");
    return text.arg(device, name, QFileInfo(map).fileName());
  }
  return engine.Aborted ? tr("The capture of %1 was stopped; %2 was not saved.").arg(device, name)
                        : tr("The capture of %1 failed; %2 was not saved.").arg(device, name);
}

QString TDriveCommands::WriteOutcome(const QString& imagePath, const QString& device, std::int64_t bytes) const {
  const tqCaptureEngine& engine = m_captureForm->Engine();
  const QString name = QFileInfo(imagePath).fileName();
  const QString size = QString::fromStdString(FormatSize(double(bytes)));
  if (engine.Maximum == 0) return tr("Nothing was written to %1.").arg(device);  // the drive was never opened
  if (engine.Aborted && engine.WriteResult.Stage == TWriteStage::Verifying)
    return tr("Wrote %1 (%2) to %3; verifying was stopped.").arg(name, size, device);
  if (engine.Aborted) return tr("Writing %1 to %2 was stopped; the drive holds part of the image.").arg(name, device);
  const auto errors = qsizetype(engine.LogLines.size());
  if (errors > 0) {
    const QString text =
        errors == 1 ? tr("Wrote %1 (%2) to %3 with %4 error.") : tr("Wrote %1 (%2) to %3 with %4 errors.");
    return text.arg(name, size, device).arg(errors);
  }
  return engine.WriteResult.Verified ? tr("Wrote %1 (%2) to %3, verified.").arg(name, size, device)
                                     : tr("Wrote %1 (%2) to %3.").arg(name, size, device);
}

// ---- Write --------------------------------------------------------------------

void TDriveCommands::WriteMenuClick(const QString& deviceText) {
  if (!m_host.Image() || deviceText.size() < 2) return;
  WriteImageFile(m_host.OpenFileName(), deviceText);
}

void TDriveCommands::WriteFileMenuClick(const QString& deviceText) {
  if (deviceText.size() < 2) return;
  static const QStringList kFilters = {
      "Disk images, also compressed (*.img *.ima *.img.gz *.img.xz *.img.zst *.img.bz2)",
      "Compressed disk images (*.gz *.xz *.zst *.bz2)", "All files (*)"};
  const QString file =
      RunOpenDialog(m_host.HostWindow(), QStringLiteral("Write an image file to drive %1").arg(deviceText), kFilters,
                    ReadSettingString(key::WriteFolder, QString()));
  if (file.isEmpty()) return;
  WriteSettingString(key::WriteFolder, QFileInfo(file).absolutePath() + '/');
  WriteImageFile(file, deviceText);
}

void TDriveCommands::WriteImageFile(const QString& imagePath, const QString& deviceText) {
  const tqDriveEnvironment& env = DriveEnvironment();
  const std::string device = deviceText.toStdString();
  // Every check that needs no answer comes before the first question.
  const tqJobCheck target = CheckWriteTarget(imagePath.toStdString(), device, env);
  if (target.Refusal == TJobRefusal::DriveInUse) {
    // A mounted file system would be destroyed under the system's feet: never.
    const std::string reason = env.InUse(device).value_or("is in use");
    ShowError(
        m_host.HostWindow(), "Image writing error",
        QStringLiteral("Drive %1 %2.\nNothing was written to it.").arg(deviceText, QString::fromStdString(reason)));
    return;
  }
  if (target.Refusal == TJobRefusal::ImageOnDrive) {
    ShowError(m_host.HostWindow(), "Image writing error",
              "Cannot write the image to the same drive you are reading from.\nPlease choose a different target drive");
    return;
  }
  tqJobCheck readable;
  const tqWriteSource source = WriteSourceOf(imagePath.toStdString(), readable);
  if (!readable.Ok()) {
    ShowError(m_host.HostWindow(), "Image writing error", QString::fromStdString(readable.Text));
    return;
  }
  // A block map beside the image: only its ranges are written and read back.
  tqBlockMap map;
  const std::string mapPath = BlockMapBeside(imagePath.toStdString());
  if (!mapPath.empty()) {
    std::string error;
    if (!LoadBlockMap(mapPath, map, error) || (source.Bytes >= 0 && map.ImageSize != source.Bytes)) {
      if (error.empty()) error = mapPath + " is the block map of an image of another size";
      ShowError(m_host.HostWindow(), "Image writing error",
                tr("%1\nMove the block map away to write every byte of the image.").arg(QString::fromStdString(error)));
      return;
    }
  }
  const TDriveType type = env.System.DriveType ? env.System.DriveType(device) : TDriveType::Unknown;
  const bool fixed = type == TDriveType::Fixed;
  if (fixed && !m_scary->ConfirmDriveInUse(deviceText, TfmScaryMessageBox::WriteMode)) return;
  bool verify = ReadSettingBool(key::VerifyWrites, true);
  if (!AskBeforeDestroying(
          m_host.HostWindow(), "Writing to Disk",
          DriveDescription(device) + "\n\nThis operation will erase all data, contained on the target disk. Continue?",
          "Verify the drive after writing (read it back and compare)", verify))
    return;
  WriteSettingBool(key::VerifyWrites, verify);
  auto disk = OpenReadyDisk(m_host.HostWindow(), device, "Image writing error");
  if (!disk) return;
  // A removable medium formatted as a hard disk gets the warning the in-use window gave a fixed disk.
  if (disk->Kind == DriveHardDisk && !fixed &&
      !AskOkCancel(m_host.HostWindow(), "Vellicor",
                   "Please ensure that this drive is not in use by other applications.\n"
                   "Writing an image to a disk that is used by other processes\n"
                   "or by the operating system may lead to unpredictable results."))
    return;
  const std::int64_t driveBytes = disk->SectorCount * std::int64_t(disk->SectorSize);
  disk.reset();
  // A drive smaller than the image would take a cut-off copy without a word.
  const bool tooLarge = !CheckWriteFits(imagePath.toStdString(), source, device, driveBytes, false).Ok();
  if (tooLarge &&
      !AskBeforeDestroying(
          m_host.HostWindow(), "Writing to Disk",
          QStringLiteral("The image file %1 (%2) is larger than drive %3 (%4): its last %5 will not be "
                         "written.\nContinue?")
              .arg(QFileInfo(imagePath).fileName(), QString::fromStdString(FormatSize(double(source.Bytes))),
                   deviceText, QString::fromStdString(FormatSize(double(driveBytes))),
                   QString::fromStdString(FormatSize(double(source.Bytes - driveBytes), true)))))
    return;
  m_captureForm->SetDialogCaption(
      QStringLiteral("Writing the image file %1 to drive %2").arg(QFileInfo(imagePath).fileName(), deviceText));
  tqWriteImage image;
  std::string openError;
  if (!image.Open(imagePath.toStdString(), source, openError)) {
    ShowError(
        m_host.HostWindow(), "Image writing error",
        QStringLiteral("Cannot write the image to drive %1: %2").arg(deviceText, QString::fromStdString(openError)));
    return;
  }
  tqWriteOptions& options = m_captureForm->Engine().WriteOptions;
  options = {};
  options.Verify = verify;
  options.TruncateAgreed = tooLarge;
  options.ImageError = [&image] { return image.Error(); };
  options.Map = mapPath.empty() ? nullptr : &map;
  try {
    m_captureForm->WriteDrive(device, image.Stream());
    m_host.ShowOutcome(
        WriteOutcome(imagePath, deviceText, source.Bytes >= 0 ? std::min(source.Bytes, driveBytes) : driveBytes), {});
  } catch (const std::exception& e) {
    ShowError(m_host.HostWindow(), "Image writing error",
              QStringLiteral("An error occurred writing to drive %1:\n%2").arg(deviceText, e.what()));
    m_host.ShowOutcome(tr("Writing %1 to %2 failed.").arg(QFileInfo(imagePath).fileName(), deviceText), {});
  }
  options.ImageError = nullptr;
  options.Map = nullptr;
}

// ---- Batch capture ------------------------------------------------------------

void TDriveCommands::BatchCaptureMenuClick(const QString& deviceText) {
  const std::string device = deviceText.toStdString();
  if (device.empty()) return;
  const tqDriveEnvironment& env = DriveEnvironment();
  const TDriveType type = env.System.DriveType ? env.System.DriveType(device) : TDriveType::Unknown;
  const QString extension = QString::fromStdString(BatchExtension(type));
  if (!m_batchCapturing->RunBatchSetup(deviceText, extension)) return;
  long long number = m_batchCapturing->FirstIndex();
  const int digits = m_batchCapturing->Digits();
  const QString folder = m_batchCapturing->Folder();
  const QString base = m_batchCapturing->BaseName();
  m_batchProgress->PrepareForDrive(deviceText, extension, GroupIcon(GroupOf(device)));
  m_batchProgress->ShowLastResult({});
  while (BatchOneDisk(deviceText, number, folder, base, digits, extension)) {
  }
}

// The capture window closes at the end of every disk: the next prompt says how it went.
QString TDriveCommands::BatchResult(const QString& path, bool ok) const {
  const tqCaptureEngine& engine = m_captureForm->Engine();
  const QString file = QFileInfo(path).fileName();
  // A capture with a map keeps what it read; capturing to that file resumes it.
  const QString map = QString::fromStdString(DefaultMapPath(path.toStdString()));
  if (!ok && m_captureForm->SaveMap() && QFileInfo(path).isFile() && QFileInfo(map).isFile())
    return (engine.Aborted ? tr("The capture of %1 was stopped; it and its map %2 were kept.")
                           : tr("%1 could not be captured; it and its map %2 were kept."))
        .arg(file, QFileInfo(map).fileName());
  if (engine.Aborted) return QStringLiteral("The capture of %1 was stopped.").arg(file);
  if (!ok) return QStringLiteral("%1 could not be captured.").arg(file);
  if (engine.LogLines.empty()) return QStringLiteral("%1 was captured.").arg(file);
  return QStringLiteral("%1 was captured with %2 unreadable sectors (stored as zeros).")
      .arg(file)
      .arg(engine.LogLines.size());
}

bool TDriveCommands::BatchOneDisk(const QString& deviceText, long long& number, const QString& folder,
                                  const QString& base, int digits, const QString& extension) {
  const std::string device = deviceText.toStdString();
  m_batchProgress->ShowNotReady(deviceText, false);
  m_batchProgress->ShowDisk(QString::fromStdString(BatchFileName(folder.toStdString(), base.toStdString(), digits,
                                                                 number, extension.toStdString())),
                            number);
  for (;;) {
    if (!m_batchProgress->Ask()) return false;
    const QString path = QFileInfo(m_batchProgress->Target()).absoluteFilePath();
    tqDriveSystem system = DriveEnvironment().System;
    system.Access = TDeviceAccess::ReadOnly;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto disk = CreateDirectDisk(device, false, system);
    QApplication::restoreOverrideCursor();
    if (!disk->IsOpen || disk->Kind == DriveNone) {
      ShowErrorDesc(disk->ErrorDesc);
      return false;
    }
    const bool notReady = disk->NotReady;
    disk.reset();
    if (notReady) {
      m_batchProgress->ShowNotReady(deviceText, true);
      continue;
    }
    const QString target = FolderOf(path);
    if (!IsFolder(target.toStdString()) && !ForceFolders(target.toStdString())) {
      ShowError(m_batchProgress.get(), "Batch Capture", QStringLiteral("Unable to create directory %1").arg(target));
      continue;
    }
    bool overwrite = false;
    const tqJobCheck check =
        CheckTarget(m_batchProgress.get(), "Batch Capture", device, path, MapFor(*m_captureForm, path), overwrite);
    if (check.Refusal == TJobRefusal::TargetExists) {
      m_batchProgress->ShowNotReady(deviceText, false);
      continue;
    }
    // Each disk gets its own map; one left beside the name is not replaced.
    const QString mapPath = QString::fromStdString(DefaultMapPath(path.toStdString()));
    if (m_captureForm->SaveMap() && QFileInfo::exists(mapPath)) {
      ShowError(m_batchProgress.get(), "Batch Capture", QStringLiteral("%1 already exists").arg(mapPath));
      continue;
    }
    if (!check.Ok()) {
      ShowError(m_batchProgress.get(), "Capturing error", RefusalText(check));
      continue;
    }
    // The image shown in the main window is not overwritten under it.
    if (!m_host.OpenFileName().isEmpty() && QFileInfo(m_host.OpenFileName()) == QFileInfo(path)) m_host.CloseImage();
    m_captureForm->SetDialogCaption(
        QStringLiteral("Capturing an image of drive %1 to the file %2").arg(deviceText, QFileInfo(path).fileName()));
    const bool ok = CaptureToFile(*m_captureForm, m_batchProgress.get(), device, path, overwrite, false);
    m_batchProgress->ShowLastResult(BatchResult(path, ok));
    ++number;
    return true;
  }
}

}  // namespace vel::ui
