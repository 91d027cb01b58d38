/*
 * Shows a transfer that runs on the window's own thread: CaptureDrive and WriteDrive reset the
 * controls, set m_writing and then stay inside the engine until it is done. The engine reports
 * back through the tqTransferListener methods, which update the bar, labels and log, and
 * ProcessMessages lets Qt handle clicks and repaints in between. Cancel, Escape and the close
 * button therefore arrive in the middle of the engine's work; they call its Cancel and read
 * Aborted for the answer. The main window is disabled from TransferStarted until the transfer ends
 * or is cancelled.
 */
#include "gui/capture/fm_Capture.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>

#include "capture/BufferedFileStream.h"
#include "capture/DriveEnvironment.h"
#include "capture/RescueCapture.h"
#include "drives/DriveFactory.h"
#include "gui/base/DriveIcons.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/Logging.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/Settings.h"
#include "ui_fm_Capture.h"

namespace vel::ui {
namespace {

// The shortest time between two turns of the event loop in ProcessMessages: a call 10 ms after the
// last turn returns at once, one after 30 ms runs it.
constexpr int kPumpMilliseconds = 30;

qint64 NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed. Its values have meaning only
  // as differences.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QIcon ImageFileIcon(TDriveKind kind) {
  if (kind == DriveCdRom) return ThemeIcon({"application-x-cd-image", "media-optical"}, QStyle::SP_DriveCDIcon);
  return ThemeIcon({"application-x-raw-disk-image", "application-octet-stream", "text-x-generic"}, QStyle::SP_FileIcon);
}

}  // namespace

QString DialogText(const std::string& text) {
  QString out = QString::fromStdString(text);
  // The pairs go first: "a\r\nb" becomes "a\nb". Replacing the single "\r" first would turn it
  // into two line breaks.
  out.replace("\r\n", "\n");
  out.replace('\r', '\n');
  return out;
}

TCaptureForm::TCaptureForm(QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TCaptureForm>()),
      m_engine(*this, [this](const std::string& drive, bool ask) { return OpenDisk(drive, ask); }) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  BuildControls();
  ResetDialog();
}

TCaptureForm::~TCaptureForm() = default;

// Called by the engine when it needs the drive. m_writing must already be set, because it decides
// the access the drive is opened with.
std::unique_ptr<tqDirectDisk> TCaptureForm::OpenDisk(const std::string& drive, bool askOnMismatch) {
  // A CD whose volume is smaller than the drive reports: the user decides.
  tqDriveSystem system = DriveEnvironment().System;
  system.Access = m_writing ? TDeviceAccess::ReadWrite : TDeviceAccess::ReadOnly;
  // The environment was copied, so this handler and the access mode hold for this one disk only. A
  // handler that is already set is kept.
  if (!system.AskYesNo)
    system.AskYesNo = [this](const std::string& caption, const std::string& text) {
      return AskYesNo(m_mainWindow ? m_mainWindow : this, QString::fromStdString(caption), DialogText(text));
    };
  return CreateDirectDisk(drive, askOnMismatch, system);
}

void TCaptureForm::BuildControls() {
  m_ui->setupUi(this);
  m_mediaIcon = m_ui->MediaIcon;
  m_targetIcon = m_ui->TargetIcon;
  m_caption = m_ui->DialogCaption;
  m_bar = m_ui->ProgressBar;
  m_completed = m_ui->lbCompleted;
  m_pass = m_ui->lbPass;
  // Set before the signal is connected, so that loading the setting does not write it back.
  m_ui->cbSaveMap->setChecked(ReadSettingBool(key::SaveCaptureMap, false));
  connect(m_ui->cbSaveMap, &QCheckBox::toggled, this, [](bool on) { WriteSettingBool(key::SaveCaptureMap, on); });
  m_details = m_ui->DetailsBtn;
  m_cancel = m_ui->CancelBtn;
  m_detailsPanel = m_ui->DetailsPanel;
  m_speed = m_ui->lbSpeed;
  m_size = m_ui->lbSize;
  m_report = m_ui->lbReport;
  m_ui->Image3->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(11, 11));
  connect(m_details, &QPushButton::clicked, this, [this] { SetShowDetails(!ShowDetails()); });
  connect(m_cancel, &QPushButton::clicked, this, &TCaptureForm::CancelBtnClick);

  // Enter, Escape and Space anywhere in the window act like Cancel.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TCaptureForm::SetDialogCaption(const QString& text) { m_caption->setText(text); }

