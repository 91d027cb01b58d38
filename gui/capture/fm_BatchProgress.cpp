#include "gui/capture/fm_BatchProgress.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/DriveEnvironment.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/SaveDialog.h"

namespace vel::ui {

TfmBatchProgress::TfmBatchProgress(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmBatchProgress");
  setWindowTitle("Batch Capture");
  m_image = new QLabel(this);
  m_image->setObjectName("Image1");
  m_image->setFixedSize(32, 32);
  m_prompt = new QLabel(this);
  m_prompt->setObjectName("Label1");
  m_prompt->setTextFormat(Qt::PlainText);
  auto* targetLabel = new QLabel("Capture the image to:", this);
  targetLabel->setObjectName("Label3");
  m_target = new QLineEdit(this);
  m_target->setObjectName("Edit1");
  m_target->setAccessibleName("Capture the image to");
  targetLabel->setBuddy(m_target);
  m_browse = new QPushButton("...", this);
  m_browse->setObjectName("Button1");
  m_browse->setAccessibleName("Browse for the image file");
  QFont bold = m_browse->font();
  bold.setBold(true);
  m_browse->setFont(bold);
  m_browse->setFixedWidth(32);
  m_notReady = new QLabel(this);
  m_notReady->setObjectName("Label2");
  m_notReady->setTextFormat(Qt::PlainText);
  m_notReady->setStyleSheet("color: #d00000;");
  m_notReady->hide();
  m_lastResult = new QLabel(this);
  m_lastResult->setObjectName("LastResult");
  m_lastResult->setTextFormat(Qt::PlainText);
  m_lastResult->setWordWrap(true);
  m_lastResult->hide();
  m_capture = new QPushButton("Capture", this);
  m_capture->setObjectName("Button2");
  m_capture->setDefault(true);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("Button3");

  auto* top = new QHBoxLayout;
  top->addWidget(m_image, 0, Qt::AlignTop);
  top->addWidget(m_prompt, 1);
  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(m_target, 1);
  targetRow->addWidget(m_browse);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_notReady, 1);
  buttons->addWidget(m_capture);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_lastResult);
  layout->addWidget(targetLabel);
  layout->addLayout(targetRow);
  layout->addLayout(buttons);
  setMinimumWidth(440);

  connect(m_browse, &QPushButton::clicked, this, &TfmBatchProgress::BrowseClick);
  connect(m_capture, &QPushButton::clicked, this, &TfmBatchProgress::CaptureClick);
  connect(m_cancel, &QPushButton::clicked, this, &TfmBatchProgress::CancelClick);
}

void TfmBatchProgress::PrepareForDrive(const QString& driveText, const QString& extension, const QIcon& driveIcon) {
  m_driveText = driveText;
  m_filter = extension == "img"   ? "Generic Disk Image (IMG) (*.img)"
             : extension == "iso" ? "ISO CD-ROM Image (ISO) (*.iso)"
                                  : QString();
  m_prompt->setText(QStringLiteral("Please insert a disk into drive %1").arg(driveText));
  m_image->setPixmap(driveIcon.pixmap(32, 32));
}

void TfmBatchProgress::ShowNotReady(const QString& driveText, bool show) {
  if (show) m_notReady->setText(QStringLiteral("Drive %1 is not ready").arg(driveText));
  m_notReady->setVisible(show);
}

void TfmBatchProgress::ShowDisk(const QString& path, long long number) {
  setWindowTitle(QStringLiteral("Batch Capture (disk #%1)").arg(number));
  m_target->setText(path);
}

void TfmBatchProgress::ShowLastResult(const QString& text) {
  m_lastResult->setText(text);
  m_lastResult->setVisible(!text.isEmpty());
}

QString TfmBatchProgress::LastResult() const { return m_lastResult->text(); }

bool TfmBatchProgress::Ask() {
  m_confirmClose = true;
  m_capture->setFocus();
  return exec() == QDialog::Accepted;
}

QString TfmBatchProgress::Target() const { return m_target->text(); }

void TfmBatchProgress::BrowseClick() {
  const QString chosen = RunSaveDialog(this, "Capture the image to", m_filter, m_target->text());
  if (!chosen.isEmpty()) m_target->setText(chosen);
}

void TfmBatchProgress::CaptureClick() {
  const tqDriveEnvironment& env = DriveEnvironment();
  const std::string target = QFileInfo(m_target->text()).absoluteFilePath().toStdString();
  if (auto where = env.PathOnDevice ? env.PathOnDevice(target, m_driveText.toStdString()) : std::nullopt) {
    ShowError(this, "Capturing error",
              tr("Cannot write the image to this drive.\nPlease choose a different target drive\n\n%1 %2")
                  .arg(QString::fromStdString(target), QString::fromStdString(*where)));
    return;
  }
  m_confirmClose = false;
  accept();
}

bool TfmBatchProgress::ConfirmInterrupt() {
  return AskYesNo(this, "Batch Capture", "Are you sure you want to interrupt Batch Capture?");
}

void TfmBatchProgress::CancelClick() {
  if (!ConfirmInterrupt()) return;
  m_confirmClose = false;
  done(QDialog::Rejected);
}

void TfmBatchProgress::reject() {
  if (m_confirmClose)
    CancelClick();
  else
    QDialog::reject();
}

void TfmBatchProgress::closeEvent(QCloseEvent* event) {
  if (m_confirmClose && !ConfirmInterrupt()) {
    event->ignore();
    return;
  }
  m_confirmClose = false;
  QDialog::closeEvent(event);
}

}  // namespace vel::ui
