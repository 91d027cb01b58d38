#include "gui/extract/fm_ExtractForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <cstring>
#include <utility>

#include "gui/base/MessageBoxes.h"
#include "gui/extract/fm_OpenWith.h"
#include "ui_fm_ExtractForm.h"

namespace vel::ui {
namespace {

constexpr int kCaptionWidth = 300;  // pixels
// How often the window shows the counters and handles its events while the
// engine runs: often enough for the bar to move and Cancel to answer at once,
// seldom enough that the engine never waits for the display.
constexpr int kRepaintMs = 125;

// The last component of an image path ("\"-separated; a trailing one is ignored).
QString LastComponent(const std::string& path) {
  QString p = QString::fromStdString(path);
  while (p.endsWith('\\') || p.endsWith('/')) p.chop(1);
  // Either separator counts. With none, cut is -1 and mid(0) returns the whole name: "docs\a.txt"
  // gives "a.txt", and "a.txt" stays as it is.
  const qsizetype cut = std::max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  return p.mid(cut + 1);
}

// The folder holding the path's last component ("" when there is none).
QString ParentFolder(const std::string& path) {
  QString p = QString::fromStdString(path);
  while (p.size() > 1 && (p.endsWith('\\') || p.endsWith('/'))) p.chop(1);
  const qsizetype cut = std::max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  // Three cases: "docs\a.txt" gives "docs", "\a.txt" gives "/" for the root, and "a.txt" gives an
  // empty string, which ErrorLine leaves out.
  return cut > 0 ? p.left(cut) : cut == 0 ? QStringLiteral("/") : QString();
}

// The low byte of an ExtractError value is the code; the bits above it carry errno.
// The line names the item, the folder it was to go into and the system's reason.
QString ErrorLine(std::uint32_t value, const std::string& path) {
  const QString name = LastComponent(path);
  QString line;
  switch (value & 0xFF) {
    case CannotCreateFile:
      line = QCoreApplication::translate("vel::ui::TfmExtractForm", "Error creating file %1").arg(name);
      break;
    case CannotCreateFolder:
      line = QCoreApplication::translate("vel::ui::TfmExtractForm", "Error creating folder %1").arg(name);
      break;
    case CannotReadData:
      line = QCoreApplication::translate("vel::ui::TfmExtractForm", "Error extracting file %1").arg(name);
      break;
    case CannotWriteData:
      line = QCoreApplication::translate("vel::ui::TfmExtractForm", "Error writing file %1").arg(name);
      break;
    default: return {};
  }
  const QString folder = ParentFolder(path);
  if (!folder.isEmpty()) line += QCoreApplication::translate("vel::ui::TfmExtractForm", " in %1").arg(folder);
  if (const int error = int(value >> 8))
    line += QStringLiteral(": %1").arg(QString::fromLocal8Bit(std::strerror(error)));
  else if ((value & 0xFF) == CannotReadData)
    line += QCoreApplication::translate("vel::ui::TfmExtractForm", ": the image holds no readable data for it");
  return line;
}

}  // namespace

void OpenFolder(QWidget* owner, const QString& folder) {
  LaunchRequest request;
  request.Url = QUrl::fromLocalFile(folder);
  if (!Launch(request))
    ShowError(owner, QStringLiteral("Vellicor"),
              QCoreApplication::translate("vel::ui::TfmExtractForm",
                                          "Cannot open the folder %1: no file manager is set up for folders.")
                  .arg(folder));
}

TfmExtractForm::TfmExtractForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmExtractForm>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_caption = m_ui->ExtractCaption;
  m_bar = m_ui->ProgressBar;
  m_details = m_ui->DetailsBtn;
  m_cancel = m_ui->CancelBtn;
  m_detailsPanel = m_ui->DetailsPanel;
  m_report = m_ui->ReportBox;
  m_detailsPanel->hide();
  connect(m_details, &QPushButton::clicked, this, [this] { SetDetailsVisible(m_detailsPanel->isHidden()); });
  connect(m_cancel, &QPushButton::clicked, this, &TfmExtractForm::CancelBtnClick);
  connect(m_ui->OpenFolderBtn, &QPushButton::clicked, this, [this] {
    if (!m_shownFolder.isEmpty()) OpenFolder(this, m_shownFolder);
  });
}

// Defined here, where Ui::TfmExtractForm is complete and the unique_ptr can delete it.
TfmExtractForm::~TfmExtractForm() = default;

void TfmExtractForm::HandleExtractBegin(std::int64_t totalBytes) {
  m_cancelled = m_finished = false;
  m_running = true;
  m_bytesDone = 0;
  m_bytesTotal = double(std::max<std::int64_t>(totalBytes, 0));
  m_fileBytes = 0;
  m_errorCount = 0;
  m_written = m_skipped = 0;
  m_currentFile.clear();
  m_outcome.clear();
  m_ui->OutcomeLabel->hide();
  m_ui->OpenFolderBtn->hide();
  m_report->clear();
  m_cancel->setText(tr("Cancel"));
  m_caption->setText(tr("Extracting"));
  m_bar->setValue(0);
  SetDetailsVisible(false);
  if (m_mainWindow) m_mainWindow->setEnabled(false);
  show();
  m_cancel->setFocus();
  m_sinceRepaint.invalidate();  // the first event shows at once
}