// Brings the controls to their idle state before each transfer. The button reads "Close" until
// TransferStarted turns it into "Cancel".
void TCaptureForm::ResetDialog() {
  m_report->clear();
  SetShowDetails(true);  // so that the next call really hides and resizes
  SetShowDetails(false);
  m_completed->setText("0% Completed.");
  m_pass->clear();
  m_pass->setVisible(false);
  m_completedRest.clear();
  m_bar->setFormat("0%");
  m_size->setText("Calculating...");
  m_speed->setText("Average transfer speed: Calculating...");
  m_cancel->setText("Close");
  m_bar->setValue(0);
}

// isHidden() tells the panel's own state. isVisible() would be false whenever the window itself is
// not on screen, as when ResetDialog runs in the constructor.
bool TCaptureForm::ShowDetails() const { return !m_detailsPanel->isHidden(); }

void TCaptureForm::SetShowDetails(bool show) {
  if (ShowDetails() == show) return;
  m_detailsPanel->setVisible(show);
  m_details->setText(show ? "Details <<" : "Details >>");
  adjustSize();
}

void TCaptureForm::AddLogLine(const QString& line) {
  m_report->addItem(line);
  m_report->setCurrentRow(m_report->count() - 1);
  // Only the first line opens the details, so a user who closes them again is not overruled by
  // later lines.
  if (m_report->count() == 1) SetShowDetails(true);
}

QStringList TCaptureForm::LogLines() const {
  QStringList lines;
  for (int i = 0; i < m_report->count(); ++i) lines << m_report->item(i)->text();
  return lines;
}

void TCaptureForm::ShowIcons(TDriveKind kind, bool writing) {
  m_mediaIcon->clear();
  m_targetIcon->clear();
  // Both pictures stay empty for an unknown drive and for a write to a CD drive.
  if (kind == DriveNone || (writing && kind == DriveCdRom)) return;
  QIcon source = DriveKindIcon(kind), target = ImageFileIcon(kind);
  // The left picture is the source: the drive for a capture, the image file for a write.
  if (writing) std::swap(source, target);
  m_mediaIcon->setPixmap(source.pixmap(32, 32));
  m_targetIcon->setPixmap(target.pixmap(32, 32));
}

bool TCaptureForm::CaptureDrive(const std::string& drive, tqBufferedFileStream& image, bool showResult) {
  ResetDialog();
  m_writing = false;
  // Lets TransferEnded flush the image from within the engine's call. It is cleared afterwards
  // because the stream belongs to the caller.
  m_image = &image;
  const bool ok = m_engine.CaptureDrive(drive, image, showResult);
  m_image = nullptr;
  return ok;
}

bool TCaptureForm::CaptureDrive(const std::string& drive, tqRescueCapture& rescue, bool showResult) {
  ResetDialog();
  m_writing = false;
  m_pass->setVisible(true);
  // Must come before the engine starts, as the reads are to go through rescue. m_image stays null
  // here, so TransferEnded does no flush of its own for a capture with a map.
  rescue.Attach(m_engine, *this);
  const bool ok = m_engine.CaptureDrive(drive, rescue.Image(), showResult);
  m_engine.ReadPlan = nullptr;  // the next capture without a map reads as ever
  return ok;
}

bool TCaptureForm::SaveMap() const { return m_ui->cbSaveMap->isChecked(); }

bool TCaptureForm::WriteDrive(const std::string& drive, tqInputStream& image) {
  ResetDialog();
  m_writing = true;
  return m_engine.WriteDrive(drive, image);
}

