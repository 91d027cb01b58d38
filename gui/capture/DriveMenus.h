#pragma once
// The drives of the machine in the main window's Image menu, and the commands
// behind them: capture a drive into an image file, write the open image onto a
// drive, and batch capture. The menus list only what the drive enumeration
// offers; a write goes only to a drive picked in a menu and confirmed.
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "drives/DriveMonitor.h"
#include "gui/capture/DriveCommandsHost.h"

class QAction;
class QIcon;
class QMenu;
class QSocketNotifier;
class QWidget;

namespace vel::ui {

class TCaptureForm;
class TfmScaryMessageBox;
class TfmBatchCapturing;
class TfmBatchProgress;

class TDriveCommands : public QObject {
  Q_OBJECT
public:
  explicit TDriveCommands(TDriveCommandsHost& host);
  ~TDriveCommands() override;

  // Adds the capture, batch and write items to menu (whose entries 1 and 2 move
  // to the end), and follows the drives that come and go from then on.
  void BuildDriveMenus(QMenu* menu);
  // Puts the items of the drives there are now in place of the old ones; while
  // a command started from a drive item runs, once it has returned.
  void RebuildDriveMenus();
  // Whether the menus offer any capture command (the idle hint names them then).
  bool CaptureShown() const { return m_captureShown; }

  // True when the image was made and opened.
  bool CaptureDriveToFile(const QString& device, const QString& fileName, bool fromCommandLine);
  // Writes the open image to device.
  void WriteMenuClick(const QString& device);
  // Asks for an image file (plain or compressed) and writes it to device.
  void WriteFileMenuClick(const QString& device);
  void BatchCaptureMenuClick(const QString& device);

  TCaptureForm* CaptureForm() const { return m_captureForm.get(); }
  TfmScaryMessageBox* ScaryMessageBox() const { return m_scary.get(); }
  TfmBatchCapturing* BatchCapturing() const { return m_batchCapturing.get(); }
  TfmBatchProgress* BatchProgress() const { return m_batchProgress.get(); }

signals:
  // The drive items were replaced: their enabled state is the main window's to set.
  void DriveMenusRebuilt();

private:
  // Counts a command started from a drive item while it runs.
  class CommandScope {
  public:
    explicit CommandScope(TDriveCommands& owner);
    ~CommandScope();

  private:
    TDriveCommands& m_owner;
  };

  void WatchDrives();
  QMenu* AddDriveMenu(QMenu* menu, QAction* before, const QIcon& icon, const QString& caption);
  // Inserts the drive items before `before` (at the end when none).
  void AddCaptureItems(QMenu* menu, QAction* before);
  // Every check and question, then the write of imagePath to device.
  void WriteImageFile(const QString& imagePath, const QString& device);
  // One batch disk: false ends the batch (the prompt was cancelled or the drive failed).
  bool BatchOneDisk(const QString& device, long long& number, const QString& folder, const QString& base, int digits,
                    const QString& extension);
  // What became of the disk captured to path, for the next prompt.
  QString BatchResult(const QString& path, bool ok) const;
  // The status bar's line for a capture of device into file that has ended.
  QString CaptureOutcome(const QString& device, const QString& file, bool ok, std::int64_t driveBytes) const;
  QString WriteOutcome(const QString& imagePath, const QString& device, std::int64_t bytes) const;

  TDriveCommandsHost& m_host;
  std::unique_ptr<TCaptureForm> m_captureForm;
  std::unique_ptr<TfmScaryMessageBox> m_scary;
  std::unique_ptr<TfmBatchCapturing> m_batchCapturing;
  std::unique_ptr<TfmBatchProgress> m_batchProgress;
  bool m_captureShown = false;
  QMenu* m_menu = nullptr;
  QList<QAction*> m_driveActions;  // every item and separator the drives added to m_menu
  std::unique_ptr<tqDriveMonitor> m_monitor;
  std::unique_ptr<QSocketNotifier> m_notifier;
  int m_commandsRunning = 0;
  bool m_rebuildPending = false;
};

}  // namespace vel::ui
