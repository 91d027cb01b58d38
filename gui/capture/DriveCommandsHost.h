#pragma once
// The little the drive commands need of the main window: the open image, opening
// and closing one, its file name, the line where a job's outcome stays, and the
// window as the parent of their dialogs.
#include <QString>

class QWidget;

namespace vel {
class velDiskImage;
}

namespace vel::ui {

class TDriveCommandsHost {
public:
  virtual velDiskImage* Image() const = 0;
  virtual void OpenImage(const QString& path) = 0;
  virtual void CloseImage() = 0;
  virtual QString OpenFileName() const = 0;
  // How the last job ended, one line; folder, when given, gets an "Open Folder" button.
  virtual void ShowOutcome(const QString& text, const QString& folder) = 0;
  virtual QWidget* HostWindow() = 0;

protected:
  ~TDriveCommandsHost() = default;
};

}  // namespace vel::ui