void TCaptureForm::TransferStarted(const tqDirectDisk& disk, bool writing) {
  qCInfo(lcDrives) << (writing ? "writing" : "capturing") << disk.SectorCount << "sectors of" << disk.SectorSize
                   << "bytes";
  ShowIcons(disk.Kind, writing);
  setWindowTitle(QString::fromStdString(m_engine.Caption));
  // QProgressBar counts in int, so large disks are scaled down, rounding the divisor up.
  // 5,000,000,000 sectors give a scale of 3 and a maximum of 1,666,666,666; 1000 sectors give a
  // scale of 1.
  m_barScale = std::max<std::int64_t>(1, (disk.SectorCount + INT_MAX - 1) / INT_MAX);
  // At least 1, because a range of 0 to 0 would turn the bar into a busy indicator.
  m_bar->setRange(0, int(std::max<std::int64_t>(disk.SectorCount / m_barScale, 1)));
  m_bar->setValue(0);
  m_cancel->setText("Cancel");
  if (m_mainWindow) m_mainWindow->setEnabled(false);
  show();
  m_cancel->setFocus();
  // Paints the window before the engine goes on with its work.
  QCoreApplication::processEvents();
  m_lastPump = NowMs();
}

void TCaptureForm::ProgressChanged(std::int64_t position, std::int64_t maximum) {
  // Held to the maximum, since QProgressBar ignores a value outside its range.
  m_bar->setValue(int(std::min<std::int64_t>(position / m_barScale, m_bar->maximum())));
  // The times come once a second; the percentage in the label and on the bar
  // follows every step, rounded as the engine rounds it, so the two agree.
  const int percent = maximum > 0 ? int(std::nearbyint(double(position) / double(maximum) * 100.0)) : 0;
  // Position 1 of 8 is 12.5 and shows as 12%, because nearbyint rounds halves to the even number
  // by default. A maximum of 0 shows 0%.
  m_bar->setFormat(QStringLiteral("%1%").arg(percent));
  m_completed->setText(m_completedRest.isEmpty() ? QStringLiteral("%1% Completed.").arg(percent)
                                                 : QStringLiteral("%1% completed").arg(percent) + m_completedRest);
}

// The write has ended and the drive is read back: the bar and labels start again.
void TCaptureForm::StageChanged(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
  m_bar->setValue(0);
  m_bar->setFormat(QStringLiteral("0%"));
  // Otherwise the next ProgressChanged would append the remaining time of the stage that has
  // ended.
  m_completedRest.clear();
  m_completed->setText(QString::fromStdString(caption));
  m_speed->clear();
  m_size->clear();
  QCoreApplication::processEvents();
}

void TCaptureForm::LabelsChanged(const std::string& completed, const std::string& speed, const std::string& size) {
  const QString text = QString::fromStdString(completed);
  // Keeps the part from the first comma on, for ProgressChanged to put behind its own newer
  // percentage: "40% completed, 3 min remaining" leaves ", 3 min remaining". Without a comma
  // nothing is kept.
  const qsizetype comma = text.indexOf(',');
  m_completedRest = comma >= 0 ? text.mid(comma) : QString();
  m_completed->setText(text);
  m_speed->setText(QString::fromStdString(speed));
  m_size->setText(QString::fromStdString(size));
}

void TCaptureForm::LogLineAdded(const std::string& line) { AddLogLine(QString::fromStdString(line)); }

void TCaptureForm::PassChanged(int pass, std::int64_t badSectors) {
  const QString text = badSectors == 1 ? tr("Pass %1, %2 bad sector") : tr("Pass %1, %2 bad sectors");
  // Pass 1 with one bad sector in the phase "Trimming" reads "Trimming: Pass 1, 1 bad sector".
  // Without a phase the text starts at "Pass".
  m_pass->setText((m_phase.isEmpty() ? QString() : m_phase + QStringLiteral(": ")) + text.arg(pass).arg(badSectors));
}

