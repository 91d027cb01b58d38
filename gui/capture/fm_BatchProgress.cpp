/*
 * Runs the modal prompt between two disks of a batch. The caller fills it with the drive, path,
 * warning and last result, then calls Ask, which blocks until Capture or a confirmed cancel, and
 * reads Target afterwards. m_confirmClose ties the ways out together: while it is set, Escape and
 * the title bar's close button must be confirmed, and each exit that goes through clears it first
 * so that the user is asked only once.
 */
#include "gui/capture/fm_BatchProgress.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "capture/DriveEnvironment.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/SaveDialog.h"
#include "ui_fm_BatchProgress.h"

namespace vel::ui {

TfmBatchProgress::TfmBatchProgress(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<::Ui::TfmBatchProgress>()) {
  m_ui->setupUi(this);
  m_image = m_ui->Image1;
  m_prompt = m_ui->Label1;
  m_target = m_ui->Edit1;
  m_browse = m_ui->Button1;
  m_notReady = m_ui->Label2;
  m_notReady->setStyleSheet("color: #d00000;");
  m_lastResult = m_ui->LastResult;
  m_capture = m_ui->Button2;
  m_cancel = m_ui->Button3;

  connect(m_browse, &QPushButton::clicked, this, &TfmBatchProgress::BrowseClick);
  connect(m_capture, &QPushButton::clicked, this, &TfmBatchProgress::CaptureClick);
  connect(m_cancel, &QPushButton::clicked, this, &TfmBatchProgress::CancelClick);
}

TfmBatchProgress::~TfmBatchProgress() = default;

// The drive text is kept for the check in CaptureClick and the filter for BrowseClick, so this
// must run before Ask. The extension is compared case-sensitively; anything but "img" or "iso"
// leaves the filter empty.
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
  // Set again on each call, since the exit from the previous prompt cleared it.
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
  // PathOnDevice is optional: when it is unset, no check is made. A value means that the target
  // lies on the drive being captured, and the dialog then stays open for another choice.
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
  // done() does not go through reject(), so the question is not put a second time.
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
  // QDialog::closeEvent calls the virtual reject(), which with the flag now clear closes the
  // dialog instead of asking again.
  QDialog::closeEvent(event);
}

}  // namespace vel::ui