bool TfmExtractForm::HandleExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value) {
  switch (kind) {
    case ExtractNotifyKind::FileBegins:
      m_currentFile = path;
      m_fileBytes = 0;
      break;
    case ExtractNotifyKind::BytesWritten:
      m_bytesDone += value;
      m_fileBytes += value;
      break;
    case ExtractNotifyKind::BytesSkipped: m_bytesDone += double(value) - double(m_fileBytes); break;
    case ExtractNotifyKind::FileDone: ++m_written; break;
    case ExtractNotifyKind::FileLeftAlone: ++m_skipped; break;
    case ExtractNotifyKind::ExtractError:
      AddReportLine(ErrorLine(value, path), {});
      ++m_errorCount;
      SetDetailsVisible(true);
      break;
    default: break;
  }
  if (!m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= kRepaintMs) {
    Repaint();
    QCoreApplication::processEvents();
    m_sinceRepaint.start();
  }
  return m_cancelled;
}

void TfmExtractForm::Repaint() {
  if (!m_currentFile.empty()) {
    // A long name is shortened in the middle so the window keeps its width.
    m_caption->setText(m_caption->fontMetrics().elidedText(tr("Extracting %1").arg(LastComponent(m_currentFile)),
                                                           Qt::ElideMiddle, kCaptionWidth));
  }
  if (m_bytesTotal > 0) m_bar->setValue(int(std::clamp(m_bytesDone / m_bytesTotal * 100, 0.0, 100.0)));
}

QString TfmExtractForm::MakeOutcome() const {
  const QString written = QString::number(m_written);
  if (m_cancelled)
    return m_destination.isEmpty()
               ? tr("Extraction stopped. Files written: %1, kept; the rest was not extracted.").arg(written)
               : tr("Extraction stopped. Files written: %1, kept in %2; the rest was not extracted.")
                     .arg(written, m_destination);
  const QString counts = tr("Files written: %1, skipped: %2, failed: %3.")
                             .arg(written, QString::number(m_skipped), QString::number(m_errorCount));
  return m_destination.isEmpty() ? counts : tr("Extracted to %1. %2").arg(m_destination, counts);
}

void TfmExtractForm::HandleExtractEnd() {
  m_finished = true;
  m_running = false;
  Repaint();
  m_outcome = MakeOutcome();
  m_ui->OutcomeLabel->setText(m_outcome);
  m_ui->OutcomeLabel->show();
  // The destination holds for this extraction only; a drag's copy names none.
  m_shownFolder = std::exchange(m_destination, QString());
  emit ExtractionEnded(m_outcome, m_shownFolder);
  // The caption no longer names the last file once the work is over.
  m_caption->setText(m_cancelled ? tr("Cancelled") : m_errorCount ? tr("Done with errors") : tr("Done"));
  if (m_errorCount == 0) {
    AddReportLine(tr("Done"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    hide();
    return;
  }
  AddReportLine(tr("Done with errors"), style()->standardIcon(QStyle::SP_MessageBoxWarning));
  m_cancel->setText(tr("Close"));
  m_ui->OpenFolderBtn->setVisible(!m_shownFolder.isEmpty());
  SetDetailsVisible(true);
}

void TfmExtractForm::AddReportLine(const QString& text, const QIcon& icon) {
  // Lines without an icon keep the icon's room, so every text starts at one column.
  static const QIcon blank = [] {
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    return QIcon(empty);
  }();
  // Passing the list as parent appends the item and makes the list its owner, so it is not deleted
  // here.
  auto* line = new QListWidgetItem(icon.isNull() ? blank : icon, text, m_report);
  m_report->setCurrentItem(line);
}

QStringList TfmExtractForm::ReportLines() const {
  QStringList lines;
  for (int i = 0; i < m_report->count(); ++i) lines << m_report->item(i)->text();
  return lines;
}

void TfmExtractForm::SetDetailsVisible(bool show) {
  if (m_detailsPanel->isHidden() != show) return;
  m_detailsPanel->setVisible(show);
  m_details->setText(show ? tr("Details <<") : tr("Details >>"));
  adjustSize();
}

void TfmExtractForm::HideButtons(bool on) {
  m_details->setVisible(!on);
  m_cancel->setVisible(!on);
  adjustSize();
}

bool TfmExtractForm::ConfirmCancel() {
  return AskYesNo(this, windowTitle(), tr("Are you sure you want to cancel extracting?"));
}

// True when the extraction is not running or is already being stopped, so the question is asked at
// most until the first yes. Unlike CancelBtnClick it leaves the window shown.
bool TfmExtractForm::AskStop() {
  if (!m_running || m_cancelled) return true;
  if (!ConfirmCancel()) return false;
  m_cancelled = true;
  return true;
}

void TfmExtractForm::CancelBtnClick() {
  if (m_cancel->text() == tr("Close")) {
    hide();
    return;
  }
  if (ConfirmCancel()) {
    m_cancelled = true;
    hide();
  }
}

void TfmExtractForm::closeEvent(QCloseEvent* event) {
  // Without its buttons (a drop's extraction) the window cannot be cancelled either.
  if (m_cancel->isHidden() && !m_finished) {
    event->ignore();
    return;
  }
  if (m_cancelled || m_finished || m_cancel->text() == tr("Close") || ConfirmCancel()) {
    if (!m_finished) m_cancelled = true;
    event->accept();
  } else {
    event->ignore();
  }
}

// Escape goes through closeEvent this way and gets the same question, instead of hiding the window
// at once.
void TfmExtractForm::reject() { close(); }

// Every way of hiding ends here, whether by Cancel, by closing or by a finished run, so the main
// window cannot stay disabled behind a hidden dialog.
void TfmExtractForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (m_mainWindow) m_mainWindow->setEnabled(true);
}

}  // namespace vel::ui
