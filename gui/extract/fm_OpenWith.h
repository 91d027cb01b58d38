#pragma once
// Starting programs for files: the associated program, or one the user picks in
// the Open With window (the desktop applications GIO offers for the file's MIME
// type, plus any program chosen by browsing). Desktop applications start through
// GIO, a browsed program from an argument vector, never through a shell, and
// Vellicor does not wait for them.
#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "gui/base/DesktopApps.h"

class QListWidget;

namespace Ui {
class TfmOpenWith;
}

class QLabel;
class QPushButton;

namespace vel::ui {

struct LaunchRequest {
  QUrl Url;       // open with the associated program when set
  QString AppId;  // else a desktop application (its file id), on Arguments' one file
  QString Program;
  QStringList Arguments;
  QString WorkingFolder;
};
// Starts what the request names; false when it could not be started or, for a
// URL, when no application handles the file's type. Tests replace it.
using Launcher = std::function<bool(const LaunchRequest&)>;
void SetLauncher(Launcher launcher);  // empty restores the real one
bool Launch(const LaunchRequest& request);

class TfmOpenWith : public QDialog {
  Q_OBJECT
public:
  explicit TfmOpenWith(QWidget* parent = nullptr);
  ~TfmOpenWith() override;

  // Fills the list for the file and shows the window without waiting.
  void OpenWithDialog(const QString& path);
  QString FilePath() const { return m_path; }
  QListWidget* Programs() const { return m_programs; }

  // Adds a program given by its path and selects it.
  void AddProgram(const QString& program);

public slots:
  void accept() override;

private:
  void BrowseClick();

  QString m_path;
  void UpdateOk();

  std::unique_ptr<Ui::TfmOpenWith> m_ui;
  QLabel* m_label = nullptr;
  QLabel* m_hint = nullptr;
  QListWidget* m_programs = nullptr;
  QPushButton* m_ok = nullptr;
  std::vector<DesktopApplication> m_apps;
};

}  // namespace vel::ui
