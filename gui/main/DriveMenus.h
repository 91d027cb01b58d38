#pragma once
// The drives of the machine in the main window's Image menu, and the commands
// behind them: capture a drive into an image file, write the open image onto a
// drive, and batch capture. The menus list only what the drive enumeration
// offers; a write goes only to a drive picked in a menu and confirmed.
#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace vel::ui {

class TfmMain;
class TCaptureForm;
class TfmScaryMessageBox;
class TfmBatchCapturing;
class TfmBatchProgress;

class TDriveCommands : public QObject {
  Q_OBJECT
public:
  explicit TDriveCommands(TfmMain& main);
  ~TDriveCommands() override;

  // Adds the capture, batch and write items to menu (whose entries 1 and 2 move
  // to the end).
  void BuildDriveMenus(QMenu* menu);
  // Whether the menus offer any capture command (the idle hint names them then).
  bool CaptureShown() const { return m_captureShown; }

  // True when the image was made and opened.
  bool CaptureDriveToFile(const QString& device, const QString& fileName, bool fromCommandLine);
  void WriteMenuClick(const QString& device);
  void BatchCaptureMenuClick(const QString& device);

  TCaptureForm* CaptureForm() const { return m_captureForm.get(); }
  TfmScaryMessageBox* ScaryMessageBox() const { return m_scary.get(); }
  TfmBatchCapturing* BatchCapturing() const { return m_batchCapturing.get(); }
  TfmBatchProgress* BatchProgress() const { return m_batchProgress.get(); }

private:
  void AddCaptureItems(QMenu* menu);
  // One batch disk: false ends the batch (the prompt was cancelled or the drive failed).
  bool BatchOneDisk(const QString& device, long long& number, const QString& folder, const QString& base, int digits,
                    const QString& extension);
  QString BatchResult(const QString& file, bool ok) const;

  TfmMain& m_main;
  std::unique_ptr<TCaptureForm> m_captureForm;
  std::unique_ptr<TfmScaryMessageBox> m_scary;
  std::unique_ptr<TfmBatchCapturing> m_batchCapturing;
  std::unique_ptr<TfmBatchProgress> m_batchProgress;
  bool m_captureShown = false;
};

}  // namespace vel::ui
