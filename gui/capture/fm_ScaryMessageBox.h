#pragma once
// TfmScaryMessageBox: the warning shown before a capture or a write touches a
// fixed disk that other programs or the system may be using.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmScaryMessageBox;
}

class QLabel;
class QPushButton;

namespace vel::ui {

class TfmScaryMessageBox : public QDialog {
  Q_OBJECT
public:
  enum Mode { CaptureMode = 0, WriteMode = 1 };
  explicit TfmScaryMessageBox(QWidget* parent = nullptr);
  ~TfmScaryMessageBox() override;

  // Fills the labels for the drive and mode, shows the window modally; true for Proceed.
  bool ConfirmDriveInUse(const QString& driveText, int mode);
  // The texts of the labels for the drive and mode (Label2, then Label1).
  void Fill(const QString& driveText, int mode);

private:
  std::unique_ptr<::Ui::TfmScaryMessageBox> m_ui;
  QLabel* m_image = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_text = nullptr;
  QPushButton* m_proceed = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace vel::ui
