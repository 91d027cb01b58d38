#pragma once
// TfmBatchCapturing: the set-up of a batch capture, asked once per batch: the
// destination folder, the base file name, the number of digits and the starting
// number, with a sample of the first file name. Its choices are stored (section
// "Batch") only when Start is accepted; the starting number is kept for the run.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmBatchCapturing;
}

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vel::ui {

class TfmBatchCapturing : public QDialog {
  Q_OBJECT
public:
  explicit TfmBatchCapturing(QWidget* parent = nullptr);
  ~TfmBatchCapturing() override;

  // False at once for an extension other than "img" or "iso" (a fixed drive);
  // otherwise shows the dialog modally and returns true when it closed with Start.
  bool RunBatchSetup(const QString& driveText, const QString& extension);
  // Prepares the dialog as RunBatchSetup does, without showing it.
  bool Prepare(const QString& driveText, const QString& extension);
  void UpdateSampleName();

  QString Folder() const;
  QString BaseName() const;
  int Digits() const;  // 2, 3 or 4
  long long FirstIndex() const;

public slots:
  void StartClick();

private:
  void DigitsChanged();
  void FirstIndexEdited();
  void StepFirstIndex(int delta);
  void BrowseClick();

  std::unique_ptr<Ui::TfmBatchCapturing> m_ui;
  QString m_driveText;
  QString m_sampleExtension;
  QLineEdit* m_sourceDrive = nullptr;
  QLineEdit* m_directory = nullptr;
  QToolButton* m_browse = nullptr;
  QLineEdit* m_fileName = nullptr;
  QComboBox* m_digits = nullptr;
  QLineEdit* m_firstIndex = nullptr;
  QLineEdit* m_sample = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace vel::ui
