#pragma once
// TCaptureForm: the window of a capture (a drive into an image file) or a write
// (an image file onto a drive). It shows the source and target pictures, the
// progress, and in its details the speed, the processed size and the error log,
// which opens by itself at the first failed sector. Cancel asks first, with the
// stopwatch paused while the question is open.
#include <QDialog>
#include <memory>
#include <string>

#include "capture/CaptureEngine.h"

namespace Ui {
class TCaptureForm;
}

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace vel {
class tqBufferedFileStream;
class tqRescueCapture;
}  // namespace vel

namespace vel::ui {

// An engine text with "\r" line breaks as the window shows it.
QString DialogText(const std::string& text);

class TCaptureForm : public QDialog, public tqTransferListener {
  Q_OBJECT
public:
  explicit TCaptureForm(QWidget* parent = nullptr);
  ~TCaptureForm() override;

  // The window disabled while this one is shown (the main window).
  void SetMainWindow(QWidget* window) { m_mainWindow = window; }
  // The caller's description line ("Capturing an image of drive ... to the file ...").
  void SetDialogCaption(const QString& text);

  // True when the capture ran to its end without being stopped, failed sectors
  // included. The image is flushed before the outcome is shown: a failure to
  // store its last part is an image failure, not a success.
  bool CaptureDrive(const std::string& drive, tqBufferedFileStream& image, bool showResult);
  // A capture with a map: the reads go through rescue, the window shows the pass.
  bool CaptureDrive(const std::string& drive, tqRescueCapture& rescue, bool showResult);
  // "Save the map": the setting the next capture starts with.
  bool SaveMap() const;
  // Always shows the outcome; true when not stopped by the user.
  bool WriteDrive(const std::string& drive, tqInputStream& image);

  void AddLogLine(const QString& line);
  QStringList LogLines() const;
  bool ShowDetails() const;
  void SetShowDetails(bool show);
  tqCaptureEngine& Engine() { return m_engine; }
  // A capture or write is under way.
  bool Running() const { return isVisible() && !m_engine.Finished; }
  // Stops the transfer: asking as Cancel does, or at once. True when it is stopping.
  bool Stop(bool ask);

public slots:
  void CancelBtnClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // tqTransferListener
  void TransferStarted(const tqDirectDisk& disk, bool writing) override;
  void ProgressChanged(std::int64_t position, std::int64_t maximum) override;
  void StageChanged(const std::string& caption) override;
  void LabelsChanged(const std::string& completed, const std::string& speed, const std::string& size) override;
  void LogLineAdded(const std::string& line) override;
  void PassChanged(int pass, std::int64_t badSectors) override;
  void PhaseChanged(const std::string& phase) override;
  void ProcessMessages() override;
  void TransferEnded() override;
  bool RetryNotReady(const std::string& caption, const std::string& text) override;
  void ShowImageError(const std::string& text) override;
  bool ConfirmCancel(const std::string& caption, const std::string& question) override;
  void ShowOutcome(const std::string& text) override;

private:
  std::unique_ptr<tqDirectDisk> OpenDisk(const std::string& drive, bool askOnMismatch);
  void BuildControls();
  void ResetDialog();
  void ShowIcons(TDriveKind kind, bool writing);
  void EndShowing();

  std::unique_ptr<Ui::TCaptureForm> m_ui;
  tqCaptureEngine m_engine;
  QWidget* m_mainWindow = nullptr;
  tqBufferedFileStream* m_image = nullptr;  // the running capture's image, for the final flush
  bool m_writing = false;
  std::int64_t m_barScale = 1;
  QString m_completedRest;  // ", ... remaining" of the engine's last label
  qint64 m_lastPump = 0;

  QLabel* m_mediaIcon = nullptr;
  QLabel* m_targetIcon = nullptr;
  QLabel* m_caption = nullptr;
  QProgressBar* m_bar = nullptr;
  QLabel* m_completed = nullptr;
  QLabel* m_pass = nullptr;
  QString m_phase;  // of a capture with a map: "Copying", "Trimming"...
  QPushButton* m_details = nullptr;
  QPushButton* m_cancel = nullptr;
  QWidget* m_detailsPanel = nullptr;
  QLabel* m_speed = nullptr;
  QLabel* m_size = nullptr;
  QListWidget* m_report = nullptr;
};

}  // namespace vel::ui