// Only stores the name; it appears with the next PassChanged. QT_TR_NOOP marks the names for
// translation and tr() looks them up here, while a phase that is not in the table is shown as it
// came.
void TCaptureForm::PhaseChanged(const std::string& phase) {
  static const std::map<std::string, const char*> kNames = {{"Copying", QT_TR_NOOP("Copying")},
                                                            {"Trimming", QT_TR_NOOP("Trimming")},
                                                            {"Scraping", QT_TR_NOOP("Scraping")},
                                                            {"Retrying", QT_TR_NOOP("Retrying")}};
  const auto it = kNames.find(phase);
  m_phase = it == kNames.end() ? QString::fromStdString(phase) : tr(it->second);
}

void TCaptureForm::ProcessMessages() {
  // Often enough for Cancel and repaints, seldom enough not to slow the copy.
  const qint64 now = NowMs();
  if (now - m_lastPump < kPumpMilliseconds) return;
  m_lastPump = now;
  // CancelBtnClick, closeEvent and other handlers can run inside this call, so the engine's flags
  // may have changed when it returns.
  QCoreApplication::processEvents();
}

void TCaptureForm::TransferEnded() {
  qCInfo(lcDrives) << "transfer ended; aborted" << m_engine.Aborted << "bad sectors" << m_engine.BadSectors.size();
  // A stopped capture is flushed too. If the image has already failed, the flush is skipped and no
  // second message appears.
  if (!m_writing && m_image && !m_engine.ImageFailed && !m_image->Flush()) {
    ShowImageError("Cannot write disk image to the destination file");
    m_engine.ImageFailed = true;
  }
  EndShowing();
}

void TCaptureForm::EndShowing() {
  hide();
  if (m_mainWindow) m_mainWindow->setEnabled(true);
}

bool TCaptureForm::RetryNotReady(const std::string& caption, const std::string& text) {
  return AskRetryCancel(m_mainWindow ? m_mainWindow : this, QString::fromStdString(caption), DialogText(text));
}

void TCaptureForm::ShowImageError(const std::string& text) {
  ShowError(isVisible() ? this : m_mainWindow, "Vellicor", DialogText(text));
}

bool TCaptureForm::ConfirmCancel(const std::string& caption, const std::string& question) {
  return AskYesNo(this, QString::fromStdString(caption), DialogText(question));
}

void TCaptureForm::ShowOutcome(const std::string& text) {
  ShowInformation(m_mainWindow ? m_mainWindow : this, "Vellicor", DialogText(text));
}

bool TCaptureForm::Stop(bool ask) {
  if (!Running()) return true;
  if (ask) {
    m_engine.Cancel();
    return m_engine.Aborted;
  }
  // Setting Finished makes Running() false at once, so a further Stop returns true without asking.
  // The window is not hidden here.
  m_engine.Finished = m_engine.Aborted = true;
  return true;
}

void TCaptureForm::CancelBtnClick() {
  // Nothing is running, so the button merely closes the window.
  if (m_engine.Finished || !isVisible()) {
    m_engine.CloseAllowed = true;
    EndShowing();
    return;
  }
  m_engine.Cancel();
  // Still false when the user chose to go on; the window then stays up.
  if (m_engine.Aborted) {
    m_cancel->setText("Close");
    EndShowing();
  } else {
    update();
  }
}

// Accepts or ignores the event itself and does not call QDialog::closeEvent, which would call
// reject() and so reach CancelBtnClick a second time.
void TCaptureForm::closeEvent(QCloseEvent* event) {
  if (m_engine.CloseAllowed || m_engine.Aborted || !isVisible()) {
    event->accept();
    return;
  }
  m_engine.Cancel();
  if (m_engine.Aborted) {
    m_engine.CloseAllowed = false;
    event->accept();
    // EndShowing does not run on this path, so the main window is enabled here.
    if (m_mainWindow) m_mainWindow->setEnabled(true);
  } else {
    event->ignore();
  }
}

// Does not call QDialog::reject(), which would hide the window in the middle of a transfer without
// asking.
void TCaptureForm::reject() { CancelBtnClick(); }

bool TCaptureForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space) {
      CancelBtnClick();
      // The key is swallowed, so the focused control does not act on it as well: Space on the
      // Details button cancels and leaves the panel as it is.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vel::ui
