#pragma once
// The loading window: stands in the middle of the screen while an image is opened
// or a CD view is read for the first time, shows the four loading stages and the
// folder being read, and lets the user stop. The main window is disabled meanwhile.
#include <QDialog>
#include <QElapsedTimer>
#include <memory>

#include "common/DriveKind.h"
#include "image/vel_DiskImage.h"

class QFontMetrics;
class QLabel;

namespace Ui {
class TfmOpenProgress;
}

namespace vel {
class velDiskImageFile;
}

namespace vel::ui {

class TfmOpenProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfmOpenProgress(QWidget* parent = nullptr);
  ~TfmOpenProgress() override;

  // The window disabled while loading (the main window).
  void SetMainWindow(QWidget* window) { m_mainWindow = window; }

  void Begin(const std::string& fileName, TDriveKind kind, bool reload);
  // True when loading is to stop.
  bool Stage(LoadStage stage, const velDiskImageFile* folder);
  void Finish(bool pause);

  int CurrentStage() const { return m_stage; }
  bool Cancelled() const { return m_cancelled; }
  bool Busy() const { return m_busy; }
  bool Reload() const { return m_reload; }
  // Stops loading at its next step; the part read stays, marked incomplete.
  void Stop() { m_cancelled = m_busy; }

  // How long a finished load stays on screen (the tests shorten it).
  static void SetFinishPause(int milliseconds);

  // The longest prefix of name that, with "..." after it, is narrower than width;
  // the whole name when it fits, and never less than one character.
  static QString ElideFileName(const QString& name, const QFontMetrics& metrics, int width);
  // "name" or, past 500 entries already read, "name (n files read)".
  static QString FolderText(const velDiskImageFile& folder);

public slots:
  void CancelClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void reject() override;

private:
  QLabel* StageLabel(int stage) const;
  QLabel* ArrowLabel(int stage) const;
  void PumpMessages(bool force);

  std::unique_ptr<Ui::TfmOpenProgress> m_ui;
  QWidget* m_mainWindow = nullptr;
  int m_stage = 0;
  bool m_reload = false;
  bool m_cancelled = false;
  bool m_busy = false;
  QElapsedTimer m_lastPump;
};

}  // namespace vel::ui
