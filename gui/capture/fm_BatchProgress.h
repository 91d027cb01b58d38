#pragma once
// TfmBatchProgress: the prompt of a batch capture before every disk. It asks for
// the next disk, shows the file it will be captured to (which the user may
// change) and, in red, that the drive was not ready. Cancel asks first.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmBatchProgress;
}

class QLabel;
class QLineEdit;
class QPushButton;

namespace vel::ui {

class TfmBatchProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfmBatchProgress(QWidget* parent = nullptr);
  ~TfmBatchProgress() override;

  void PrepareForDrive(const QString& driveText, const QString& extension, const QIcon& driveIcon);
  void ShowNotReady(const QString& driveText, bool show);
  void ShowDisk(const QString& path, long long number);
  // What became of the disk before (empty hides the line).
  void ShowLastResult(const QString& text);
  QString LastResult() const;
  // Shows the prompt modally: true for Capture, false when the batch is to end.
  bool Ask();
  QString Target() const;

public slots:
  void CaptureClick();
  void CancelClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  bool ConfirmInterrupt();
  void BrowseClick();

  std::unique_ptr<::Ui::TfmBatchProgress> m_ui;
  QString m_driveText;
  QString m_filter;
  bool m_confirmClose = false;  // the window's tag: closing must be confirmed
  QLabel* m_image = nullptr;
  QLabel* m_prompt = nullptr;
  QLineEdit* m_target = nullptr;
  QPushButton* m_browse = nullptr;
  QLabel* m_notReady = nullptr;
  QLabel* m_lastResult = nullptr;
  QPushButton* m_capture = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace vel::ui
